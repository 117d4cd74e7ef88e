/*
 * Checks the process-wide T, the choice of a catalogue by locale, and the carried assets.
 * Translation function and catalogue store are shared by the whole process: the fixture resets the
 * function around each of its tests, but catalogues loaded by one test stay loaded for the next.
 * Tests must therefore not count on an empty store. The locale tests recognise the chosen
 * catalogue by the translation of one probe message.
 */
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "i18n/language.hpp"
#include "i18n/resources/resources.hpp"

namespace i18n {
namespace {

// The translation of `id` as the catalogue of `locale` carries it.
std::string Carried(const std::string& locale, const std::string& id) {
  // Reads the asset directly instead of through Bundle, so the expected text does not depend on
  // the lookup being tested. It suits only IDs with a single text, as get would throw on an object
  // of plural forms.
  auto bytes = i18n::Asset("i18n/resources/" + locale + ".all.json");
  EXPECT_FALSE(bytes.Err) << bytes.Err.Message();
  for (const auto& entry : nlohmann::json::parse(bytes.Value)) {
    if (entry["id"] == id) return entry["translation"].get<std::string>();
  }
  // Records the failure and goes on; the caller then compares with an empty text.
  ADD_FAILURE() << id << " not in " << locale;
  return {};
}

// A message whose translation differs in every carried language.
const char kProbe[] = "Please enter value.";

// Init runs again after each test because a test may have replaced T, and the tests outside this
// fixture should find the English one.
class I18nTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(); }
  void TearDown() override { Init(); }
};

TEST_F(I18nTest, StartUpTranslatesIntoEnglish) {
  EXPECT_EQ(T("OK"), "OK");
  EXPECT_EQ(T("FAILED"), "FAILED");
  // An unknown ID comes back as it is, with its "%s" untouched.
  EXPECT_EQ(T("Not a carried message %s"), "Not a carried message %s");
  EXPECT_EQ(T("Please enter a number between 1 to {{.Count}}.", {{"Count", 3}}),
            "Please enter a number between 1 to 3.");
  // The "<token>" must come through literally: values are inserted without any escaping.
  EXPECT_EQ(T("Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, "
              "message: {{.Message}}",
              {{"StatusCode", 400}, {"ErrorCode", "BXNIM0415E"}, {"Message", "bad <token>"}}),
            "Remote server error. Status code: 400, error code: BXNIM0415E, message: bad <token>");
}

// "de-AT" matches no key as a whole, so its prefix "de" finds "de-de". In "fr_FR.UTF-8" the part
// after the dot names no language and is dropped. "xx_YY" names none at all and ends at English.
TEST_F(I18nTest, LocaleTextChoosesTheCatalogue) {
  struct Case {
    std::string locale_text;
    // Bare "zh" is a prefix of both Chinese keys, so either catalogue is accepted.
    std::vector<std::string> catalogues;  // any one of these
  } cases[] = {
      {"de_DE", {"de_DE"}},
      {"de-de", {"de_DE"}},
      {"DE_de", {"de_DE"}},
      {"de", {"de_DE"}},
      {"de-AT", {"de_DE"}},
      {"fr_FR.UTF-8", {"fr_FR"}},
      {"zh_CN", {"zh_Hans"}},
      {"zh-SG", {"zh_Hans"}},
      {"zh-Hans", {"zh_Hans"}},
      {"zh_TW", {"zh_Hant"}},
      {"zh-HK", {"zh_Hant"}},
      {"zh-Hant", {"zh_Hant"}},
      {"zh", {"zh_Hans", "zh_Hant"}},
      {"pt", {"pt_BR"}},
      {"pt_PT", {"pt_BR"}},
      {"en_GB", {"en_US"}},
      {"xx_YY", {"en_US"}},
      {"ja,de", {"ja_JP"}},
      {"", {"en_US"}},
      {"en_US", {"en_US"}},
      {"ko_KR", {"ko_KR"}},
      {"it", {"it_IT"}},
      {"es_MX", {"es_ES"}},
  };
  for (const Case& c : cases) {
    // Tfunc loads the matching catalogue and returns its function, which is called directly; T
    // stays unchanged.
    const std::string got = Tfunc({c.locale_text})(kProbe, {});
    std::vector<std::string> allowed;
    for (const auto& catalogue : c.catalogues) allowed.push_back(Carried(catalogue, kProbe));
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), got), allowed.end())
        << "locale \"" << c.locale_text << "\" gave \"" << got << "\"";
  }
}

TEST_F(I18nTest, SourcesAreTriedInOrder) {
  // The empty source is skipped and "xx" names no language, so "it_IT" wins before "de" is looked
  // at.
  EXPECT_EQ(Tfunc({"", "xx", "it_IT", "de"})(kProbe, {}), Carried("it_IT", kProbe));
  // "en_US" returns the default at once. The English text of the probe equals its ID, so kProbe
  // itself is the expected value.
  EXPECT_EQ(Tfunc({"en_US", "de"})(kProbe, {}), kProbe);
  EXPECT_EQ(Tfunc({})(kProbe, {}), kProbe);
}

TEST_F(I18nTest, EnglishLoadsNoFurtherCatalogue) {
  EXPECT_EQ(T("OK"), "OK");  // the first translation reads the English catalogue
  // Taken after the first translation, since English is loaded only then. Earlier tests may have
  // loaded more languages, so the list is compared with itself and not with a fixed one.
  const auto before = DefaultBundle().LanguageTags();
  for (const std::string text : {"", "en_US"}) {
    EXPECT_EQ(Tfunc({text})("OK", {}), "OK");
  }
  EXPECT_EQ(DefaultBundle().LanguageTags(), before);
}

TEST_F(I18nTest, ReplacingTChangesEveryLaterMessage) {
  // From here T uses the Spanish catalogue alone; where that gives no text, the ID comes back.
  SetT(Tfunc({"es_ES"}));
  EXPECT_EQ(T("OK"), "Correcto");
  EXPECT_EQ(T("Could not read from input: "), "Could not read from input: ");
  EXPECT_EQ(T("An ID no catalogue holds"), "An ID no catalogue holds");

  // A second SetT replaces the first completely, and data still reaches the templates through T.
  SetT(Tfunc({"de_DE"}));
  EXPECT_EQ(T("Please enter a number between 1 to {{.Count}}.", {{"Count", 3}}),
            "Geben Sie eine Zahl zwischen 1 und 3 ein.");
  // The blank at the end belongs to both ID and translation and must survive parsing.
  EXPECT_EQ(T("Unable to save plugin config: "),
            "Die Plug-in-Konfiguration kann nicht gespeichert werden: ");
}

TEST(SupportedLocales, MapTheNormalisedFileNamesToAssets) {
  // The whole map is compared, so adding or removing a catalogue means changing this list.
  // "zh_Hant.all.json" loses its suffix and is then normalised to "zh-hant".
  const std::map<std::string, std::string> expected = {
      {"de-de", "i18n/resources/de_DE.all.json"},
      {"en-us", "i18n/resources/en_US.all.json"},
      {"es-es", "i18n/resources/es_ES.all.json"},
      {"fr-fr", "i18n/resources/fr_FR.all.json"},
      {"it-it", "i18n/resources/it_IT.all.json"},
      {"ja-jp", "i18n/resources/ja_JP.all.json"},
      {"ko-kr", "i18n/resources/ko_KR.all.json"},
      {"pt-br", "i18n/resources/pt_BR.all.json"},
      {"zh-hans", "i18n/resources/zh_Hans.all.json"},
      {"zh-hant", "i18n/resources/zh_Hant.all.json"},
  };
  EXPECT_EQ(SupportedLocales(), expected);
  EXPECT_EQ(NormalizeTag("zh_Hant"), "zh-hant");
}

TEST(LoadAsset, MissingAssetStopsTheProgram) {
  // The call runs in a child process, so its exit with status 2 does not end the tests. The
  // pattern is anchored at both ends: standard error must hold this one line and nothing else.
  EXPECT_EXIT(LoadAsset("i18n/resources/xx_YY.all.json"), ::testing::ExitedWithCode(2),
              "^Could not load asset 'i18n/resources/xx_YY.all.json': "
              "Asset i18n/resources/xx_YY.all.json not found\n$");
}

}  // namespace
}  // namespace i18n
