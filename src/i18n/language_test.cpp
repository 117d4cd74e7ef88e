#include "i18n/language.hpp"

#include <gtest/gtest.h>

#include "i18n/plural_languages.hpp"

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

TEST(PluralLanguageIndex, FindsTheTagOrItsLongestKnownPrefix) {
  const auto languages = PluralLanguages();
  auto named = [&](std::string_view tag) -> std::string_view {
    const auto index = PluralLanguageIndex(tag);
    return index ? languages[*index] : "(none)";
  };
  EXPECT_EQ(named("pt-pt"), "pt-pt");  // regional rules of their own
  EXPECT_EQ(named("PT_pt"), "pt-pt");
  EXPECT_EQ(named("pt-br"), "pt");
  EXPECT_EQ(named("pt-pt-1901"), "pt-pt");
  EXPECT_EQ(named("zh-hant-tw"), "zh");
  EXPECT_EQ(named("de"), "de");
  EXPECT_EQ(named("xx-de"), "(none)");  // the language comes first
  EXPECT_EQ(named("-pt"), "(none)");
  EXPECT_EQ(named(""), "(none)");
}

TEST(ParseLanguageTag, KeepsLanguageScriptAndRegion) {
  struct Case {
    std::string tag;
    std::string language, script, region;
  } cases[] = {
      {"de", "de", "", ""},
      {"pt-BR", "pt", "", "br"},
      {"zh-Hant-TW", "zh", "hant", "tw"},
      {"EN-LATN-US", "en", "latn", "us"},
      {"sr-Latn", "sr", "latn", ""},
      {"es-419", "es", "", "419"},
      {"fil", "fil", "", ""},
      {"root", "root", "", ""},
      {"posix", "posix", "", ""},  // languages of 4 to 8 letters are well formed
      // Variants and extensions are checked, not kept.
      {"de-CH-1901", "de", "", "ch"},
      {"de-1996-1901", "de", "", ""},
      {"sl-rozaj-biske", "sl", "", ""},
      {"en-US-u-nu-arab-x-priv", "en", "", "us"},
      {"en-a-bc-b-de", "en", "", ""},
      {"en-x-a-b", "en", "", ""},
      {"en-t-it-u-nu-latn", "en", "", ""},
      // An extended language subtag names the language.
      {"zh-yue", "yue", "", ""},
      {"ar-ars-EG", "ars", "", "eg"},
      {"zh-yue-abc-def", "yue", "", ""},
      // "und" and private use name no language; an empty tag is the root.
      {"und", "", "", ""},
      {"und-PT", "", "", "pt"},
      {"x-priv", "", "", ""},
      {"", "", "", ""},
      // Kept from before BCP 47's grammar, read by it.
      {"no-bok", "bok", "", ""},
      {"zh-min-nan", "min", "", ""},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseLanguageTag(c.tag);
    ASSERT_TRUE(parsed) << c.tag;
    EXPECT_EQ(parsed->Language, c.language) << c.tag;
    EXPECT_EQ(parsed->Script, c.script) << c.tag;
    EXPECT_EQ(parsed->Region, c.region) << c.tag;
  }
}

TEST(ParseLanguageTag, RejectsWhatIsNotWellFormed) {
  for (const std::string tag : {
           "en_US",               // ICU locale IDs are not tags
           "zh_Hant_TW",          //
           "fr_FR.UTF-8",         //
           "en-",                 // empty subtags
           "-en",                 //
           "en--us",              //
           "e",                   // a language has 2 to 8 letters
           "abcdefghi",           //
           "e1",                  //
           "123",                 //
           "en-US-US",            // out of order or repeated
           "en-Latn-Latn",        //
           "en-1996-US",          //
           "de-1901-1901",        //
           "de-1901-DE-1996",     //
           "en-abc-def-ghi-jkl",  // at most 3 extended language subtags
           "en-a-bc-a-de",        // a repeated extension
           "en-u",                // an extension or private use without subtags
           "en-x",                //
           "x",                   //
           "en-a-bc-x",           //
           "en-a-bcdefghij",      // subtags have at most 8 characters
           "en-x-abcdefghi",      //
           "i-klingon",           // irregular tags from before BCP 47's grammar
           "sgn-BE-FR",           //
           "en US",               // only ASCII letters and digits
           "ça",                  //
       }) {
    EXPECT_FALSE(ParseLanguageTag(tag)) << tag;
  }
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
