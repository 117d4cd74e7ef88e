#include "common/shared_module.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace common {
namespace {

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int AnswerOf(const Result<SharedModule>& module) {
  EXPECT_FALSE(module.err) << module.err.Message();
  if (module.err) return -1;
  const Result<void*> entry = module.value.Symbol("CorvaneFixtureAnswer");
  EXPECT_FALSE(entry.err) << entry.err.Message();
  if (entry.err) return -1;
  return reinterpret_cast<int (*)()>(entry.value)();
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (d != nullptr) closedir(d);
  return names;
}

class SpillDir {
 public:
  SpillDir() {
    char templ[] = "/tmp/corvane-spill-XXXXXX";
    path_ = mkdtemp(templ);
  }
  ~SpillDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ImageA() {
  static const std::string bytes = ReadBytes(CORVANE_FIXTURE_MODULE_A);
  return bytes;
}
const std::string& ImageB() {
  static const std::string bytes = ReadBytes(CORVANE_FIXTURE_MODULE_B);
  return bytes;
}

TEST(SharedModuleImage, LoadsFromMemory) {
  ASSERT_FALSE(ImageA().empty());
  EXPECT_EQ(AnswerOf(SharedModule::OpenFromMemory("fixture_a.so", ImageA())), 41);
}

TEST(SharedModuleImage, TwoImagesLoadedOneAfterTheOtherStayApart) {
  // The loader knows a module by its path; two memory files must never share one.
  EXPECT_EQ(AnswerOf(SharedModule::OpenImage("fixture_a.so", ImageA(), "")), 41);
  EXPECT_EQ(AnswerOf(SharedModule::OpenImage("fixture_b.so", ImageB(), "")), 42);
}

TEST(SharedModuleImage, PrivateFileIsRemovedOnceLoaded) {
  SpillDir dir;
  EXPECT_EQ(AnswerOf(SharedModule::OpenFromPrivateFile("fixture_b.so", ImageB(), dir.path())), 42);
  EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(SharedModuleImage, BrokenImageGivesEveryLoaderReasonAndLeavesNothing) {
  SpillDir dir;
  const Result<SharedModule> module =
      SharedModule::OpenImage("broken.so", "not a module", dir.path());
  ASSERT_TRUE(module.err);
  const std::string message = module.err.Message();
  EXPECT_EQ(message.rfind("broken.so: ", 0), 0u) << message;
  EXPECT_NE(message.find("/proc/self/fd/"), std::string::npos) << message;
  EXPECT_NE(message.find(dir.path() + "/.broken.so."), std::string::npos) << message;
  EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(SharedModuleImage, NoPlaceToUnpackIsAReason) {
  const Result<SharedModule> module =
      SharedModule::OpenFromPrivateFile("fixture_a.so", ImageA(), "/nonexistent-corvane-dir");
  ASSERT_TRUE(module.err);
  EXPECT_NE(module.err.Message().find("/nonexistent-corvane-dir"), std::string::npos);
}

}  // namespace
}  // namespace common
