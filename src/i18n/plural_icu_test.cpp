// The carried plural rules and their evaluator against ICU itself, for every
// locale ICU has rules for: what proves the generated table right.
#include <gtest/gtest.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/uloc.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/plural.hpp"

namespace i18n {
namespace {

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A null enumeration yields an empty list, and a failure partway yields the IDs read so far.
// Either way the EXPECT fails the calling test rather than letting it pass on too few locales.
// Each ID is copied into a string, because ICU may reuse the buffer behind the pointer on the next
// call.
std::vector<std::string> IcuLocales() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(icu::PluralRules::getAvailableLocales(status));
  std::vector<std::string> locales;
  while (const char* id = ids ? ids->next(nullptr, status) : nullptr) locales.push_back(id);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return locales;
}

// ICU's locale for a tag: the whole tag must read as one, else none.
std::optional<std::string> IcuLocale(const std::string& tag) {
  char locale[ULOC_FULLNAME_CAPACITY];
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU skips the first ill-formed subtag and all after it without reporting an error. `parsed`
  // says how many characters it accepted, so "en-US-US" succeeds with less than its 8 characters
  // read.
  const int32_t length = uloc_forLanguageTag(tag.c_str(), locale, sizeof locale, &parsed, &status);
  // The not-terminated status is a warning that U_FAILURE lets through, so it is tested by name.
  // The length comparison is what turns a partly read tag into none.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING ||
      parsed != static_cast<int32_t>(tag.size())) {
    return std::nullopt;
  }
  return std::string(locale, static_cast<size_t>(length));
}

// ICU's description of the rules, without the empty "other" it ends with.
std::string Description(const icu::PluralRules& rules) {
  // Both sides of a comparison pass through here. ICU's own rules end with an empty "other", the
  // carried ones leave it out, and without the cut they would differ in every locale.
  std::string text = Utf8(rules.getRules());
  // The longer ending has to be tried first: a text ending in "; other: " also ends in "other: ",
  // and cutting only that would leave a stray "; ". A language with one form has just "other: "
  // and becomes "".
  for (const std::string other : {"; other: ", "other: "}) {
    if (text.ends_with(other)) return text.substr(0, text.size() - other.size());
  }
  return text;
}

// The rules ICU chooses for `tag`, as ICU describes them.
std::optional<std::string> IcuRules(const std::string& tag) {
  const auto locale = IcuLocale(tag);
  if (!locale) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(locale->c_str()), status));
  // An ICU failure becomes a text in parentheses instead of nullopt, which is kept for "not a
  // tag". CarriedRules words its failure differently, so two failures cannot pass as agreement.
  if (U_FAILURE(status)) return std::string("(") + u_errorName(status) + ")";
  return Description(*rules);
}

// The carried rules for `tag`, read by ICU and described as ICU describes its own.
std::optional<std::string> CarriedRules(const std::string& tag) {
  // The carried text is in CLDR's syntax ("n % 10 = 1") and ICU describes rules in its own ("n mod
  // 10"), so the two are comparable only after ICU has parsed the carried text.
  const auto rules = PluralRulesFor(tag);
  if (!rules) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> read(
      icu::PluralRules::createRules(icu::UnicodeString::fromUTF8(*rules), status));
  if (U_FAILURE(status)) return std::string("(unreadable: ").append(*rules) + ")";
  return Description(*read);
}

// Tags of the forms the program meets, made from one of ICU's locale IDs.
std::vector<std::string> TagForms(const std::string& id) {
  std::string tag = id;
  for (char& c : tag) c = c == '_' ? '-' : c;
  std::string lower = tag, upper = tag;
  // The character functions take an int that must be in unsigned char's range, hence the inner
  // cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Some forms are ill-formed on purpose, such as those with an underscore, a trailing hyphen or a
  // second region ("pt-PT-US"); for these both sides must give nullopt. After "zh-" a three-letter
  // language is read as an extended language subtag and names the language, while after "x-"
  // everything is private use.
  return {id,
          tag,
          lower,
          upper,
          tag + "-US",
          tag + "-419",
          tag + "-Latn",
          tag + "-Hant-TW",
          tag + "-PT",
          tag + "_PT",
          tag + "-Latn-PT",
          tag + "-1996",
          tag + "-PT-1996",
          tag + "-u-nu-latn",
          tag + "-x-priv",
          tag + "-",
          "zh-" + lower,
          "und-" + tag,
          "x-" + tag};
}

TEST(PluralIcu, CarriedRulesAreIcuRulesForEveryLocaleAndTagForm) {
  const auto locales = IcuLocales();
  // With an empty or very short list the loops below would compare next to nothing and still pass.
  ASSERT_GT(locales.size(), 200u);
  int mismatches = 0;
  for (const std::string& id : locales) {
    for (const std::string& tag : TagForms(id)) {
      const auto expected = IcuRules(tag);
      const auto carried = CarriedRules(tag);
      // Two nullopts are equal, so both sides refusing a tag counts as agreement, while nullopt
      // against "" is a mismatch. The counter rises only on a difference, and only the first 20
      // are printed.
      if (carried != expected && ++mismatches <= 20) {
        ADD_FAILURE() << "\"" << tag << "\": carried " << carried.value_or("(no tag)") << ", ICU "
                      << expected.value_or("(no tag)");
      }
    }
  }
  // Mismatches past the printed 20 still show in this total.
  EXPECT_EQ(mismatches, 0);
}

TEST(PluralIcu, OtherTagsResolveAsInIcu) {
  // For a well-formed tag of an unknown language, such as "xx", the carried side gives "" (every
  // count "other"), which is distinct from the nullopt of an ill-formed one.
  for (const std::string tag : {
           "",
           "und",
           "root",
           "xx",
           "xx-YY",
           "x-priv",
           "und-PT",
           "und-Latn",
           "pt-Latn-PT",
           "zh-Hant-TW",
           "sr-Latn",
           "sr-Latn-RS",
           "zh-yue",
           "ar-ars",
           "ar-ars-EG",
           "zh-min",
           "de-CH-1901",
           "de-1996-1901",
           "en-US-POSIX",
           "en-a-bc-b-de",
           "en-t-it",
           "en-u-abc-nu-arab",
           "abcd",
           "abcdefgh-US",
           "en-001",
           // Not well formed: no rules, for both.
           "en_US",
           "zh_Hant_TW",
           "en-",
           "-en",
           "en--us",
           "e",
           "abcdefghi",
           "en-US-US",
           "en-Latn-Latn",
           "de-1996-1996",
           "en-a-bc-a-de",
           "en-u",
           "en-x",
           "en-a-bc-x",
           "en-a-bcdefghij",
           "en-abc-def-ghi-jkl",
           "fr_FR.UTF-8",
           "en US",
           "ça",
       }) {
    EXPECT_EQ(CarriedRules(tag), IcuRules(tag)) << "\"" << tag << "\"";
  }
}

// Tags BCP 47 keeps from before its grammar: ICU maps them to their
// replacements, the carried rules read them by the grammar or not at all.
TEST(PluralIcu, GrandfatheredTagsAreReadByTheGrammar) {
  struct Case {
    std::string tag;
    std::string icu_replacement;
    std::optional<std::string> carried_as;  // the tag whose rules it gets
  } cases[] = {
      {"no-bok", "nb", "bok"},
      {"i-lux", "lb", std::nullopt},
      {"i-default", "en", std::nullopt},
      {"en-GB-oed", "en", std::nullopt},
      {"i-klingon", "tlh", std::nullopt},
      {"sgn-BE-FR", "sfb", std::nullopt},
  };
  for (const Case& c : cases) {
    // Shows that ICU really treats the tag as the replacement named in the table, so that column
    // cannot go stale unnoticed.
    EXPECT_EQ(IcuRules(c.tag), IcuRules(c.icu_replacement)) << c.tag;
    // The expectation is again taken from ICU, for the tag as the grammar reads it: "no-bok" has
    // the extended language "bok". Where `carried_as` is nullopt the tag must be refused, not
    // given empty rules.
    EXPECT_EQ(CarriedRules(c.tag), c.carried_as ? IcuRules(*c.carried_as) : std::nullopt) << c.tag;
  }
}

// A count as the program gets it, and the decimal text ICU was given for it.
struct Count {
  // `arg` and `decimal` must hold the same number, since one goes to PluralCategory and the other
  // to ICU. The argument's kind (signed, unsigned or text) decides which branch of PluralCategory
  // runs.
  common::FormatArg arg;
  std::string decimal;
  int fraction_digits;
};

std::vector<Count> Counts() {
  std::vector<Count> counts;
  auto integer = [&](int64_t n) { counts.push_back({n, std::to_string(n), 0}); };
  auto text = [&](const std::string& decimal) {
    const size_t dot = decimal.find('.');
    // For "1.50" this is 4 - 1 - 1 = 2: trailing zeros count, as they are visible digits.
    const int digits = dot == std::string::npos ? 0 : static_cast<int>(decimal.size() - dot - 1);
    counts.push_back({decimal, decimal, digits});
  };
  for (int64_t n = 0; n <= 1000; ++n) integer(n);
  for (int64_t n = 1; n <= 120; ++n) integer(-n);
  // Large ones: powers of ten, with the last digits the rules look at.
  uint64_t power = 1000;
  // 10^19 still fits in 64 unsigned bits. The multiplication after the last round wraps, which is
  // defined for unsigned values, and its result is not used.
  for (int exponent = 3; exponent <= 19; ++exponent, power *= 10) {
    // From 10^18 on these also reach the evaluator's digit limit: 10^18 + 1 gives i = 1 while n
    // stays near 10^18.
    for (const uint64_t add : {0, 1, 2, 3, 5, 11, 21, 100000}) {
      counts.push_back({power + add, std::to_string(power + add), 0});
    }
    // 2 * 10^19 would exceed the largest uint64_t, about 1.8 * 10^19, so the last power is not
    // doubled.
    if (exponent < 19) counts.push_back({power * 2, std::to_string(power * 2), 0});
  }
  for (const int64_t n : {20000, 40000, 60000, 80000, 100000, 1100000, 1021000}) integer(n);
  integer(std::numeric_limits<int64_t>::max());
  // The minimum has no positive counterpart in int64_t. PluralOperandsOf drops the sign from the
  // text, so the value is never negated.
  integer(std::numeric_limits<int64_t>::min());
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  counts.push_back({max, std::to_string(max), 0});
  // Decimals with one, two and three fraction digits.
  for (int n = 0; n <= 300; ++n) text(std::to_string(n / 10) + "." + std::to_string(n % 10));
  // The digits are placed one by one to keep zeros: 105 becomes "1.05" and 300 becomes "3.00".
  for (int n = 0; n <= 300; ++n) {
    text(std::to_string(n / 100) + "." + std::to_string(n / 10 % 10) + std::to_string(n % 10));
  }
  // Steps of 7 sample the thousandths from "0.000" to "0.994".
  for (int n = 0; n <= 1000; n += 7) {
    text(std::to_string(n / 1000) + "." + std::to_string(n / 100 % 10) +
         std::to_string(n / 10 % 10) + std::to_string(n % 10));
  }
  // Signs, leading zeros and numbers wider than 64 bits. For "100000000000000000001" only the last
  // 18 whole digits are kept, so i = 1; of the 20 fraction digits in "0.12345678901234567890" the
  // first 19 are read into f.
  for (const char* decimal : {"-1.0",
                              "-0.5",
                              "-2.10",
                              "-1.5",
                              "-21.0",
                              "-0",
                              "-0.0",
                              "007",
                              "00.50",
                              "1000000.0",
                              "1000000.5",
                              "10000000.00",
                              "21.01",
                              "121.11",
                              "1.001",
                              "2.100",
                              "11.011",
                              "100000000000000000000",
                              "100000000000000000001",
                              "123456789012345678901234567890",
                              "123456789012345678901234567890.25",
                              "0.12345678901234567890",
                              "5.10000000000000000001"}) {
    text(decimal);
  }
  return counts;
}

// ICU's category for a count, chosen as the program chose it while it loaded
// ICU: formatted with exactly the count's fraction digits, then selected.
class IcuCategories {
 public:
  // When the tag is not one, or ICU has no rules to give, `rules_` stays null and Category answers
  // nullopt, matching what PluralCategory returns for a refused tag.
  explicit IcuCategories(const std::string& tag) {
    const auto locale = IcuLocale(tag);
    if (!locale) return;
    UErrorCode status = U_ZERO_ERROR;
    rules_.reset(icu::PluralRules::forLocale(icu::Locale(locale->c_str()), status));
    if (U_FAILURE(status)) rules_.reset();
    locale_ = *locale;
  }

  std::optional<std::string> Category(const Count& count) {
    if (!rules_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The number is passed as decimal text, so values too long for an integer or a double keep all
    // their digits. Selecting on the formatted number lets the rules see its fraction digits:
    // "1.0" has v = 1 and fails "i = 1 and v = 0".
    const auto formatted =
        Formatter(count.fraction_digits).formatDecimal(count.decimal.c_str(), status);
    const icu::UnicodeString category = rules_->select(formatted, status);
    // One check covers both calls, as ICU functions do nothing once the status they receive is a
    // failure.
    if (U_FAILURE(status)) return std::string("(") + u_errorName(status) + ")";
    return Utf8(category);
  }

 private:
  // Formatters are built on first use and kept per number of fraction digits, because building one
  // for each count would be slow. The returned reference stays valid when others are added, as
  // std::map does not move its elements.
  const icu::number::LocalizedNumberFormatter& Formatter(int digits) {
    auto it = formatters_.find(digits);
    if (it == formatters_.end()) {
      // ".00" asks for exactly two fraction digits, so "2.10" is not shortened to "2.1", which
      // would change v from 2 to 1.
      const std::u16string skeleton =
          digits == 0 ? u"precision-integer"
                      : u"." + std::u16string(static_cast<size_t>(digits), u'0');
      UErrorCode status = U_ZERO_ERROR;
      it = formatters_
               .emplace(digits, icu::number::NumberFormatter::forSkeleton(
                                    icu::UnicodeString(skeleton.data(),
                                                       static_cast<int32_t>(skeleton.size())),
                                    status)
                                    .locale(icu::Locale(locale_.c_str())))
               .first;
      EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }
    return it->second;
  }

  std::unique_ptr<icu::PluralRules> rules_;
  std::string locale_;
  std::map<int, icu::number::LocalizedNumberFormatter> formatters_;
};

TEST(PluralIcu, CategoriesAreIcusForEveryLocale) {
  const auto counts = Counts();
  int mismatches = 0;
  for (const std::string& id : IcuLocales()) {
    std::string tag = id;
    // PluralCategory refuses underscores, so an ID such as "pt_PT" must become "pt-PT" before
    // either side gets it.
    for (char& c : tag) c = c == '_' ? '-' : c;
    // One object serves all counts of a locale, so its rules are loaded once and its formatters
    // reused.
    IcuCategories icu(tag);
    for (const Count& count : counts) {
      const auto expected = icu.Category(count);
      const auto carried = PluralCategory(tag, count.arg);
      if (carried != expected && ++mismatches <= 20) {
        ADD_FAILURE() << tag << " " << count.decimal << ": carried " << carried.value_or("(none)")
                      << ", ICU " << expected.value_or("(none)");
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace i18n
