/*
 * Checks that String prints all three parts, while VersionText is empty only when every part is 0,
 * so 0.0.1 is still recorded in full.
 */
#include "config/version.hpp"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(VersionType, PrintsAllThreePartsAndTheCoreFileLeavesZeroEmpty) {
  const struct {
    VersionType version;
    const char* printed;
    const char* recorded;
  } cases[] = {
      {{0, 0, 0}, "0.0.0", ""},
      {{0, 0, 1}, "0.0.1", "0.0.1"},
      {{0, 10, 18}, "0.10.18", "0.10.18"},
      {{-1, 2, 9223372036854775807}, "-1.2.9223372036854775807", "-1.2.9223372036854775807"},
      {Version, "0.1.1", "0.1.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.version.String(), c.printed);
    EXPECT_EQ(VersionText(c.version), c.recorded) << c.printed;
  }
}

}  // namespace
}  // namespace config
