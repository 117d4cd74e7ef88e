// Loading the bridge module the way the program does, the carried files, and
// the interpreter's isolation from the environment.
#include "corvane/bridge/bridge_loader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"
#include "corvane/bridge/bridge_test_support.hpp"
#include "corvane/bridge/child_process.hpp"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using common::testing::ReadFile;
using common::testing::TempDir;
using common::testing::WriteFile;

bool LibpythonMapped() {
  return ReadFile("/proc/self/maps").find("libpython") != std::string::npos;
}

TEST(BridgeLoader, LoadsModuleAndWithItLibpython) {
  const ChildResult r = RunInChild([] {
    if (LibpythonMapped()) return 10;  // the program side must not link it
    const auto entry = LoadBridge(CORVANE_BRIDGE_MODULE);
    if (entry.err) return 11;
    if (!LibpythonMapped()) return 12;
    return kReturned +
           entry.value("/nonexistent-corvane-plugin-dir", "", "", "", "cluster-show", "");
  });
  EXPECT_EQ(r.status, kReturned + 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can not open file for writing: /nonexistent-corvane-plugin-dir/cert.pem\n");
}

TEST(BridgeLoader, MissingModuleGivesLoaderReason) {
  const auto entry = LoadBridge("/nonexistent-dir/corvane_bridge.so");
  ASSERT_TRUE(entry.err);
  EXPECT_NE(entry.err.Message().find("/nonexistent-dir/corvane_bridge.so"), std::string::npos)
      << entry.err.Message();
  EXPECT_NE(entry.err.Message().find("No such file"), std::string::npos) << entry.err.Message();
}

TEST(BridgeLoader, ModuleWithoutEntryIsRefused) {
  const auto entry = LoadBridge("libc.so.6");
  ASSERT_TRUE(entry.err);
  EXPECT_NE(entry.err.Message().find("GetClientProperty"), std::string::npos)
      << entry.err.Message();
}

TEST(BridgeLoader, CarriedModuleRunsWithoutAFileBesideTheProgram) {
  // This test program does not sit beside the module: it loads the copy it carries.
  TempDir dir;
  const ChildResult r = RunInChild([&] {
    const auto result =
        RunCarriedScripts(dir.Path().c_str(), "Bearer t", "a", "g", "cluster-show", "");
    return result.err ? 1 : kReturned + result.value;
  });
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, kReturned + 2) << r.err;
  EXPECT_EQ(r.err, "Too few argument\n");
  EXPECT_TRUE(fs::exists(fs::path(dir.Path()) / "cert.pem"));
}

TEST(BridgeCertificate, CarriedBundleWrittenByteForByte) {
  TempDir dir;
  const fs::path cert = fs::path(dir.Path()) / "cert.pem";
  WriteFile(cert, std::string(5000, 'x'));  // a longer old file is replaced whole
  const ChildResult r = RunInChild([&] {
    const auto entry = LoadBridge(CORVANE_BRIDGE_MODULE);
    // Too few arguments: the carried scripts stop before any request.
    return entry.err ? 99
                     : kReturned + entry.value(dir.Path().c_str(), "", "", "", "cluster-show", "");
  });
  EXPECT_TRUE(r.exited) << r.err;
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
  call.plugin_dir = dir.Path().c_str();
  call.files.write_back = {&cert, 1};
  const ChildResult r = RunInChild([&] { return RunScripts(call, {}, "print('main ran')\n"); });
  EXPECT_EQ(r.status, kReturned + 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Fail to write file cert.pem back.\n");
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
  call.plugin_dir = dir.Path().c_str();
  call.files.write_back = {&row, 1};
  const ModuleForAnyUser module;
  const ChildResult r = RunInChild([&] {
    // File modes bind root only once it is another user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 98;
    return RunScripts(call, {}, "print('main ran')\n", {}, module.Path());
  });
  fs::permissions(dir.Path(), fs::perms(0700));
  EXPECT_EQ(r.status, kReturned) << r.err;
  EXPECT_EQ(r.out, "main ran\n");
  struct stat after;
  ASSERT_EQ(stat(cert.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(cert), "CERT\r\n");

  // A bundle that differs in one byte is replaced.
  WriteFile(cert, "CERT\r\r");
  const ChildResult again = RunInChild([&] { return RunScripts(call, {}, "print('main ran')\n"); });
  EXPECT_EQ(again.status, kReturned) << again.err;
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
  call.plugin_dir = dir.Path().c_str();
  call.files.write_back = {&row, 1};
  const ChildResult r = RunInChild([&] {
    const std::string guessed = (fs::path(dir.Path()) / "cert.pem").string();
    for (const std::string& name :
         {guessed + ".tmp" + std::to_string(getpid()), guessed + ".tmp"}) {
      if (symlink(victim.c_str(), name.c_str()) != 0) return 98;
    }
    return RunScripts(call, {}, "print('main ran')\n");
  });
  EXPECT_EQ(r.status, kReturned) << r.err;
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(fs::path(dir.Path()) / "cert.pem"));
  EXPECT_EQ(ReadFile(fs::path(dir.Path()) / "cert.pem"), "CERT\r\n");
}

TEST(BridgeInterpreter, IgnoresPythonEnvironmentAndOtherPythonOnPath) {
  TempDir dir;
  // Another installation whose python3 comes first on PATH, and the
  // variables a user may have set for their own Python.
  const fs::path other = fs::path(dir.Path()) / "other";
  WriteFile(other / "bin/python3", "#!/bin/sh\n");
  fs::permissions(other / "bin/python3", fs::perms::owner_all);
  WriteFile(other / ("lib/python" CORVANE_PYTHON_VERSION "/os.py"), "raise SystemExit(7)\n");
  const fs::path user_site =
      fs::path(dir.Path()) / ("home/.local/lib/python" CORVANE_PYTHON_VERSION "/site-packages");
  fs::create_directories(user_site);
  BridgeCall call;
  call.plugin_dir = dir.Path().c_str();
  const ChildResult r = RunInChild([&] {
    setenv("PATH", ((other / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("PYTHONPATH", (fs::path(dir.Path()) / "pythonpath").c_str(), 1);
    setenv("PYTHONHOME", other.c_str(), 1);
    setenv("PYTHONINSPECT", "1", 1);
    setenv("HOME", (fs::path(dir.Path()) / "home").c_str(), 1);
    return RunScripts(call, {},
                      "import os, sys, requests\n"
                      "print(sys.argv)\n"
                      "print(sys.executable)\n"
                      "for p in sys.path + [os.__file__, requests.__file__]:\n"
                      "    print(p)\n");
  });
  EXPECT_EQ(r.status, kReturned) << r.err;
  EXPECT_EQ(r.out.rfind("['']\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find(dir.Path()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dist-packages/requests/__init__.py"), std::string::npos) << r.out;
}

TEST(BridgeInterpreter, StartFailureReturnsOne) {
  TempDir dir;
  BridgeCall call;
  call.plugin_dir = dir.Path().c_str();
  call.python_home = dir.Path().c_str();  // no standard library there
  const ChildResult r = RunInChild([&] { return RunScripts(call, {}, "print('main ran')\n"); });
  EXPECT_EQ(r.status, kReturned + 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The interpreter's own report comes first; the reason is the last line.
  EXPECT_NE(r.err.find("\nFatal Python error: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace corvane::testing
