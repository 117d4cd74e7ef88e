// The run of the carried scripts as the program starts it, the carried files,
// and the interpreter's isolation from the machine.
#include "corvane/bridge/carried_scripts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"
#include "corvane/bridge/bridge_run.hpp"
#include "corvane/bridge/py_binary.hpp"
#include "corvane/bridge/testing/bridge_test_support.hpp"
#include "corvane/bridge/testing/child_process.hpp"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using common::testing::ReadFile;
using common::testing::TempDir;
using common::testing::WriteFile;

// The carried scripts, run as the program runs them.
BridgeResult RunCarried(const char* plugin_dir, const char* iam_token, const char* joined_args) {
  BridgeCall call;
  call.PluginDir = plugin_dir;
  call.IAMToken = iam_token;
  call.AccountID = "a";
  call.ResourceGroup = "g";
  call.JoinedArgs = joined_args;
  call.Trace = "";
  return RunCarriedScripts(call);
}

TEST(CarriedScripts, APluginDirectoryThatCannotHoldTheBundleStopsTheRun) {
  const ChildResult r = RunInChild(
      [] { return kReturned + RunCarried("/nonexistent-corvane-plugin-dir", "", "cluster-show"); });
  EXPECT_EQ(r.Status, kReturned + 2);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "Can not open file for writing: /nonexistent-corvane-plugin-dir/cert.pem\n");
}

TEST(CarriedScripts, RunWithoutAnyFileBesideTheProgram) {
  TempDir dir;
  const ChildResult r = RunInChild(
      [&] { return kReturned + RunCarried(dir.Path().c_str(), "Bearer t", "cluster-show"); });
  ASSERT_TRUE(r.Exited) << r.Err;
  EXPECT_EQ(r.Status, kReturned + 2) << r.Err;
  EXPECT_EQ(r.Err, "Too few argument\n");
  EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / "cert.pem"));
}

TEST(BridgeCertificate, CarriedBundleWrittenByteForByte) {
  TempDir dir;
  const fs::path cert = fs::path(dir.Path()) / "cert.pem";
  WriteFile(cert, std::string(5000, 'x'));  // a longer old file is replaced whole
  const ChildResult r = RunInChild([&] {
    // Too few arguments: the carried scripts stop before any request.
    return kReturned + RunCarried(dir.Path().c_str(), "", "cluster-show");
  });
  EXPECT_TRUE(r.Exited) << r.Err;
  const std::string written = ReadFile(cert);
  EXPECT_EQ(written.size(), 3034u);
  EXPECT_EQ(written, ReadFile(CORVANE_CERT_PEM));
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename(), "cert.pem") << "left behind: " << entry.path();
  }
}

TEST(BridgeCertificate, WriteFailureStopsTheRun) {
  TempDir dir;
  fs::create_directory(fs::path(dir.Path()) / "cert.pem");  // cannot be replaced by a file
  const PyFile cert{"CERT\r\n", 6, "cert.pem", ""};
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  call.Files.WriteBack = {&cert, 1};
  const ChildResult r = RunInChild([&] { return RunScripts(call, {}, "print('main ran')\n"); });
  EXPECT_EQ(r.Status, kReturned + 2);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "Fail to write file cert.pem back.\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A plug-in directory that may not be written works while it holds the
// right bundle: a file with the same bytes is left as it is.
TEST(BridgeCertificate, ABundleWithTheSameBytesIsNotRewritten) {
  TempDir dir;
  const fs::path cert = fs::path(dir.Path()) / "cert.pem";
  const PyFile row{"CERT\r\n", 6, "cert.pem", ""};
  WriteFile(cert, "CERT\r\n");
  struct stat before;
  ASSERT_EQ(stat(cert.c_str(), &before), 0);
  fs::permissions(dir.Path(), fs::perms(0555));
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  call.Files.WriteBack = {&row, 1};
  const ChildResult r = RunInChild([&] {
    // File modes bind root only once it is another user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 98;
    return RunScripts(call, {}, "print('main ran')\n");
  });
  fs::permissions(dir.Path(), fs::perms(0700));
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(r.Out, "main ran\n");
  struct stat after;
  ASSERT_EQ(stat(cert.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(cert), "CERT\r\n");

  // A bundle that differs in one byte is replaced.
  WriteFile(cert, "CERT\r\r");
  const ChildResult again = RunInChild([&] { return RunScripts(call, {}, "print('main ran')\n"); });
  EXPECT_EQ(again.Status, kReturned) << again.Err;
  EXPECT_EQ(ReadFile(cert), "CERT\r\n");
}

// The temporary file has a random name and is created exclusively: a link
// planted under a name that could be guessed redirects nothing.
TEST(BridgeCertificate, APlantedLinkRedirectsNothing) {
  TempDir dir;
  const fs::path victim = fs::path(dir.Path()) / "victim";
  WriteFile(victim, "keep me");
  const PyFile row{"CERT\r\n", 6, "cert.pem", ""};
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  call.Files.WriteBack = {&row, 1};
  const ChildResult r = RunInChild([&] {
    const std::string guessed = (fs::path(dir.Path()) / "cert.pem").string();
    for (const std::string& name :
         {guessed + ".tmp" + std::to_string(getpid()), guessed + ".tmp"}) {
      if (symlink(victim.c_str(), name.c_str()) != 0) return 98;
    }
    return RunScripts(call, {}, "print('main ran')\n");
  });
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(fs::path(dir.Path()) / "cert.pem"));
  EXPECT_EQ(ReadFile(fs::path(dir.Path()) / "cert.pem"), "CERT\r\n");
}

// The stand-ins of lazy_modules work on frozen code: what requests loads but
// no command uses stays unrun until its first use, which gives the real module.
TEST(CarriedInterpreter, DeferredModulesRunAtTheirFirstUse) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  call.Files = CarriedFiles();
  std::vector<PyFile> lazy;
  for (const PyFile& row : call.Files.InMemory) {
    if (std::string(row.ModuleName) == "lazy_modules") lazy.push_back(row);
  }
  ASSERT_EQ(lazy.size(), 1u);
  call.Files.InMemory = lazy;
  call.Files.WriteBack = {};
  const PyFile main{
      "import sys, lazy_modules, requests\n"
      "def deferred(n): return type(sys.modules[n]).__name__ == '_Deferred'\n"
      "print([n for n in lazy_modules.DEFERRED if n in sys.modules and not deferred(n)])\n"
      "print(sys.modules['charset_normalizer'].__version__.count('.'))\n"
      "import charset_normalizer.md\n"
      "print(deferred('charset_normalizer'))\n"
      "from charset_normalizer import from_bytes\n"
      "print(deferred('charset_normalizer'))\n"
      "print(from_bytes(b'plain text').best().encoding)\n"
      "p = requests.models.PreparedRequest()\n"
      "p.prepare_url('https://b\\u00fccher.example/x', None)\n"
      "print(p.url)\n",
      0, "tarnix.py", ""};
  const PyFile rows[] = {{main.Content, static_cast<int32_t>(std::strlen(main.Content)),
                          main.FileName, main.ModuleName}};
  call.Files.EntryPoint = rows;
  const ChildResult r = RunInChild([&] { return kReturned + RunBridge(call); });
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(r.Out, "[]\n2\nTrue\nFalse\nascii\nhttps://xn--bcher-kva.example/x\n");
  EXPECT_EQ(r.Err, "");
}

// Nothing of a Python on the machine reaches the carried interpreter: not
// its variables, not a python3 first on PATH, not a sitecustomize or another
// requests where that Python would look for them.
TEST(CarriedInterpreter, NothingOfTheMachinesPythonIsUsed) {
  TempDir dir;
  const fs::path root = dir.Path();
  const fs::path other = root / "other";
  WriteFile(other / "bin/python3", "#!/bin/sh\n");
  fs::permissions(other / "bin/python3", fs::perms::owner_all);
  const fs::path planted = root / "planted";
  const std::string hijack = "import sys; sys.stdout.write('HIJACKED\\n')\n";
  for (const fs::path& lib :
       {other / "lib/python3.11", planted, root / "home/.local/lib/python3.11/site-packages"}) {
    for (const char* name : {"os.py", "sitecustomize.py", "usercustomize.py", "requests.py",
                             "json/__init__.py", "encodings/__init__.py"}) {
      WriteFile(lib / name, hijack);
    }
  }
  WriteFile(root / "startup.py", hijack);
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  const ChildResult r = RunInChild([&] {
    setenv("PATH", ((other / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("PYTHONPATH", planted.c_str(), 1);
    setenv("PYTHONHOME", other.c_str(), 1);
    setenv("PYTHONSTARTUP", (root / "startup.py").c_str(), 1);
    setenv("PYTHONINSPECT", "1", 1);
    setenv("PYTHONUSERBASE", (root / "home/.local").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    if (chdir(planted.c_str()) != 0) return 98;
    return RunScripts(call, {},
                      "import sys, json, requests\n"
                      "print(sys.argv, sys.path)\n"
                      "print(requests.__spec__.origin, json.__spec__.origin)\n"
                      "print(sorted(m for m in sys.modules if 'custom' in m))\n");
  });
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(r.Out, "[''] []\nfrozen frozen\n[]\n");
}

}  // namespace
}  // namespace corvane::testing
