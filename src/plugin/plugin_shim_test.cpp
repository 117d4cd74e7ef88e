#include "plugin/plugin_shim.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    failed_word = i18n::T("FAILED");
  }

  int runs = 0;
  std::vector<std::string> args;
  std::string directory;
  std::string failed_word;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each case gets its own host configuration directory.
class PluginStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/plugin_shim_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("NIMBRA_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("NIMBRA_HOME");
    i18n::Init();
    std::filesystem::remove_all(home_);
  }
  std::string ConfigDir() const { return home_ + "/.nimbra"; }

  // Runs StartWithArgs with standard output going to a file; returns what it wrote.
  std::string CaptureStdout(const std::vector<std::string>& args) {
    const std::string path = home_ + "/stdout";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    StartWithArgs(plugin_, args);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fd);
    return ReadFile(path);
  }

  std::string home_;
  RecordingPlugin plugin_;
};

TEST_F(PluginStartTest, MetadataRequestWritesTheDocumentAndReadsNothing) {
  const std::string out = CaptureStdout({"SendMetadata"});
  EXPECT_EQ(out, MarshalMetadata(FillMetadata(plugin_.GetMetadata())));
  EXPECT_NE(out.find(R"("SDKVersion":{"Major":0,"Minor":1,"Build":1}})"), std::string::npos);
  EXPECT_EQ(plugin_.runs, 0);
  EXPECT_FALSE(std::filesystem::exists(ConfigDir()));
}

TEST_F(PluginStartTest, CommandRunsWithTheContextAndTheUnchangedArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"SendMetadata", "x"}, {"sendmetadata"}, {"user-list", "mydb"}}) {
    const std::string out = CaptureStdout(args);
    EXPECT_EQ(out, "");
    EXPECT_EQ(plugin_.args, args);
  }
  EXPECT_EQ(plugin_.runs, 4);
  EXPECT_EQ(plugin_.directory, ConfigDir() + "/plugins/rec-plugin");
  // Reading the locale created the core file; the plug-in's directory is left alone.
  EXPECT_TRUE(std::filesystem::exists(ConfigDir() + "/config.json"));
  EXPECT_FALSE(std::filesystem::exists(plugin_.directory));
}

TEST_F(PluginStartTest, TheConfiguredLocaleTranslatesBeforeTheRun) {
  std::filesystem::create_directories(ConfigDir());
  std::ofstream(ConfigDir() + "/config.json") << R"({"Locale": "de_DE"})";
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

}  // namespace
}  // namespace plugin
