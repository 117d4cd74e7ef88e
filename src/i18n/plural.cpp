#include "i18n/plural.hpp"

#include "i18n/language.hpp"
#include "i18n/plural_languages.hpp"
#include "i18n/plural_rules.hpp"

namespace i18n {

std::optional<std::string_view> PluralRulesFor(std::string_view tag) {
  const auto parsed = ParseLanguageTag(tag);
  if (!parsed) return std::nullopt;
  std::string locale = parsed->Language;
  for (const std::string* subtag : {&parsed->Script, &parsed->Region}) {
    if (!subtag->empty()) locale += "-" + *subtag;
  }
  const auto index = PluralLanguageIndex(locale);
  return index ? PluralLanguageRules(*index) : std::string_view();
}

std::optional<std::string> PluralCategory(const std::string& tag, const common::FormatArg& count) {
  using Kind = common::FormatArg::Kind;
  std::optional<PluralOperands> operands;
  switch (count.ArgKind()) {
    case Kind::kSigned:
      operands = PluralOperandsOf(std::to_string(count.AsSigned()));
      break;
    case Kind::kUnsigned:
      operands = PluralOperandsOf(std::to_string(count.AsUnsigned()));
      break;
    case Kind::kString:
      operands = PluralOperandsOf(count.Text());
      break;
    default:
      // Floats carry no visible fraction digits, which the rules depend on.
      return std::nullopt;
  }
  if (!operands) return std::nullopt;
  const auto rules = PluralRulesFor(tag);
  if (!rules) return std::nullopt;
  // The carried rules are checked against ICU by the tests; a fault in them
  // leaves the message untranslated rather than in a wrong form.
  const auto category = SelectPluralCategory(*rules, *operands);
  if (!category) return std::nullopt;
  return std::string(*category);
}

}  // namespace i18n
