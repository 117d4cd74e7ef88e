/*
 * Checks loading, merging and lookup with small JSON catalogues. The fixture gives each of its
 * tests a new Bundle holding an English and a Russian catalogue, so a test that merges more
 * entries does not affect the others. The BundleLoad tests start from empty bundles instead, to
 * show what a refused file or an entry without a text leaves behind.
 */
#include "i18n/bundle.hpp"

#include <gtest/gtest.h>

namespace i18n {
namespace {

// Holds one entry of each sort: plural forms, a single text, and an empty text that a later
// catalogue can fill.
const char kFiles[] = R"([
  {"id": "{{.Count}} files", "translation": {"one": "{{.Count}} file", "other": "{{.Count}} files"}},
  {"id": "Hello", "translation": "Hello"},
  {"id": "Empty", "translation": ""}
])";

// The "*" marks the "other" form, whose words are otherwise the same as those of "few", so a test
// can tell which one was chosen.
const char kRussian[] = R"([
  {"id": "{{.Count}} files", "translation": {
      "one": "{{.Count}} файл", "few": "{{.Count}} файла", "many": "{{.Count}} файлов",
      "other": "{{.Count}} файла*"}}
])";

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory shows that only the last path element names the language; "en_US" is stored
    // under "en-us", the tag En asks for.
    ASSERT_FALSE(bundle_.ParseTranslationFileBytes("dir/en_US.all.json", kFiles));
    ASSERT_FALSE(bundle_.ParseTranslationFileBytes("ru.all.json", kRussian));
  }
  std::string En(const std::string& id, const TemplateData& data = {}) {
    return bundle_.Translate("en-us", id, data);
  }
  Bundle bundle_;
};

TEST_F(BundleTest, SingleTranslations) {
  EXPECT_EQ(En("Hello"), "Hello");
  EXPECT_EQ(En("Not in the catalogue"), "Not in the catalogue");
  // The stored text is empty, so this is the ID coming back.
  EXPECT_EQ(En("Empty"), "Empty");
  EXPECT_EQ(bundle_.Translate("de-de", "Hello", {}), "Hello");  // no such catalogue
}

TEST_F(BundleTest, CountSelectsThePluralForm) {
  // The count is a FormatArg so that a case can hold an integer, a text or a double. In Russian 1
  // and 21 select "one", 3 "few", 5 "many" and the text "1.5" "other". The double 1.0 selects
  // nothing, although the text "1.0" does.
  struct Case {
    std::string tag;
    common::FormatArg count;
    std::string expected;
  } cases[] = {
      {"en-us", 1, "1 file"},
      {"en-us", 2, "2 files"},
      {"en-us", 0, "0 files"},
      {"en-us", "1", "1 file"},
      {"en-us", "1.0", "1.0 files"},  // visible fraction digits make it "other"
      {"en-us", -1, "-1 file"},
      {"ru", 1, "1 файл"},
      {"ru", 3, "3 файла"},
      {"ru", 5, "5 файлов"},
      {"ru", 21, "21 файл"},
      {"ru", "1.5", "1.5 файла*"},
      // No usable count: the ID.
      {"en-us", 1.0, "{{.Count}} files"},
      {"en-us", "1e3", "{{.Count}} files"},
      {"en-us", "many", "{{.Count}} files"},
  };
  for (const Case& c : cases) {
    // The ID is the same in every case, so a failure prints the tag and the count instead.
    EXPECT_EQ(bundle_.Translate(c.tag, "{{.Count}} files", {{"Count", c.count}}), c.expected)
        << c.tag << " " << common::DefaultText(c.count);
  }
  // Without data no form can be chosen, and the ID comes back with its placeholder unfilled.
  EXPECT_EQ(En("{{.Count}} files"), "{{.Count}} files");
}

TEST_F(BundleTest, LaterCataloguesMergeIntoEarlierOnes) {
  // "en_US.more.json" also names "en-us", so these entries merge into the catalogue from SetUp.
  ASSERT_FALSE(bundle_.ParseTranslationFileBytes("en_US.more.json", R"([
    {"id": "Hello", "translation": ""},
    {"id": "Empty", "translation": "Now filled"},
    {"id": "{{.Count}} files", "translation": {"one": "one file"}},
    {"id": "New", "translation": "Added"}
  ])"));
  // The empty incoming text left the earlier one in place.
  EXPECT_EQ(En("Hello"), "Hello");
  EXPECT_EQ(En("Empty"), "Now filled");
  EXPECT_EQ(En("{{.Count}} files", {{"Count", 1}}), "one file");
  // The new file brought only "one"; 7 selects "other", which is still the form loaded first.
  EXPECT_EQ(En("{{.Count}} files", {{"Count", 7}}), "7 files");
  EXPECT_EQ(En("New"), "Added");
  EXPECT_EQ(bundle_.LanguageTags(), (std::vector<std::string>{"en-us", "ru"}));
}

TEST_F(BundleTest, TfuncTakesTheFirstLanguageWithACatalogue) {
  // "de" is a known language without a catalogue here, so "ru" is taken and "en" is never reached.
  auto f = bundle_.Tfunc("de,ru;en");
  ASSERT_FALSE(f.Err);
  EXPECT_EQ(f.Value("{{.Count}} files", {{"Count", 5}}), "5 файлов");

  // Tfunc has no default language of its own: without a matching catalogue it fails.
  auto none = bundle_.Tfunc("de_DE");
  EXPECT_TRUE(none.Err);
}

TEST(BundleLoad, RejectsBadFilesAndKeepsNothingOfThem) {
  // The cases follow the order of the checks: file name, JSON syntax, outer list, then the single
  // entry. The messages are compared whole, so rewording one means changing it here too.
  struct Case {
    std::string filename;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"xx.all.json", "[]", "no language found in \"xx.all.json\""},
      {"i18n/de.fr.json", "[]",
       "multiple languages found in filename \"de.fr.json\"; expected one"},
      {"de.json", "[{\"id\": \"A\"", "invalid JSON in de.json"},
      {"de.json", "{\"A\": \"B\"}", "de.json must hold a list of translations"},
      {"de.json", "[\"A\"]", "a translation must be an object"},
      {"de.json", "[{\"translation\": \"B\"}]", "missing \"id\" key"},
      {"de.json", "[{\"id\": \"A\", \"translation\": 1}]",
       "unsupported type for translation key \"A\""},
      {"de.json", "[{\"id\": \"A\", \"translation\": {\"lots\": \"x\"}}]",
       "invalid plural category lots"},
      {"de.json", "[{\"id\": \"A\", \"translation\": {\"one\": 1}}]",
       "plural category \"one\" of \"A\" is not a text"},
      {"de.json", "[{\"id\": \"A\", \"translation\": \"{{.X\"}]",
       "template: {{.X: unclosed action"},
  };
  for (const Case& c : cases) {
    // A new bundle for each case, so that the empty tag list below speaks for this file alone.
    Bundle bundle;
    auto err = bundle.ParseTranslationFileBytes(c.filename, c.bytes);
    EXPECT_TRUE(err) << c.bytes;
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_TRUE(bundle.LanguageTags().empty());
  }
}

TEST(BundleLoad, MissingTranslationIsEmpty) {
  Bundle bundle;
  // Both an absent and a null translation must load without an error.
  ASSERT_FALSE(bundle.ParseTranslationFileBytes(
      "de.json", R"([{"id": "A"}, {"id": "B", "translation": null}])"));
  EXPECT_EQ(bundle.Translate("de", "A", {}), "A");
  EXPECT_EQ(bundle.Translate("de", "B", {}), "B");
}

}  // namespace
}  // namespace i18n
