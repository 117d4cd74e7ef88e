#include "common/strings.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Split, KeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split("", '.'), V{""});
  EXPECT_EQ(Split("abc", '.'), V{"abc"});
  EXPECT_EQ(Split("a..b", '.'), (V{"a", "", "b"}));
  EXPECT_EQ(Split(".a.", '.'), (V{"", "a", ""}));
  EXPECT_EQ(Split("x\ny", '\n'), (V{"x", "y"}));
}

}  // namespace
}  // namespace common
