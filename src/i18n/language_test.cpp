#include "i18n/language.hpp"

#include <gtest/gtest.h>

namespace i18n {
namespace {

using Tags = std::vector<std::string>;

TEST(ParseLanguages, SplitsNormalisesAndKeepsKnownLanguages) {
  struct Case {
    std::string text;
    Tags expected;
  } cases[] = {
      {"de_DE", {"de-de"}},
      {"DE_de", {"de-de"}},
      {"de-AT", {"de-at"}},
      {"fr_FR.UTF-8", {"fr-fr"}},  // "utf-8" names no language
      {"ja,de", {"ja", "de"}},
      {"de; de ,DE.fr", {"de", "fr"}},  // trimmed, repeats dropped
      {"zh_Hant_TW", {"zh-hant-tw"}},
      {"pt_PT", {"pt-pt"}},
      {"en_US.all.json", {"en-us"}},  // a catalogue's file name
      {"xx_YY", {}},
      {"", {}},
      {" de", {}},  // a text without separators is not trimmed
      {" de ,", {"de"}},
      {",,;.", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLanguages(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(HasPluralRules, LooksAtTheLanguageAndItsPrefixes) {
  EXPECT_TRUE(HasPluralRules("de"));
  EXPECT_TRUE(HasPluralRules("de-at"));
  EXPECT_TRUE(HasPluralRules("zh-Hant-TW"));
  EXPECT_FALSE(HasPluralRules("utf-8"));
  EXPECT_FALSE(HasPluralRules("xx-yy"));
  EXPECT_FALSE(HasPluralRules("-de"));
  EXPECT_FALSE(HasPluralRules(""));
}

TEST(MatchingTags, AreThePrefixesAndTheTag) {
  EXPECT_EQ(MatchingTags("zh-hant-tw"), (Tags{"zh", "zh-hant", "zh-hant-tw"}));
  EXPECT_EQ(MatchingTags("de"), (Tags{"de"}));
}

TEST(NormalizeTag, ReplacesUnderscoresAndLowers) {
  EXPECT_EQ(NormalizeTag("zh_Hant"), "zh-hant");
  EXPECT_EQ(NormalizeTag("EN-us"), "en-us");
}

}  // namespace
}  // namespace i18n
