#include "common/random_bytes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace common {
namespace {

// True when the last `tail` bytes of `bytes` are all zero: what a fill that
// stopped early leaves behind (a 4 KiB tail of real random bytes is never zero).
bool ZeroTail(const std::string& bytes, std::size_t tail) {
  return bytes.size() >= tail &&
         bytes.find_first_not_of('\0', bytes.size() - tail) == std::string::npos;
}

TEST(RandomBytes, GivesExactlyTheCountAsked) {
  // Older kernels give at most 32 MiB - 1 bytes in one call.
  const std::size_t kBig = 40u << 20;
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{30}, std::size_t{256},
                                  std::size_t{257}, kBig}) {
    SCOPED_TRACE(count);
    auto r = RandomBytes(count);
    ASSERT_FALSE(r.Err) << r.Err.Message();
    EXPECT_EQ(r.Value.size(), count);
    if (count >= 4096) {
      EXPECT_FALSE(ZeroTail(r.Value, 4096));
    }
  }
}

TEST(RandomBytes, TwoDrawsDiffer) {
  auto a = RandomBytes(30);
  auto b = RandomBytes(30);
  ASSERT_FALSE(a.Err || b.Err);
  EXPECT_NE(a.Value, b.Value);
}

std::atomic<int> alarms{0};

void CountAlarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// Signals that do not restart system calls, every 200 µs while large reads
// run: they come back short or with EINTR, and the fill must go on.
TEST(RandomBytes, GoesOnWhenSignalsInterrupt) {
  struct sigaction action = {};
  action.sa_handler = CountAlarm;
  struct sigaction old_action;
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  itimerval every = {{0, 200}, {0, 200}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  const std::size_t kCount = 16u << 20;
  for (int i = 0; i < 4; ++i) {
    auto r = RandomBytes(kCount);
    ASSERT_FALSE(r.Err) << r.Err.Message();
    EXPECT_EQ(r.Value.size(), kCount);
    EXPECT_FALSE(ZeroTail(r.Value, 4096));
  }
  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  EXPECT_GT(alarms.load(), 0) << "no signal came while the bytes were read";
}

}  // namespace
}  // namespace common
