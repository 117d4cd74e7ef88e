#include "i18n/plural.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace i18n {
namespace {

std::string Category(const std::string& tag, const common::FormatArg& count) {
  return PluralCategory(tag, count).value_or("(none)");
}

TEST(PluralCategory, KnownAnswers) {
  struct Case {
    std::string tag;
    common::FormatArg count;
    std::string expected;
  } cases[] = {
      // English: "one" for exactly 1 without fraction digits.
      {"en", 1, "one"},
      {"en-us", -1, "one"},
      {"en", 0, "other"},
      {"en", 2, "other"},
      {"en", "1", "one"},
      {"en", "1.0", "other"},
      {"en", "0.5", "other"},
      // French: 0 and 1 (and what lies between) are "one"; round millions "many".
      {"fr", 0, "one"},
      {"fr", 1, "one"},
      {"fr", "1.5", "one"},
      {"fr", 2, "other"},
      {"fr", 1000000, "many"},
      {"fr", "1000000.0", "other"},
      // Russian: by the last digits.
      {"ru", 1, "one"},
      {"ru", 21, "one"},
      {"ru", 11, "many"},
      {"ru", 2, "few"},
      {"ru", 24, "few"},
      {"ru", 12, "many"},
      {"ru", 5, "many"},
      {"ru", 100, "many"},
      {"ru", "1.5", "other"},
      // Arabic: all six.
      {"ar", 0, "zero"},
      {"ar", 1, "one"},
      {"ar", 2, "two"},
      {"ar", 3, "few"},
      {"ar", 110, "few"},
      {"ar", 11, "many"},
      {"ar", 199, "many"},
      {"ar", 100, "other"},
      {"ar", 102, "other"},
      {"ar", "0.5", "other"},
      // Polish: as Russian for integers, but 21 is "many".
      {"pl", 1, "one"},
      {"pl", 2, "few"},
      {"pl", 22, "few"},
      {"pl", 12, "many"},
      {"pl", 21, "many"},
      {"pl", 0, "many"},
      {"pl", "1.5", "other"},
      // Japanese: one form.
      {"ja", 1, "other"},
      {"ja-JP", "0.5", "other"},
      // Portuguese of Portugal has rules of its own, Brazil's are the language's.
      {"pt", 0, "one"},
      {"pt-BR", "0.5", "one"},
      {"pt-PT", 0, "other"},
      {"pt-pt", 1, "one"},
      {"pt-Latn-PT", 0, "one"},  // as in ICU: with a script, not the regional rules
      // Latvian's "zero" and Welsh's "many".
      {"lv", 10, "zero"},
      {"cy", 6, "many"},
      // The largest counts of either kind.
      {"ru", std::numeric_limits<int64_t>::min(), "many"},
      {"en", std::numeric_limits<uint64_t>::max(), "other"},
      // Languages without rules of their own: "other".
      {"xx", 1, "other"},
      {"und", 1, "other"},
      {"", 1, "other"},
      {"zh-Hant-TW", 1, "other"},
      // No category: malformed tags, and counts that are no plain decimal.
      {"en_US", 1, "(none)"},
      {"en-", 1, "(none)"},
      {"en", "1e3", "(none)"},
      {"en", "+1", "(none)"},
      {"en", 1.0, "(none)"},
      {"en", true, "(none)"},
      {"en", common::FormatArg(), "(none)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Category(c.tag, c.count), c.expected)
        << "\"" << c.tag << "\" " << common::DefaultText(c.count);
  }
}

TEST(PluralRulesFor, TakesTheRegionThenTheLanguageThenTheRoot) {
  const auto portugal = PluralRulesFor("pt-PT");
  const auto portuguese = PluralRulesFor("pt");
  ASSERT_TRUE(portugal && portuguese);
  EXPECT_NE(*portugal, *portuguese);
  EXPECT_EQ(PluralRulesFor("pt-PT-1901"), portugal);
  EXPECT_EQ(PluralRulesFor("pt-BR"), portuguese);
  EXPECT_EQ(PluralRulesFor("pt-Latn-PT"), portuguese);
  EXPECT_EQ(PluralRulesFor("en-US"), PluralRulesFor("en"));
  EXPECT_EQ(PluralRulesFor("en-u-nu-arab"), PluralRulesFor("en"));
  EXPECT_EQ(PluralRulesFor("xx-YY"), "");
  EXPECT_EQ(PluralRulesFor("ja"), "");
  EXPECT_FALSE(PluralRulesFor("en_US"));
}

}  // namespace
}  // namespace i18n
