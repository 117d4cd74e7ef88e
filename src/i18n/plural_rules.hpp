// CLDR plural rules: the operands of a count and the evaluation of a rule.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace i18n {

/// The operands CLDR plural rules test, of a count written in full (so the
/// compact exponent, operands "c" and "e", is always 0). Integer parts and
/// fraction digits are kept as ICU keeps them, so that huge counts get the
/// same category as with ICU: `i` holds the last 18 integer digits, `f` and
/// `t` at most the first 19 fraction digits.
struct PluralOperands {
  double n = 0;    ///< absolute value
  uint64_t i = 0;  ///< integer digits
  int v = 0;       ///< number of visible fraction digits
  int w = 0;       ///< the same without trailing zeros
  uint64_t f = 0;  ///< visible fraction digits as a number
  uint64_t t = 0;  ///< the same without trailing zeros
};

/// The operands of a decimal text "[-]digits[.digits]" ("1", "-2", "1.50":
/// visible fraction digits count); nullopt for any other text (exponents, a
/// leading "+", blanks).
std::optional<PluralOperands> PluralOperandsOf(std::string_view decimal);

/// The category ("zero", "one", "two", "few", "many" or "other") that
/// `rules` give `operands`. `rules` are CLDR plural rules without samples,
/// "keyword: condition" joined by ";" ("one: i = 1 and v = 0; few: n % 10 =
/// 2..4"), where a condition joins relations with "and" (binding closer) and
/// "or"; a relation is "operand [% divisor] = list" or "!= list", a list holds
/// values and ranges "a..b" joined by ",". The first keyword whose condition
/// holds wins, else "other"; an empty condition always holds. nullopt when
/// `rules` do not follow this syntax.
std::optional<std::string_view> SelectPluralCategory(std::string_view rules,
                                                     const PluralOperands& operands);

}  // namespace i18n
