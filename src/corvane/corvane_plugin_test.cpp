/*
 * Checks the plug-in's metadata, the joining of arguments and a whole RunWith call. The run tests
 * share a fixture that replaces the host's configuration, the output streams, the UI and the
 * bridge, so no script is started. Its bridge records what had been handed over and printed at the
 * moment it was called, which lets the tests check order as well as the final text.
 */
#include "corvane/corvane_plugin.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "config/memory_persistor.hpp"
#include "config/repository.hpp"
#include "plugin/plugin_context.hpp"
#include "terminal/color_state_test_support.hpp"

namespace corvane {
namespace {

TEST(CorvaneMetadataTest, DeclaresTheThirteenCommands) {
  const plugin::PluginMetadata m = CorvanePlugin().GetMetadata();
  EXPECT_EQ(m.Name, "corvane-cli");
  EXPECT_EQ(m.Version.String(), "0.10.18");
  EXPECT_EQ(m.MinCliVersion.String(), "0.0.0");
  EXPECT_EQ(m.SDKVersion.String(), "0.0.0");
  ASSERT_TRUE(m.Namespaces);
  ASSERT_EQ(m.Namespaces->size(), 1u);
  EXPECT_EQ((*m.Namespaces)[0].Name, "corvane");
  EXPECT_EQ((*m.Namespaces)[0].Description,
            "Manage Kestrix Sealguard Corvane with Kestrix Cloud CLI.");

  const std::vector<std::string> names = {
      "cluster-show",    "instance-start", "instance-stop",  "instance-restart", "log-list",
      "log-get",         "user-create",    "user-show",      "user-list",        "user-delete",
      "database-create", "database-list",  "database-delete"};
  ASSERT_TRUE(m.Commands);
  ASSERT_EQ(m.Commands->size(), names.size());
  // The expected names are in table order, so the index also selects the wording rules below.
  // Searching backwards from position 0 can match only at the start, which makes a result of 0 a
  // prefix test; indexes 10 to 12 are the database commands.
  for (size_t i = 0; i < names.size(); ++i) {
    const plugin::Command& c = (*m.Commands)[i];
    EXPECT_EQ(c.Name, names[i]);
    EXPECT_EQ(c.Namespace, "corvane");
    EXPECT_EQ(c.Alias, "");
    EXPECT_FALSE(c.Flags) << c.Name;
    EXPECT_FALSE(c.Hidden);
    // The last three usages name the host by its short name.
    EXPECT_EQ(c.Usage.rfind(i < 10 ? "nimbra corvane " : "nb corvane ", 0), 0u) << c.Usage;
    // Only the first four descriptions end with a full stop.
    EXPECT_EQ(c.Description.back() == '.', i < 4) << c.Description;
  }
  EXPECT_EQ((*m.Commands)[0].Usage, "nimbra corvane cluster <resource_name>");
  EXPECT_EQ((*m.Commands)[6].Usage,
            "nimbra corvane user-create <resource_name>  <auth_db.user_name> <password> "
            "<db_list>");
  EXPECT_EQ((*m.Commands)[4].Description,
            "List the names log files for the database in an instance");
}

TEST(CorvaneJoinArgsTest, JoinsWithCommasOnly) {
  EXPECT_EQ(JoinArgs({}), "");
  EXPECT_EQ(JoinArgs({"user-list"}), "user-list");
  EXPECT_EQ(JoinArgs({"user-list", "mydb"}), "user-list,mydb");
  // A comma inside an argument is neither escaped nor rejected here, and an empty argument leaves
  // two commas side by side; refusing commas is left to RunWith.
  EXPECT_EQ(JoinArgs({"a,b", "", "c"}), "a,b,,c");
}

// A run against a context over in-memory host files, a captured UI and a
// bridge that records what it was handed.
class CorvaneRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto nb = std::make_shared<config::MemoryPersistor>();
    nb->Content = R"({"IAMToken": "Bearer abc.def", "Account": {"GUID": "acc-1"},
                      "ResourceGroup": {"GUID": "rg-1"}})";
    auto cf = std::make_shared<config::MemoryPersistor>();
    context_ = plugin::CreatePluginContext(
        "/plugins/corvane-cli",
        config::NewCoreConfigFromPersistor(cf, nb, [](const common::Error&) {}));
    // The stream allocates and grows the buffer itself; the pointer and length are up to date only
    // after a flush or close.
    out_ = open_memstream(&out_buf_, &out_len_);
    err_ = open_memstream(&err_buf_, &err_len_);
  }
  void TearDown() override {
    // Closing comes first because it may still write to the buffer and update its pointer; the
    // buffer then belongs to the caller and is released with free.
    std::fclose(out_);
    std::fclose(err_);
    std::free(out_buf_);
    std::free(err_buf_);
  }

  // Runs with a bridge that answers `result`; returns the UI's output.
  std::string Run(const std::vector<std::string>& args, BridgeResult result) {
    terminal::StdUI ui(std::make_shared<common::StringReader>(""), ui_out_);
    BridgeFunc bridge = [&](const BridgeCall& call) {
      // Stored as strings, since the call's pointers refer to locals of RunWith that are gone when
      // the test looks at them.
      seen_ = {call.PluginDir, call.IAMToken, call.AccountID, call.ResourceGroup, call.JoinedArgs};
      // Readable without a flush here because RunWith flushes its output before it calls the
      // bridge.
      out_at_call_ = std::string(out_buf_, out_len_);
      ui_at_call_ = ui_out_->Text();
      return result;
    };
    RunWith(*context_, args, RunEnv{ui, out_, err_, bridge, {}});
    // Brings both buffers up to date for Out() and Err().
    std::fflush(out_);
    std::fflush(err_);
    return ui_out_->Text();
  }

  std::string Out() const { return std::string(out_buf_, out_len_); }
  std::string Err() const { return std::string(err_buf_, err_len_); }

  terminal::ColorState colors_{false};
  std::unique_ptr<plugin::HostPluginContext> context_;
  std::shared_ptr<common::StringWriter> ui_out_ = std::make_shared<common::StringWriter>();
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  char* out_buf_ = nullptr;
  size_t out_len_ = 0;
  char* err_buf_ = nullptr;
  size_t err_len_ = 0;
  std::vector<std::string> seen_;
  std::string out_at_call_;
  std::string ui_at_call_;
};

// The empty UI text at the time of the call shows that OK is reported only after the bridge has
// returned.
TEST_F(CorvaneRunTest, HandsTheFiveValuesToTheBridgeAfterTheBanner) {
  Run({"user-list", "mydb"}, kScriptsDone);
  EXPECT_EQ(seen_, (std::vector<std::string>{"/plugins/corvane-cli", "Bearer abc.def", "acc-1",
                                             "rg-1", "user-list,mydb"}));
  EXPECT_EQ(out_at_call_, "Nimbra CLI Corvane tool\n");
  EXPECT_EQ(ui_at_call_, "");
  EXPECT_EQ(Out(), "Nimbra CLI Corvane tool\n");
}

// Fewer than two words counts as a command line the scripts answer without a login, yet the bridge
// is still called.
TEST_F(CorvaneRunTest, NoArgumentsGiveAnEmptyJoinedText) {
  Run({}, kScriptsDone);
  ASSERT_EQ(seen_.size(), 5u);
  EXPECT_EQ(seen_[4], "");
}

// Codes 4 and -1 match no case in RunWith's switch, so neither OK nor FAILED appears.
TEST_F(CorvaneRunTest, ReportsEachResultCode) {
  const struct {
    int code;
    const char* ui;
  } cases[] = {
      {0, "OK\n"},
      {1,
       "FAILED\nFailed to run Python commands, re-install the Corvane plugin might solve this "
       "problem.\n\n"},
      {2, "FAILED\n\b\n\n"},
      {3, "FAILED\nPython run exception, panic.\n\n"},
      {4, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    // A fresh writer for each case keeps the text of earlier runs out of the comparison.
    ui_out_ = std::make_shared<common::StringWriter>();
    EXPECT_EQ(Run({"cluster-show", "x"}, static_cast<BridgeResult>(c.code)), c.ui) << c.code;
  }
  // The error stream is shared by all the runs above, so this covers every result code at once.
  EXPECT_EQ(Err(), "");
}

TEST_F(CorvaneRunTest, ArgumentWithACommaIsRefusedBeforeTheBridge) {
  // Joined with "," it would reach the scripts as two arguments: a password
  // cut in two, its tail granted as a database.
  const std::vector<std::vector<std::string>> cases = {
      {"user-create", "r", "a.b", "Secret12,Tail"},
      {"user-list", ","},
      {",user-list", "r"},
  };
  for (const auto& args : cases) {
    ui_out_ = std::make_shared<common::StringWriter>();
    // Emptied before each run, so a non-empty list afterwards can only come from a bridge call.
    seen_.clear();
    EXPECT_EQ(Run(args, kScriptsDone), "FAILED\n\b\n\n");
    EXPECT_TRUE(seen_.empty()) << "the bridge was called";
  }
  const std::string line =
      "An argument contains \",\", which the Corvane commands cannot take; nothing was sent.\n";
  // One line for each of the three refused runs, collected in the same stream.
  EXPECT_EQ(Err(), line + line + line);
  // The refusal must not repeat the argument, which may be a password.
  EXPECT_EQ(Err().find("Secret12"), std::string::npos);
}

}  // namespace
}  // namespace corvane
