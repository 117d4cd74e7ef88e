// Hostile file contents and tokens: no decoder may crash on them, and a
// record that took them must still write a valid file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/cf_config_data.hpp"
#include "config/nb_config_data.hpp"
#include "config/raw_data.hpp"
#include "config/store_test_support.hpp"
#include "config/token_info.hpp"

namespace config {
namespace {

using namespace config::testing;

// Gives pairs of a name and the bytes to decode; the name appears in failure messages. The fixed
// inputs come first, then cut, random and altered ones. The "nul bytes" entry passes its length of
// 16, because a string built from the bare literal would end at the nul, after 12 characters.
std::vector<std::pair<std::string, std::string>> HostileInputs() {
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty", ""},
      {"null", "null"},
      {"nul bytes", std::string("{\"Locale\":\"a\0b\"}", 16)},
      {"escaped nul", R"({"Locale":"a\u0000b"})"},
      {"byte order mark", "\xEF\xBB\xBF{\"Locale\":\"x\"}"},
      {"invalid UTF-8 in a value", "{\"Locale\":\"\xff\xfe\"}"},
      {"invalid UTF-8 in a key", "{\"Loc\xc0\xafle\":\"x\",\"\xed\xa0\x80\":1}"},
      {"cut sequence at the end", "{\"Locale\":\"\xe2\x82"},
      {"lone surrogate escape", R"({"Locale":"\ud800"})"},
      {"deep arrays", std::string(100000, '[') + std::string(100000, ']')},
      {"deep objects",
       [] {
         std::string s;
         // Opens 50000 objects around a single number, then closes them all, so the text is well
         // formed and only its depth is extreme.
         for (int i = 0; i < 50000; ++i) s += "{\"a\":";
         s += "1";
         return s + std::string(50000, '}');
       }()},
      {"deep inside a field",
       "{\"Account\":" + std::string(9990, '[') + std::string(9990, ']') + "}"},
      {"unclosed depth", std::string(200000, '{')},
      {"huge float", R"({"HTTPTimeout":1e400,"Locale":"x"})"},
      {"huge negative float", R"({"AsyncTimeout":-1e400})"},
      {"tiny float", R"({"HTTPTimeout":1e-400})"},
      {"huge integer", R"({"HTTPTimeout":99999999999999999999999999999999999999})"},
      {"long integer", "{\"X\":1" + std::string(5000, '0') + "}"},
      {"int64 overflow", R"({"HTTPTimeout":-9223372036854775809})"},
      {"uint64 negative", R"({"AsyncTimeout":-1,"ConfigVersion":3})"},
      {"version as float", R"({"ConfigVersion":3.0})"},
      {"version huge", R"({"ConfigVersion":18446744073709551615})"},
      {"list of wrong things", R"({"PluginRepos":[1,"a",null,[],{"Name":7}]})"},
      {"object as list", R"({"PluginRepos":{"Name":"x"}})"},
      {"quota of the wrong type",
       R"({"ConfigVersion":3,"OrganizationFields":{"QuotaDefinition":[]}})"},
      {"duplicate keys", R"({"Locale":"a","Locale":"b","locale":1})"},
      {"trailing garbage", R"({"Locale":"a"} x)"},
      {"many keys",
       [] {
         std::string s = "{";
         for (int i = 0; i < 2000; ++i)
           s += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
         return s + "\"Locale\":\"x\"}";
       }()},
  };
  // Every prefix of a real file.
  const std::string full = Golden("nb_raw_save.json");
  // Cuts after 0, 13, 26 bytes and so on, which stops inside keys, values and punctuation without
  // adding an input for each byte.
  for (std::size_t n = 0; n < full.size(); n += 13) {
    inputs.emplace_back("prefix " + std::to_string(n), full.substr(0, n));
  }
  // Random bytes, and real files with random bytes changed.
  std::mt19937 rng(20240601);
  // The generator has a fixed seed, so "random 7" names the same bytes in every run and a failure
  // can be repeated.
  for (int i = 0; i < 40; ++i) {
    std::string bytes(rng() % 300, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    inputs.emplace_back("random " + std::to_string(i), bytes);
    std::string mutated = full;
    // Positions may repeat and a new byte may equal the old one, so at most five bytes differ.
    for (int k = 0; k < 5; ++k) mutated[rng() % mutated.size()] = static_cast<char>(rng());
    inputs.emplace_back("mutated " + std::to_string(i), mutated);
  }
  return inputs;
}

// What a record writes after taking `input` must read back.
template <typename Data>
void ExpectWritableAfter(const std::string& name, const std::string& input) {
  Data data;
  // The result is ignored on purpose: many inputs fail to decode, and the record must be writable
  // with whatever was taken before the failure.
  data.Unmarshal(input);
  auto written = data.Marshal();
  // A failed ASSERT returns from this helper only, so the caller's loop goes on with the next
  // input.
  ASSERT_FALSE(written.Err) << name;
  Data again;
  EXPECT_FALSE(again.Unmarshal(written.Value)) << name;
  // Token saves write Raw directly, so its bytes must parse too. For CFConfigData, the Marshal
  // above has just replaced Raw with the encoded record.
  auto raw = data.Raw.Marshal();
  ASSERT_FALSE(raw.Err) << name;
  EXPECT_FALSE(common::Parse(raw.Value).Err) << name;
}

TEST(DecoderInput, NoInputCrashesADecoder) {
  for (const auto& [name, input] : HostileInputs()) {
    // Both records take every input although their fields differ: HTTPTimeout, for example, is an
    // unknown key to CFConfigData.
    ExpectWritableAfter<NBConfigData>(name, input);
    ExpectWritableAfter<CFConfigData>(name, input);

    RawData raw;
    // An error converts to true, so this branch is for success. Input such as "null" is valid JSON
    // but must not be accepted as a raw value that is no object.
    if (!raw.Unmarshal(input)) {
      EXPECT_TRUE(raw.Value.is_object()) << name;
    }

    // Wraps the input as the claims part of a token, so the bytes get past the splitting and reach
    // the claims decoder. The calls on the bare input then try the splitting itself; surviving
    // them is the whole check.
    const std::string token = "bearer h." + Base64(input) + ".s";
    NewIAMTokenInfo(token);
    NewUAATokenInfo(token);
    NewIAMTokenInfo(input);
    NewUAATokenInfo(input);
  }
}

TEST(DecoderInput, AFileDecodingOnlyPartlyKeepsWhatWasTaken) {
  NBConfigData data;
  // The number is above the int64 maximum of about 9.2e18, so decoding fails on HTTPTimeout and
  // leaves it at 0, while Locale is kept. DiskPersistor::Load relies on this: after a failed
  // decode it saves the record, so the fields that could be read survive the reset.
  EXPECT_TRUE(data.Unmarshal(R"({"Locale":"x","HTTPTimeout":99999999999999999999})"));
  EXPECT_EQ(data.Locale, "x");
  EXPECT_EQ(data.HTTPTimeout, 0);
  EXPECT_TRUE(data.Raw.Value.empty());  // raw is only taken from a file that decoded
}

}  // namespace
}  // namespace config
