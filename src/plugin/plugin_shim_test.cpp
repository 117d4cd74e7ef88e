/*
 * Checks how a plug-in process treats its arguments: the metadata word gets a JSON document on
 * standard output, and other arguments reach Run together with a context. The fixture points
 * NIMBRA_HOME at a temporary directory, so the configuration is looked up and created there, and a
 * recording plug-in keeps what Run received. Start-ups that must fail end the process, so they run
 * in a child process, and the parent judges the exit status and the error text.
 */
#include "plugin/plugin_shim.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/testing/captured_output.hpp"
#include "common/testing/files.hpp"
#include "common/testing/scoped_env.hpp"
#include "common/testing/temp_dir.hpp"
#include "i18n/i18n.hpp"

namespace plugin {
namespace {

TEST(PluginShimTest, OnlyTheExactSingleWordIsAMetadataRequest) {
  const struct {
    std::vector<std::string> args;
    bool metadata;
  } cases[] = {
      {{"SendMetadata"}, true},
      {{}, false},
      {{"SendMetadata", "x"}, false},
      {{"sendmetadata"}, false},
      {{"SENDMETADATA"}, false},
      {{"SendMetadata "}, false},
      {{"user-list", "SendMetadata"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsMetadataRequest(c.args), c.metadata) << ::testing::PrintToString(c.args);
  }
}

TEST(PluginShimTest, FillMetadataSetsTheFrameworkVersion) {
  PluginMetadata m;
  m.Name = "p";
  // Differs from the framework's own version, so the check below shows that a value set by the
  // plug-in is overwritten.
  m.SDKVersion = {9, 9, 9};
  const PluginMetadata filled = FillMetadata(m);
  EXPECT_EQ(filled.SDKVersion.String(), "0.1.1");
  EXPECT_EQ(filled.Name, "p");
}

// A plug-in that records how it was run.
class RecordingPlugin : public Plugin {
 public:
  PluginMetadata GetMetadata() override {
    PluginMetadata m;
    m.Name = "rec-plugin";
    m.Version = {1, 2, 3};
    m.SDKVersion = {7, 7, 7};
    return m;
  }
  void Run(PluginContext& context, const std::vector<std::string>& args) override {
    runs++;
    this->args = args;
    directory = context.PluginDirectory();
    // Translated during the run, so the recorded word tells which locale was active by then.
    failed_word = i18n::T("FAILED");
  }

  int runs = 0;
  std::vector<std::string> args;
  std::string directory;
  std::string failed_word;
};

// Each case gets its own host configuration directory.
class PluginStartTest : public ::testing::Test {
 protected:
  // StartWithArgs replaces the process-wide translation function; without this reset the German
  // locale of one test would carry over into the next.
  void TearDown() override { i18n::Init(); }
  std::string ConfigDir() const { return dir_.Path() + "/.nimbra"; }

  // Runs StartWithArgs; returns what it wrote to standard output.
  std::string CaptureStdout(const std::vector<std::string>& args) {
    common::testing::CapturedOutput out(STDOUT_FILENO);
    StartWithArgs(plugin_, args);
    return out.Text();
  }

  // Has to stay above home_, which takes its value from dir_.Path() and is initialised after it.
  common::testing::TempDir dir_;
  common::testing::ScopedEnv home_{"NIMBRA_HOME", dir_.Path()};
  RecordingPlugin plugin_;
};

TEST_F(PluginStartTest, MetadataRequestWritesTheDocumentAndReadsNothing) {
  const std::string out = CaptureStdout({"SendMetadata"});
  EXPECT_EQ(out, MarshalMetadata(FillMetadata(plugin_.GetMetadata())));
  // The framework's 0.1.1 appears in place of the recorder's 7.7.7; the second closing brace ends
  // the whole document.
  EXPECT_NE(out.find(R"("SDKVersion":{"Major":0,"Minor":1,"Build":1}})"), std::string::npos);
  EXPECT_EQ(plugin_.runs, 0);
  // The request is answered before any context is built, so not even the configuration directory
  // appears.
  EXPECT_FALSE(std::filesystem::exists(ConfigDir()));
}

TEST_F(PluginStartTest, CommandRunsWithTheContextAndTheUnchangedArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"SendMetadata", "x"}, {"sendmetadata"}, {"user-list", "mydb"}}) {
    const std::string out = CaptureStdout(args);
    EXPECT_EQ(out, "");
    EXPECT_EQ(plugin_.args, args);
  }
  // One plugin_ serves all four argument lists, so its counter adds up over the loop.
  EXPECT_EQ(plugin_.runs, 4);
  EXPECT_EQ(plugin_.directory, ConfigDir() + "/plugins/rec-plugin");
  // Reading the locale created the core file; the plug-in's directory is left alone.
  EXPECT_TRUE(std::filesystem::exists(ConfigDir() + "/config.json"));
  EXPECT_FALSE(std::filesystem::exists(plugin_.directory));
}

TEST_F(PluginStartTest, TheConfiguredLocaleTranslatesBeforeTheRun) {
  std::filesystem::create_directories(ConfigDir());
  // Must be in place before StartWithArgs, which reads the locale once, ahead of Run.
  common::testing::WriteFile(ConfigDir() + "/config.json", R"({"Locale": "de_DE"})");
  CaptureStdout({"user-list"});
  EXPECT_EQ(plugin_.failed_word, "FEHLGESCHLAGEN");
}

TEST_F(PluginStartTest, UnreadableConfigurationEndsWithStatusTwo) {
  // A directory where the core file belongs can be neither read nor repaired.
  std::filesystem::create_directories(ConfigDir() + "/config.json");
  EXPECT_EXIT(StartWithArgs(plugin_, {"user-list"}), ::testing::ExitedWithCode(2),
              "^configuration error: .+\n$");
  EXPECT_EQ(plugin_.runs, 0);
}

// A mistyped NIMBRA_HOME would otherwise get a whole tree made for it, by
// whoever runs the command (root, say).
TEST_F(PluginStartTest, HomeThatIsNotADirectoryIsAConfigurationError) {
  common::testing::WriteFile(dir_.Path() + "/file", "");
  for (const std::string& home : {dir_.Path() + "/missing", dir_.Path() + "/file"}) {
    // Covers the fixture's value for this round only.
    common::testing::ScopedEnv env("NIMBRA_HOME", home);
    EXPECT_EXIT(StartWithArgs(plugin_, {"user-list"}), ::testing::ExitedWithCode(2),
                "^configuration error: NIMBRA_HOME names " + home +
                    ", which is not an existing directory\n$");
    // Nothing is created, and a metadata request is still answered.
    EXPECT_EQ(CaptureStdout({"SendMetadata"}).rfind("{", 0), 0u);
  }
  // Files made by the child processes would outlast them, so this check covers the failed starts
  // too.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/missing"));
  EXPECT_EQ(plugin_.runs, 0);
}

}  // namespace
}  // namespace plugin
