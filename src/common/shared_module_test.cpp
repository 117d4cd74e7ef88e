#include "common/shared_module.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace common {
namespace {

int AnswerOf(const Result<SharedModule>& module) {
  EXPECT_FALSE(module.err) << module.err.Message();
  if (module.err) return -1;
  const Result<void*> entry = module.value.Symbol("CorvaneFixtureAnswer");
  EXPECT_FALSE(entry.err) << entry.err.Message();
  if (entry.err) return -1;
  return reinterpret_cast<int (*)()>(entry.value)();
}

const std::string& ImageA() {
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
  EXPECT_EQ(AnswerOf(SharedModule::OpenImage("fixture_b.so", ImageB(), "")), 42);
}

TEST(SharedModuleImage, PrivateFileIsRemovedOnceLoaded) {
  testing::TempDir dir;
  EXPECT_EQ(AnswerOf(SharedModule::OpenFromPrivateFile("fixture_b.so", ImageB(), dir.Path())), 42);
  EXPECT_TRUE(testing::DirectoryEntries(dir.Path()).empty());
}

TEST(SharedModuleImage, BrokenImageGivesEveryLoaderReasonAndLeavesNothing) {
  testing::TempDir dir;
  const Result<SharedModule> module =
      SharedModule::OpenImage("broken.so", "not a module", dir.Path());
  ASSERT_TRUE(module.err);
  const std::string message = module.err.Message();
  EXPECT_EQ(message.rfind("broken.so: ", 0), 0u) << message;
  EXPECT_NE(message.find("/proc/self/fd/"), std::string::npos) << message;
  EXPECT_NE(message.find(dir.Path() + "/.broken.so."), std::string::npos) << message;
  EXPECT_TRUE(testing::DirectoryEntries(dir.Path()).empty());
}

TEST(SharedModuleImage, NoPlaceToUnpackIsAReason) {
  const Result<SharedModule> module =
      SharedModule::OpenFromPrivateFile("fixture_a.so", ImageA(), "/nonexistent-corvane-dir");
  ASSERT_TRUE(module.err);
  EXPECT_NE(module.err.Message().find("/nonexistent-corvane-dir"), std::string::npos);
}

}  // namespace
}  // namespace common
