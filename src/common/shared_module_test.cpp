/*
 * Loads two fixture modules from bytes, through a memory file and through a file in a directory,
 * and calls a function in them to see which module was really loaded: A answers 41, B answers 42.
 * The other tests check that a refused directory, a broken image and a missing directory give the
 * expected reasons. Where a directory is at hand, they also check that no file stays behind in it.
 */
#include "common/shared_module.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace common {
namespace {

// Gives the module's answer, or -1 after a recorded failure, which matches neither fixture. It
// uses EXPECT with explicit returns because gtest's ASSERT macros can't be used in a function that
// returns a value.
int AnswerOf(const Result<SharedModule>& module) {
  EXPECT_FALSE(module.err) << module.err.Message();
  if (module.err) return -1;
  const Result<void*> entry = module.value.Symbol("CorvaneFixtureAnswer");
  EXPECT_FALSE(entry.err) << entry.err.Message();
  if (entry.err) return -1;
  // The cast must match the real signature of the fixture's function, as dlsym gives a bare
  // address and the compiler can't check it.
  return reinterpret_cast<int (*)()>(entry.value)();
}

const std::string& ImageA() {
  // Read once, at the first call; the static keeps the returned reference valid for later tests.
  static const std::string bytes = testing::ReadFile(CORVANE_FIXTURE_MODULE_A);
  return bytes;
}
const std::string& ImageB() {
  static const std::string bytes = testing::ReadFile(CORVANE_FIXTURE_MODULE_B);
  return bytes;
}

TEST(SharedModuleImage, LoadsFromMemory) {
  ASSERT_FALSE(ImageA().empty());
  EXPECT_EQ(AnswerOf(SharedModule::OpenFromMemory("fixture_a.so", ImageA())), 41);
}

TEST(SharedModuleImage, TwoImagesLoadedOneAfterTheOtherStayApart) {
  // The loader knows a module by its path; two memory files must never share one.
  EXPECT_EQ(AnswerOf(SharedModule::OpenImage("fixture_a.so", ImageA(), "")), 41);
  // The empty spill directory leaves only the memory way. The first module's descriptor is still
  // open, so this one gets another number and path; with the same path the loader could hand back
  // the first module and the answer would be 41.
  EXPECT_EQ(AnswerOf(SharedModule::OpenImage("fixture_b.so", ImageB(), "")), 42);
}

// Loaded by a name in the folder, the module could be swapped between the
// write and the load by whoever else may write there.
TEST(SharedModuleImage, PrivateFileIsLoadedThroughItsDescriptorAndLeavesNothing) {
  testing::TempDir dir;
  const Result<SharedModule> module =
      SharedModule::OpenFromPrivateFile("fixture_b.so", ImageB(), dir.Path());
  EXPECT_EQ(AnswerOf(module), 42);
  Dl_info info{};
  // dladdr returns 0 on failure, otherwise it gives the path under which the loader knows the
  // module that holds this address.
  ASSERT_NE(dladdr(module.value.Symbol("CorvaneFixtureAnswer").value, &info), 0);
  EXPECT_EQ(std::string(info.dli_fname).rfind("/proc/self/fd/", 0), 0u) << info.dli_fname;
  EXPECT_TRUE(testing::DirectoryEntries(dir.Path()).empty());
}

TEST(SharedModuleImage, AFolderOthersControlIsNotUsed) {
  testing::TempDir root;
  // The link case points here. This directory would pass the checks by itself, so only the link
  // can be the reason for the refusal.
  const std::string own = root.Path() + "/own";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  const struct {
    const char* name;
    mode_t mode;
    bool link;
    bool foreign;
    const char* reason;
  } cases[] = {
      {"link", 0700, true, false, "it is a symbolic link"},
      {"world-writable", 0777, false, false, "others may write to it"},
      {"group-writable", 0770, false, false, "others may write to it"},
      {"another user's", 0700, false, true, "it belongs to another user"},
  };
  for (const auto& c : cases) {
    const std::string dir = root.Path() + "/" + c.name;
    if (c.link) {
      ASSERT_EQ(symlink(own.c_str(), dir.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(dir.c_str(), c.mode), 0);
      // The umask cuts the mode given to mkdir: with 022, 0777 becomes 0755, which would not be
      // refused. chmod sets the exact mode.
      ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    }
    // Giving a directory to another user takes root's rights, so the case is skipped where that is
    // not possible.
    if (c.foreign && (geteuid() != 0 || chown(dir.c_str(), 65534, 65534) != 0)) continue;
    const Result<SharedModule> module =
        SharedModule::OpenFromPrivateFile("fixture_a.so", ImageA(), dir);
    ASSERT_TRUE(module.err) << c.name;
    EXPECT_EQ(module.err.Message(), dir + " is not used for the program's modules: " + c.reason);
    EXPECT_EQ(module.err.Kind(), ErrorKind::kPermissionDenied) << c.name;
    // For a link the target is searched, since a file created through it would land there.
    EXPECT_TRUE(testing::DirectoryEntries(c.link ? own : dir).empty()) << c.name;
  }
}

TEST(SharedModuleImage, BrokenImageGivesEveryLoaderReasonAndLeavesNothing) {
  testing::TempDir dir;
  const Result<SharedModule> module =
      SharedModule::OpenImage("broken.so", "not a module", dir.Path());
  ASSERT_TRUE(module.err);
  const std::string message = module.err.Message();
  EXPECT_EQ(message.rfind("broken.so: ", 0), 0u) << message;
  EXPECT_NE(message.find("/proc/self/fd/"), std::string::npos) << message;
  // The directory in front of the loader's text is added by OpenFromPrivateFile, so this finds the
  // second reason, joined to the first by "; ".
  EXPECT_NE(message.find("; " + dir.Path() + ": /proc/self/fd/"), std::string::npos) << message;
  EXPECT_TRUE(testing::DirectoryEntries(dir.Path()).empty());
}

TEST(SharedModuleImage, NoPlaceToUnpackIsAReason) {
  // The directory can't be opened, so this fails before any file is created or the image is
  // written.
  const Result<SharedModule> module =
      SharedModule::OpenFromPrivateFile("fixture_a.so", ImageA(), "/nonexistent-corvane-dir");
  ASSERT_TRUE(module.err);
  EXPECT_NE(module.err.Message().find("/nonexistent-corvane-dir"), std::string::npos);
}

}  // namespace
}  // namespace common
