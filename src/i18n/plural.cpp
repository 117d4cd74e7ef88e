#include "i18n/plural.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <map>
#include <memory>
#include <mutex>

namespace i18n {
namespace {

// Number of fraction digits of a decimal text "[-]digits[.digits]", or -1
// when the text is no such number (exponents and a leading "+" are not numbers here).
int FractionDigits(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t int_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == int_start) return -1;
  if (i == text.size()) return 0;
  if (text[i] != '.') return -1;
  const size_t frac_start = ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == frac_start || i != text.size()) return -1;
  return static_cast<int>(i - frac_start);
}

struct Rules {
  icu::Locale locale;
  std::unique_ptr<icu::PluralRules> rules;
};

// Plural rules are made once per language and kept.
const Rules* RulesFor(const std::string& tag) {
  static std::mutex mu;
  static std::map<std::string, Rules> cache;
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache.find(tag);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    Rules entry;
    entry.locale = icu::Locale::forLanguageTag(tag, status);
    if (U_SUCCESS(status)) {
      entry.rules.reset(icu::PluralRules::forLocale(entry.locale, status));
      if (U_FAILURE(status)) entry.rules.reset();
    }
    it = cache.emplace(tag, std::move(entry)).first;
  }
  return it->second.rules ? &it->second : nullptr;
}

std::string ToUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<std::string> PluralCategory(const std::string& tag, const common::FormatArg& count) {
  using Kind = common::FormatArg::Kind;
  std::string decimal;
  int fraction_digits = 0;
  switch (count.ArgKind()) {
    case Kind::kSigned:
      decimal = std::to_string(count.AsSigned());
      break;
    case Kind::kUnsigned:
      decimal = std::to_string(count.AsUnsigned());
      break;
    case Kind::kString:
      decimal = count.Text();
      fraction_digits = FractionDigits(decimal);
      if (fraction_digits < 0) return std::nullopt;
      break;
    default:
      // Floats carry no visible fraction digits, which the rules depend on.
      return std::nullopt;
  }
  const Rules* rules = RulesFor(tag);
  if (!rules) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted =
      icu::number::NumberFormatter::withLocale(rules->locale)
          .precision(icu::number::Precision::minMaxFraction(fraction_digits, fraction_digits))
          .formatDecimal(decimal, status);
  if (U_FAILURE(status)) return std::nullopt;
  const icu::UnicodeString category = rules->rules->select(formatted, status);
  if (U_FAILURE(status)) return std::nullopt;
  return ToUtf8(category);
}

}  // namespace i18n
