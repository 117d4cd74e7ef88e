#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

namespace glibc_floor {
namespace {

// This binary binds hypot to the oldest version of its architecture
// (corvane_glibc_bindings; CORVANE_GLIBC_OLDEST), where the build machine's
// glibc (2.35 and later) would give hypot@GLIBC_2.35.

TEST(GlibcBindings, TheBoundVersionAnswers) {
  volatile double three = 3.0;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(std::hypot(three, 4.0), 5.0);
  EXPECT_EQ(std::hypot(three * inf, nan), inf);
  EXPECT_TRUE(std::isnan(std::hypot(three * nan, 4.0)));
}

// The versions the dynamic symbols of this binary ask for `name`, as objdump
// shows them: "(GLIBC_2.2.5)" and the like.
std::string VersionsOf(const std::string& name) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string command = "objdump -T '" + self + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return "";
  std::string versions;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const auto last = text.rfind(' ');
    if (last == std::string::npos || text.substr(last + 1) != name) continue;
    const auto open = text.find('(');
    const auto close = text.find(')', open);
    if (open != std::string::npos && close != std::string::npos) {
      versions += text.substr(open, close - open + 1);
    } else {
      versions += "(none)";
    }
  }
  return pclose(out) == 0 ? versions : "";
}

TEST(GlibcBindings, TheBinaryAsksForTheOldVersionOnly) {
  const std::string versions = VersionsOf("hypot");
  if (versions.empty()) GTEST_SKIP() << "objdump is missing or failed";
  EXPECT_EQ(versions, "(" CORVANE_GLIBC_OLDEST ")");
}

}  // namespace
}  // namespace glibc_floor
