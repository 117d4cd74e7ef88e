#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <random>
#include <set>

#if __GLIBC_PREREQ(2, 36)

namespace glibc_floor {
namespace {

TEST(Arc4random, TheStaticRuntimeCallsOurs) {
  void* const glibcs = dlvsym(RTLD_DEFAULT, "arc4random", "GLIBC_2.36");
  ASSERT_NE(glibcs, nullptr) << dlerror();
  // Without ours in the link, the name would stand for glibc's.
  EXPECT_NE(reinterpret_cast<void*>(&arc4random), glibcs);
}

TEST(Arc4random, DrawsDiffer) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) seen.insert(arc4random());
  // Two alike among 64 draws of 32 bits come once in two million runs; more
  // is a broken source.
  EXPECT_GT(seen.size(), 60u);
  std::random_device device;
  std::set<unsigned> from_device;
  for (int i = 0; i < 64; ++i) from_device.insert(device());
  EXPECT_GT(from_device.size(), 60u);
}

}  // namespace
}  // namespace glibc_floor

#endif
