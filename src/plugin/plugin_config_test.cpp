/*
 * Exercises the plug-in settings store through its public calls: typed conversion, writes, the
 * one-time load and the file form. Tests that build a Fixture run over a MemoryPersistor, which
 * counts loads and saves and can be told to fail; the PluginConfigFile tests go through
 * LoadPluginConfigFromPath to a real file in a temporary directory. Getter results of different
 * types pass through Of and Show into a Got, so that value and error compare as two strings.
 */
#include "plugin/plugin_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"
#include "config/memory_persistor.hpp"
#include "i18n/i18n.hpp"

namespace plugin {
namespace {

using config::MemoryPersistor;

// What a getter gave: its value in a printable form and its error text.
struct Got {
  std::string value;
  std::string error;
  bool operator==(const Got&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a failed
// comparison.
std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{value: \"" << g.value << "\", error: \"" << g.error << "\"}";
}

// The plain overloads must stand above the two templates: for a bool or a number, a template finds
// only overloads declared before it. Text shows without quotes here but with them as a
// ConfigValue, which tells GetStringSlice ([1,2,true]) from GetSlice ([1.0,"2",true]).
std::string Show(const std::string& v) { return v; }
std::string Show(bool v) { return v ? "true" : "false"; }
std::string Show(int64_t v) { return std::to_string(v); }
// Dumping as JSON keeps the ".0" of a whole float, so 3 shows as "3.0" and cannot pass for an
// integer.
std::string Show(double v) { return ConfigValue(v).dump(); }
std::string Show(const ConfigValue& v) { return v.dump(); }
template <typename T>
std::string Show(const std::vector<T>& list) {
  std::string out = "[";
  for (const auto& item : list) {
    // Beyond the opening bracket a comma comes first, so the elements "a", "" and "1.5" show as
    // [a,,1.5] and the empty one stays visible.
    if (out.size() > 1) out += ',';
    out += Show(item);
  }
  return out + "]";
}
template <typename T>
std::string Show(const std::map<std::string, T>& map) {
  std::string out = "{";
  // std::map iterates in ascending key order, so expected texts must list their keys sorted.
  for (const auto& [k, v] : map) {
    if (out.size() > 1) out += ',';
    out += k + ":" + Show(v);
  }
  return out + "}";
}
// Takes the value even when there is an error, because a failed getter must still return its
// default.
template <typename T>
Got Of(const common::Result<T>& r) {
  return {Show(r.Value), r.Err.Message()};
}

std::string InvalidType(const std::string& key, const std::string& expected,
                        const std::string& kind) {
  return "plugin config: invalid type of value for key '" + key + "', expected type " + expected +
         ", but got " + kind;
}

// Numbers here become floats at load, so n is reported as float64 although it is written as 3.
const char kFile[] = R"({
  "n": 3, "f": 2.9, "neg": -2.9, "yes": "yes", "True": "True", "hex": "0x10", "oct": "010",
  "mixed": [1, "2", true], "nums": [1, "2.5", -1e3], "texts": ["a", null, 1.5],
  "ints": [1, null], "obj": {"a": 1, "b": null, "c": "x"}, "deep": {"a": [1]},
  "nil": null, "big": 1e300, "word": "two words", "flag": false
})";

// A store over an in-memory file; the persistor stays reachable for checks.
struct Fixture {
  // The raw pointer is taken before the move, which leaves p empty. Since the store reads nothing
  // until its first access, a test can still set LoadError or SaveError after construction.
  explicit Fixture(std::optional<std::string> content) {
    auto p = std::make_unique<MemoryPersistor>();
    p->Content = std::move(content);
    persistor = p.get();
    store = std::make_unique<FilePluginConfig>(std::move(p));
  }
  // Not owned: usable only while the store that took the persistor is alive.
  MemoryPersistor* persistor;
  std::unique_ptr<FilePluginConfig> store;
};

// A number loses its fraction toward zero as an integer: 2.9 gives 2 and -2.9 gives -2. Text
// follows its base prefix, so "0x10" gives 16 and "010" gives 8, yet "0x10" is no float. One bad
// element fails a whole list: "2.5" spoils nums for GetIntSlice, and null spoils ints, though
// GetStringSlice turns null into "".
TEST(PluginConfigGetters, ConvertAsTheTableSays) {
  Fixture f(kFile);
  FilePluginConfig& c = *f.store;
  // The initializers run every getter in row order before the loop compares anything; the first
  // one triggers the load.
  struct Case {
    const char* call;
    Got got;
    // Messages must match byte for byte: the expected type is spelled "[]interface{}", while the
    // kind of a stored list is "[]interface {}" with a space.
    Got want;
  } cases[] = {
      // Numbers.
      {"GetInt n", Of(c.GetInt("n")), {"3", ""}},
      {"GetFloat n", Of(c.GetFloat("n")), {"3.0", ""}},
      {"GetString n", Of(c.GetString("n")), {"3", ""}},
      {"GetBool n", Of(c.GetBool("n")), {"false", InvalidType("n", "bool", "float64")}},
      {"GetInt f", Of(c.GetInt("f")), {"2", ""}},
      {"GetInt neg", Of(c.GetInt("neg")), {"-2", ""}},
      {"GetString f", Of(c.GetString("f")), {"2.9", ""}},
      {"GetString big", Of(c.GetString("big")), {std::string("1").append(300, '0'), ""}},
      {"GetInt big", Of(c.GetInt("big")), {"0", InvalidType("big", "int", "float64")}},
      // Texts.
      {"GetBool yes", Of(c.GetBool("yes")), {"false", InvalidType("yes", "bool", "string")}},
      {"GetBool True", Of(c.GetBool("True")), {"true", ""}},
      {"GetInt hex", Of(c.GetInt("hex")), {"16", ""}},
      {"GetInt oct", Of(c.GetInt("oct")), {"8", ""}},
      {"GetFloat hex", Of(c.GetFloat("hex")), {"0.0", InvalidType("hex", "float", "string")}},
      {"GetInt word", Of(c.GetInt("word")), {"0", InvalidType("word", "int", "string")}},
      {"GetString word", Of(c.GetString("word")), {"two words", ""}},
      // Booleans.
      {"GetString flag", Of(c.GetString("flag")), {"false", ""}},
      {"GetInt flag", Of(c.GetInt("flag")), {"0", InvalidType("flag", "int", "bool")}},
      {"GetFloat flag", Of(c.GetFloat("flag")), {"0.0", InvalidType("flag", "float", "bool")}},
      // Lists.
      {"GetStringSlice mixed", Of(c.GetStringSlice("mixed")), {"[1,2,true]", ""}},
      {"GetIntSlice mixed",
       Of(c.GetIntSlice("mixed")),
       {"[]", InvalidType("mixed", "[]int", "[]interface {}")}},
      {"GetIntSlice nums",
       Of(c.GetIntSlice("nums")),
       {"[]", InvalidType("nums", "[]int", "[]interface {}")}},
      {"GetFloatSlice nums", Of(c.GetFloatSlice("nums")), {"[1.0,2.5,-1000.0]", ""}},
      {"GetFloatSlice mixed",
       Of(c.GetFloatSlice("mixed")),
       {"[]", InvalidType("mixed", "[]float64", "[]interface {}")}},
      {"GetStringSlice texts", Of(c.GetStringSlice("texts")), {"[a,,1.5]", ""}},
      {"GetIntSlice ints",
       Of(c.GetIntSlice("ints")),
       {"[]", InvalidType("ints", "[]int", "[]interface {}")}},
      {"GetSlice mixed", Of(c.GetSlice("mixed")), {"[1.0,\"2\",true]", ""}},
      {"GetStringSlice word",
       Of(c.GetStringSlice("word")),
       {"[]", InvalidType("word", "[]string", "string")}},
      {"GetSlice obj",
       Of(c.GetSlice("obj")),
       {"[]", InvalidType("obj", "[]interface{}", "map[string]interface {}")}},
      // Objects.
      {"GetStringMap obj", Of(c.GetStringMap("obj")), {"{a:1.0,b:null,c:\"x\"}", ""}},
      {"GetStringMapString obj", Of(c.GetStringMapString("obj")), {"{a:1,b:,c:x}", ""}},
      {"GetStringMapString deep",
       Of(c.GetStringMapString("deep")),
       {"{}", InvalidType("deep", "map[string]string", "map[string]interface {}")}},
      {"GetStringMap mixed",
       Of(c.GetStringMap("mixed")),
       {"{}", InvalidType("mixed", "map[string]interface{}", "[]interface {}")}},
      {"GetString obj",
       Of(c.GetString("obj")),
       {"", InvalidType("obj", "string", "map[string]interface {}")}},
      // Defaults: failures give them too.
      {"GetIntWithDefault word",
       Of(c.GetIntWithDefault("word", 7)),
       {"7", InvalidType("word", "int", "string")}},
      {"GetBoolWithDefault yes",
       Of(c.GetBoolWithDefault("yes", true)),
       {"true", InvalidType("yes", "bool", "string")}},
      {"GetFloatWithDefault flag",
       Of(c.GetFloatWithDefault("flag", 1.5)),
       {"1.5", InvalidType("flag", "float", "bool")}},
      {"GetStringWithDefault obj",
       Of(c.GetStringWithDefault("obj", "d")),
       {"d", InvalidType("obj", "string", "map[string]interface {}")}},
  };
  // EXPECT, not ASSERT, so one wrong row does not hide those after it.
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.call;
}

TEST(PluginConfigGetters, AbsentAndNullKeysGiveDefaultsWithoutError) {
  Fixture f(kFile);
  FilePluginConfig& c = *f.store;
  for (const std::string key : {"missing", "nil"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(c.Exists(key));
    EXPECT_FALSE(c.Get(key));
    EXPECT_EQ(c.GetWithDefault(key, "dflt"), ConfigValue("dflt"));
    EXPECT_EQ(Of(c.GetBool(key)), (Got{"false", ""}));
    EXPECT_EQ(Of(c.GetInt(key)), (Got{"0", ""}));
    EXPECT_EQ(Of(c.GetFloat(key)), (Got{"0.0", ""}));
    EXPECT_EQ(Of(c.GetString(key)), (Got{"", ""}));
    EXPECT_EQ(Of(c.GetBoolWithDefault(key, true)), (Got{"true", ""}));
    EXPECT_EQ(Of(c.GetIntWithDefault(key, 5)), (Got{"5", ""}));
    EXPECT_EQ(Of(c.GetFloatWithDefault(key, 0.5)), (Got{"0.5", ""}));
    EXPECT_EQ(Of(c.GetStringWithDefault(key, "d")), (Got{"d", ""}));
    EXPECT_EQ(Of(c.GetSlice(key)), (Got{"[]", ""}));
    EXPECT_EQ(Of(c.GetStringSlice(key)), (Got{"[]", ""}));
    EXPECT_EQ(Of(c.GetIntSlice(key)), (Got{"[]", ""}));
    EXPECT_EQ(Of(c.GetFloatSlice(key)), (Got{"[]", ""}));
    EXPECT_EQ(Of(c.GetStringMap(key)), (Got{"{}", ""}));
    EXPECT_EQ(Of(c.GetStringMapString(key)), (Got{"{}", ""}));
  }
  // The value is false, yet the key exists: only null or absence counts as missing.
  EXPECT_TRUE(c.Exists("flag"));
  // Both rounds of getters shared a single load, and reading saved nothing.
  EXPECT_EQ(f.persistor->Loads, 1);
  EXPECT_EQ(f.persistor->Saves, 0);
}

TEST(PluginConfigGetters, InvalidTypeErrorCarriesKeyTypeAndValue) {
  Fixture f(kFile);
  auto r = f.store->GetBool("n");
  const auto* detail = r.Err.As<PluginConfigInvalidTypeError>();
  // The lines below dereference the pointer, so a missing detail has to stop the test here.
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Key, "n");
  EXPECT_EQ(detail->ExpectedType, "bool");
  EXPECT_EQ(detail->Value, ConfigValue(3.0));
  EXPECT_EQ(detail->Error(), r.Err.Message());
}

TEST(PluginConfigWrites, SetKeepsTheCallersKindAndSavesEverything) {
  Fixture f(R"({"n": 3, "nil": null})");
  FilePluginConfig& c = *f.store;
  ASSERT_FALSE(c.Set("i", int64_t{5}));
  // The conversion to float happens at load only: a value given to Set stays an integer, and its
  // kind is then reported as int64, while n from the file is a float.
  EXPECT_TRUE(c.Get("i")->is_number_integer());
  EXPECT_TRUE(c.Get("n")->is_number_float());
  EXPECT_EQ(Of(c.GetString("i")), (Got{"5", ""}));
  EXPECT_EQ(Of(c.GetBool("i")), (Got{"false", InvalidType("i", "bool", "int64")}));
  ASSERT_FALSE(c.Set("s", "a<b>&c"));
  ASSERT_FALSE(c.Erase("n"));
  EXPECT_EQ(*f.persistor->Content,
            "{\n  \"i\": 5,\n  \"nil\": null,\n  \"s\": \"a\\u003cb\\u003e\\u0026c\"\n}");
  // Two Set calls and one Erase, one save each.
  EXPECT_EQ(f.persistor->Saves, 3);
}

TEST(PluginConfigWrites, ErasingAnAbsentKeyStillSaves) {
  Fixture f(R"({"a": 1})");
  ASSERT_FALSE(f.store->Erase("absent"));
  EXPECT_EQ(f.persistor->Saves, 1);
  // The changed layout proves that the file was rewritten although no value changed.
  EXPECT_EQ(*f.persistor->Content, "{\n  \"a\": 1\n}");
}

TEST(PluginConfigWrites, FailedSaveIsTranslatedAndKeepsTheChange) {
  Fixture f(R"({})");
  f.persistor->SaveError = common::Error("open /p/config.json: no space left on device");
  i18n::Init();
  auto err = f.store->Set("k", "v");
  EXPECT_EQ(err.Message(),
            "Unable to save plugin config: open /p/config.json: no space left on device");
  // The change is not rolled back when the save fails.
  EXPECT_EQ(f.store->Get("k"), ConfigValue("v"));

  // Only the leading sentence is translated; the cause after the colon stays as the persistor gave
  // it.
  i18n::SetT(i18n::Tfunc({"de_DE"}));
  EXPECT_EQ(f.store->Erase("k").Message(),
            "Die Plug-in-Konfiguration kann nicht gespeichert werden: open /p/config.json: no "
            "space left on device");
  // The translator is shared by the whole process, so the German one must not remain for later
  // tests.
  i18n::Init();
  EXPECT_FALSE(f.store->Exists("k"));
}

TEST(PluginConfigWrites, NumberThatCannotBeWrittenFailsTheSave) {
  Fixture f(R"({"a": 1})");
  auto err = f.store->Set("x", std::numeric_limits<double>::infinity());
  EXPECT_EQ(err.Message(), "Unable to save plugin config: json: unsupported value: +Inf");
  // JSON has no infinity, so encoding fails and the file keeps its old text, unindented as before.
  EXPECT_EQ(*f.persistor->Content, "{\"a\": 1}");
}

TEST(PluginConfigLoad, HappensOnceForConcurrentFirstReaders) {
  Fixture f(R"({"a": 1})");
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) readers.emplace_back([&] { EXPECT_TRUE(f.store->Exists("a")); });
  // Joining first makes the counter safe to read and keeps f alive while the threads use it.
  for (auto& t : readers) t.join();
  EXPECT_EQ(f.persistor->Loads, 1);
}

TEST(PluginConfigLoad, FailureEndsTheProcessWithStatus2) {
  Fixture f(R"({"a": 1})");
  f.persistor->LoadError =
      common::Error("open /p/config.json: permission denied", common::ErrorKind::kPermissionDenied);
  // The statement runs in a child process, so its exit does not end the test run. The anchors
  // require the message to be all that is written to stderr.
  EXPECT_EXIT(f.store->Get("a"), ::testing::ExitedWithCode(2),
              "^open /p/config.json: permission denied\n$");
}

// The same store over a real file.
class PluginConfigFile : public ::testing::Test {
 protected:
  std::string Read() const { return common::testing::ReadFile(path_); }
  void Write(const std::string& bytes) const { common::testing::WriteFile(path_, bytes); }

  // Members are initialized in declaration order: root_ needs dir_, and path_ needs root_, so the
  // order must stay.
  common::testing::TempDir dir_;
  const std::string root_ = dir_.Path();
  const std::string path_ = root_ + "/plugins/p/config.json";
};

TEST_F(PluginConfigFile, NoFileCreatesTheDirectoryAndAnEmptyObject) {
  auto c = LoadPluginConfigFromPath(path_);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "nothing is read before the first access";
  // This first read performs the load, which creates the directory and writes the empty object.
  EXPECT_FALSE(c->Get("anything"));
  EXPECT_FALSE(c->Exists("anything"));
  EXPECT_EQ(Read(), "{}");
  struct stat st;
  ASSERT_EQ(stat((root_ + "/plugins/p").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: access for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PluginConfigFile, UndecodableFileIsReplacedByTheEmptyData) {
  // The first text is cut off; the other two are valid JSON but not objects.
  for (const std::string broken : {"{\"a\": ", "[1, 2]", "\"text\""}) {
    Write(broken);
    // Each round needs a new store, because one that has loaded does not read the file again.
    auto c = LoadPluginConfigFromPath(path_);
    EXPECT_FALSE(c->Exists("a")) << broken;
    EXPECT_EQ(Read(), "{}") << broken;
  }
}

// A lone surrogate reads as U+FFFD; a number beyond the float range and
// "-0" are written back as they were.
TEST_F(PluginConfigFile, ValuesTheHostAcceptsDoNotMakeTheFileUndecodable) {
  Write(R"({"s": "a\ud800b", "big": 1e400, "list": [-2E+999, -0], "z": -0})");
  auto c = LoadPluginConfigFromPath(path_);
  EXPECT_EQ(c->GetString("s").Value, "a\uFFFDb");
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(c->GetFloat("z").Value));
  EXPECT_TRUE(c->GetFloat("big").Err);
  // A write is needed to make the store save the values it loaded.
  ASSERT_FALSE(c->Set("m", 1));
  EXPECT_EQ(Read(),
            "{\n"
            "  \"big\": 1e400,\n"
            "  \"list\": [\n"
            "    -2E+999,\n"
            "    -0\n"
            "  ],\n"
            "  \"m\": 1,\n"
            "  \"s\": \"a\uFFFDb\",\n"
            "  \"z\": -0\n"
            "}");
}

TEST_F(PluginConfigFile, SavesTheWholeMapSortedWithTwoSpaceIndent) {
  // Keys are out of order at each level. "A" sorts before "b" by byte value, and 1e20 comes back
  // as a 1 with twenty zeros.
  Write(R"({"z": {"y": [1, {"b": true, "a": null}], "x": 0.5}, "b": null, "A": 1e20})");
  auto c = LoadPluginConfigFromPath(path_);
  ASSERT_FALSE(c->Set("m", "<tag> & more"));
  EXPECT_EQ(Read(),
            "{\n"
            "  \"A\": 100000000000000000000,\n"
            "  \"b\": null,\n"
            "  \"m\": \"\\u003ctag\\u003e \\u0026 more\",\n"
            "  \"z\": {\n"
            "    \"x\": 0.5,\n"
            "    \"y\": [\n"
            "      1,\n"
            "      {\n"
            "        \"a\": null,\n"
            "        \"b\": true\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
  // The file stays the store's truth only until the next save: another
  // process's change after the first load is overwritten.
  Write(R"({"other": 1})");
  // Nothing is removed, but the save writes the map from memory, which brings "m" back and drops
  // "other".
  ASSERT_FALSE(c->Erase("absent"));
  EXPECT_EQ(Read().find("other"), std::string::npos);
  EXPECT_NE(Read().find("\"m\""), std::string::npos);
}

}  // namespace
}  // namespace plugin
