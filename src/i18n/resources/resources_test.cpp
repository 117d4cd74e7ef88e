/*
 * Checks the embedded catalogues and the gzip reader that unpacks them. The catalogue tests load
 * real assets through Asset and compare each language with English, entry by entry. The reader
 * tests need no assets: they compress short texts with Gzip, damage or join the results, and
 * compare the content or the exact error text that BindataRead returns.
 */
#include "i18n/resources/resources.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

namespace i18n {
namespace {

// Kept in ascending order: AreTheTenCatalogues sorts the names it receives but not the list it
// builds from here.
const std::vector<std::string> kLocales = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                           "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

std::string AssetName(const std::string& locale) {
  return "i18n/resources/" + locale + ".all.json";
}

// Compresses in a single deflate call. That works because the output is sized by deflateBound, so
// Z_FINISH can reach the end of the stream at once; the string is then cut to the bytes really
// written.
std::string Gzip(const std::string& text) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&s, text.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Every "{{...}}" of a text.
std::multiset<std::string> Placeholders(const std::string& text) {
  // A multiset, so that a placeholder used twice in an ID must also appear twice in its
  // translation, while the order may differ between languages.
  std::multiset<std::string> found;
  for (size_t open = text.find("{{"); open != std::string::npos; open = text.find("{{", open + 2)) {
    const size_t close = text.find("}}", open);
    // In "a {{.X}} b" open is 2 and close is 6, so six characters are taken: "{{.X}}". Without a
    // closing "}}" the rest of the text is taken.
    found.insert(text.substr(open, close == std::string::npos ? close : close + 2 - open));
  }
  return found;
}

struct Entry {
  std::string id;
  std::string translation;
};

std::vector<Entry> LoadCatalogue(const std::string& locale) {
  auto bytes = Asset(AssetName(locale));
  EXPECT_FALSE(bytes.Err) << bytes.Err.Message();
  // With exceptions switched off, malformed JSON gives a discarded value, which the array check
  // below reports as a test failure.
  auto doc = nlohmann::json::parse(bytes.Value, nullptr, false);
  EXPECT_TRUE(doc.is_array()) << locale;
  std::vector<Entry> entries;
  if (!doc.is_array()) return entries;
  for (const auto& e : doc) {
    // Exactly the two members read below; an extra one would otherwise go unnoticed.
    EXPECT_EQ(e.size(), 2u) << locale;
    entries.push_back({e.at("id").get<std::string>(), e.at("translation").get<std::string>()});
  }
  return entries;
}

TEST(AssetNames, AreTheTenCatalogues) {
  std::vector<std::string> names = AssetNames();
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const auto& locale : kLocales) expected.push_back(AssetName(locale));
  EXPECT_EQ(names, expected);
}

TEST(Asset, FindsANameWrittenWithBackslashes) {
  auto plain = Asset("i18n/resources/de_DE.all.json");
  auto windows = Asset("i18n\\resources\\de_DE.all.json");
  ASSERT_FALSE(plain.Err);
  ASSERT_FALSE(windows.Err);
  EXPECT_EQ(plain.Value, windows.Value);
}

TEST(Asset, UnknownNameIsNotFound) {
  for (const std::string name :
       {"i18n/resources/xx_YY.all.json", "i18n\\resources\\xx.all.json", "de_DE.all.json", ""}) {
    auto r = Asset(name);
    EXPECT_TRUE(r.Err);
    // The message repeats the name as passed, backslashes included, not the form used for the
    // lookup.
    EXPECT_EQ(r.Err.Message(), "Asset " + name + " not found");
  }
}

// The carried catalogues: one list of the same IDs in every language, each
// translation keeping the placeholders and the trailing blank of its ID.
TEST(Catalogues, HoldTheSameIdsAndPlaceholdersAsEnglish) {
  const std::vector<Entry> english = LoadCatalogue("en_US");
  ASSERT_EQ(english.size(), 18u);
  // Strictly ascending, which also rules out duplicate IDs.
  for (size_t i = 1; i < english.size(); ++i) {
    EXPECT_LT(english[i - 1].id, english[i].id) << "IDs are sorted";
  }
  // In the English catalogue the ID is itself the text shown.
  for (const Entry& e : english) EXPECT_EQ(e.translation, e.id);

  int english_ok = 0;
  for (const std::string& locale : kLocales) {
    SCOPED_TRACE(locale);
    const std::vector<Entry> catalogue = LoadCatalogue(locale);
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(catalogue.size(), english.size());
    for (size_t i = 0; i < english.size(); ++i) {
      const Entry& e = catalogue[i];
      SCOPED_TRACE(e.id);
      EXPECT_EQ(e.id, english[i].id);
      EXPECT_FALSE(e.translation.empty());
      EXPECT_EQ(Placeholders(e.translation), Placeholders(e.id));
      EXPECT_EQ(e.translation.ends_with(' '), e.id.ends_with(' '));
      EXPECT_EQ(e.translation.starts_with('\n'), e.id.starts_with('\n'));
      // This ID is expected to stay in English in every catalogue.
      if (e.id == "Could not read from input: ") {
        EXPECT_EQ(e.translation, e.id);
      }
      // Counts the other languages that keep "OK" as it is. The fixed total after the loop makes
      // the test fail when one of them starts or stops doing so.
      if (e.id == "OK" && e.translation == "OK" && locale != "en_US") ++english_ok;
    }
  }
  EXPECT_EQ(english_ok, 5);
}

TEST(BindataRead, DecompressesGzipStreams) {
  const std::string text = "[{\"id\": \"OK\", \"translation\": \"OK\"}]\n";
  struct Case {
    const char* what;
    std::string data;
    std::string expected;
  } cases[] = {
      {"one member", Gzip(text), text},
      {"empty content", Gzip(""), ""},
      {"two members read as one stream", Gzip("ab") + Gzip("cd"), "abcd"},
      {"larger than one buffer", Gzip(std::string(100000, 'x')), std::string(100000, 'x')},
  };
  for (const Case& c : cases) {
    auto r = BindataRead(c.data, "n");
    EXPECT_FALSE(r.Err) << c.what << ": " << r.Err.Message();
    EXPECT_EQ(r.Value, c.expected) << c.what;
  }
}

TEST(BindataRead, CorruptStreamsNameTheAsset) {
  const std::string good = Gzip("some catalogue text that is long enough");
  std::string bad_crc = good;
  // A gzip member ends with four bytes of CRC-32 and four of length, so the sixth byte from the
  // end belongs to the checksum. The compressed data stays intact and only the final comparison
  // fails.
  bad_crc[bad_crc.size() - 6] ^= 0x55;
  std::string bad_block = good;
  bad_block[10] = static_cast<char>(0xff);  // first deflate block header: reserved type
  struct Case {
    const char* what;
    std::string data;
    std::string message;
  } cases[] = {
      {"empty", "", "Read \"i18n/x.json\": EOF"},
      {"not gzip", "{\"plain\": \"json\"}", "Read \"i18n/x.json\": gzip: invalid header"},
      {"truncated", good.substr(0, good.size() / 2), "Read \"i18n/x.json\": unexpected EOF"},
      {"header only", good.substr(0, 10), "Read \"i18n/x.json\": unexpected EOF"},
      {"checksum", bad_crc, "Read \"i18n/x.json\": gzip: invalid checksum"},
      {"trailing garbage", good + "junk!", "Read \"i18n/x.json\": gzip: invalid header"},
  };
  for (const Case& c : cases) {
    auto r = BindataRead(c.data, "i18n/x.json");
    EXPECT_TRUE(r.Err) << c.what;
    EXPECT_EQ(r.Err.Message(), c.message) << c.what;
  }
  // Compared by its beginning only, because zlib's own wording follows in parentheses.
  auto r = BindataRead(bad_block, "i18n/x.json");
  EXPECT_TRUE(r.Err);
  EXPECT_TRUE(r.Err.Message().starts_with("Read \"i18n/x.json\": flate: corrupt input"))
      << r.Err.Message();
}

}  // namespace
}  // namespace i18n
