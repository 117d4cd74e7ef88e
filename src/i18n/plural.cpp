#include "i18n/plural.hpp"

#include <unicode/uloc.h>
#include <unicode/unumberformatter.h>
#include <unicode/upluralrules.h>

#include <map>
#include <mutex>

#include "common/shared_module.hpp"

// The names ICU's headers give its C functions (with the version suffix).
#define CORVANE_ICU_NAME_TEXT(name) #name
#define CORVANE_ICU_NAME(name) CORVANE_ICU_NAME_TEXT(name)
#define CORVANE_ICU_TEXT(major) CORVANE_ICU_NAME_TEXT(major)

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

// ICU's plural rules, bound at the first counted message: linking ICU would
// make every start pay for loading it, and most runs never choose a plural.
struct Icu {
  decltype(&uloc_forLanguageTag) for_language_tag = nullptr;
  decltype(&uplrules_open) open_rules = nullptr;
  decltype(&uplrules_selectFormatted) select = nullptr;
  decltype(&unumf_openForSkeletonAndLocale) open_formatter = nullptr;
  decltype(&unumf_close) close_formatter = nullptr;
  decltype(&unumf_openResult) open_result = nullptr;
  decltype(&unumf_closeResult) close_result = nullptr;
  decltype(&unumf_formatDecimal) format_decimal = nullptr;
};

template <typename F>
bool Bind(const common::SharedModule& module, const char* name, F& f) {
  const auto symbol = module.Symbol(name);
  if (symbol.err) return false;
  f = reinterpret_cast<F>(symbol.value);
  return true;
}

// The ICU of the build (same major version); null when it cannot be loaded,
// and then counted messages have no plural category.
const Icu* LoadedIcu() {
  static const Icu* const icu = []() -> const Icu* {
    const auto module =
        common::SharedModule::Open("libicui18n.so." CORVANE_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM));
    if (module.err) return nullptr;
    static Icu bound;
    const bool ok =
        Bind(module.value, CORVANE_ICU_NAME(uloc_forLanguageTag), bound.for_language_tag) &&
        Bind(module.value, CORVANE_ICU_NAME(uplrules_open), bound.open_rules) &&
        Bind(module.value, CORVANE_ICU_NAME(uplrules_selectFormatted), bound.select) &&
        Bind(module.value, CORVANE_ICU_NAME(unumf_openForSkeletonAndLocale),
             bound.open_formatter) &&
        Bind(module.value, CORVANE_ICU_NAME(unumf_close), bound.close_formatter) &&
        Bind(module.value, CORVANE_ICU_NAME(unumf_openResult), bound.open_result) &&
        Bind(module.value, CORVANE_ICU_NAME(unumf_closeResult), bound.close_result) &&
        Bind(module.value, CORVANE_ICU_NAME(unumf_formatDecimal), bound.format_decimal);
    return ok ? &bound : nullptr;
  }();
  return icu;
}

struct Rules {
  std::string locale;
  UPluralRules* rules = nullptr;
};

// Plural rules are made once per language and kept.
const Rules* RulesFor(const Icu& icu, const std::string& tag) {
  static std::mutex mu;
  static std::map<std::string, Rules> cache;
  std::lock_guard<std::mutex> lock(mu);
  auto it = cache.find(tag);
  if (it == cache.end()) {
    Rules entry;
    char locale[ULOC_FULLNAME_CAPACITY];
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        icu.for_language_tag(tag.c_str(), locale, sizeof locale, &parsed, &status);
    // A tag read only in part is not a tag.
    if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING &&
        parsed == static_cast<int32_t>(tag.size())) {
      entry.locale.assign(locale, static_cast<size_t>(length));
      entry.rules = icu.open_rules(entry.locale.c_str(), &status);
      if (U_FAILURE(status)) entry.rules = nullptr;
    }
    it = cache.emplace(tag, std::move(entry)).first;
  }
  return it->second.rules ? &it->second : nullptr;
}

// Exactly `digits` fraction digits, as in the text the count came from.
std::u16string Skeleton(int digits) {
  if (digits == 0) return u"precision-integer";
  return u"." + std::u16string(static_cast<size_t>(digits), u'0');
}

std::optional<std::string> Select(const Icu& icu, const Rules& rules, const std::string& decimal,
                                  int fraction_digits) {
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string skeleton = Skeleton(fraction_digits);
  UNumberFormatter* formatter = icu.open_formatter(
      skeleton.data(), static_cast<int32_t>(skeleton.size()), rules.locale.c_str(), &status);
  UFormattedNumber* result = icu.open_result(&status);
  UChar keyword[32];
  int32_t length = 0;
  if (U_SUCCESS(status)) {
    icu.format_decimal(formatter, decimal.data(), static_cast<int32_t>(decimal.size()), result,
                       &status);
  }
  if (U_SUCCESS(status)) {
    length = icu.select(rules.rules, result, keyword, std::size(keyword), &status);
  }
  if (result) icu.close_result(result);
  if (formatter) icu.close_formatter(formatter);
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(std::size(keyword))) {
    return std::nullopt;
  }
  // Category names are ASCII.
  std::string category;
  for (int32_t i = 0; i < length; ++i) category += static_cast<char>(keyword[i]);
  return category;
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
  const Icu* icu = LoadedIcu();
  // Without ICU a counted message still reads sensibly in its general form.
  if (!icu) return "other";
  const Rules* rules = RulesFor(*icu, tag);
  if (!rules) return std::nullopt;
  return Select(*icu, *rules, decimal, fraction_digits);
}

}  // namespace i18n
