// Hidden input on a real pseudo-terminal: what the user types is not echoed,
// and an interrupt gives the terminal back with echo on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "i18n/i18n.hpp"
#include "terminal/ui.hpp"

namespace terminal {
namespace {

// Generous bounds so a broken build fails instead of hanging; no result depends on them.
constexpr int kWaitMillis = 10000;

class PtyTest : public ::testing::Test {
 protected:
  // Runs `body` in a child whose standard streams are a new pseudo-terminal;
  // the child exits with what `body` returns.
  void Start(const std::function<int()>& body) {
    std::fflush(stdout);
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      i18n::Init();
      const int status = body();
      std::fflush(stdout);
      _exit(status);
    }
    // Our own handle on the terminal, to look at its mode.
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }

  void TearDown() override {
    if (child_ > 0 && !reaped_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  // Reads the child's output until it contains `marker`.
  bool ReadUntil(const std::string& marker) {
    while (output_.find(marker) == std::string::npos) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, kWaitMillis) <= 0) return false;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Reads the rest of the output once the child has ended. Output reaches
  // the reading side in the order it was written, so a mark written behind
  // the child's output shows where that ends.
  bool ReadToEnd() {
    const std::string mark = "<end of output>";
    if (write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) return false;
    if (!ReadUntil(mark)) return false;
    output_.erase(output_.rfind(mark));
    return true;
  }

  bool EchoOn() {
    termios t;
    return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO);
  }

  // Waits until the child has switched echo to `on`, so that typing is not
  // sent before the terminal is ready for it.
  bool WaitForEcho(bool on) {
    for (int waited = 0; waited < kWaitMillis; ++waited) {
      if (EchoOn() == on) return true;
      usleep(1000);
    }
    return false;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int Wait() {
    int status = 0;
    waitpid(child_, &status, 0);
    reaped_ = true;
    EXPECT_TRUE(ReadToEnd());
    return status;
  }

  pid_t child_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST_F(PtyTest, HiddenInputIsNotEchoedAndKeepsBlanks) {
  Start([] {
    auto ui = NewStdUI();
    const auto got = ui->AskForPassword("Password");
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    std::printf("[%s] %s\n", got.Value.c_str(),
                after.sa_handler == SIG_DFL ? "interrupt released" : "interrupt still caught");
    return got.Err ? 1 : 0;
  });
  ASSERT_TRUE(ReadUntil("Password> "));
  ASSERT_TRUE(WaitForEcho(false));
  Type("  s3cret \r");
  const int status = Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output_, "Password> \r\n[  s3cret ] interrupt released\r\n");
  EXPECT_TRUE(EchoOn());
}

TEST_F(PtyTest, InterruptDuringHiddenInputRestoresTheTerminalAndExitsWith2) {
  Start([] {
    auto ui = NewStdUI();
    ui->AskForPassword("Password");
    return 0;
  });
  ASSERT_TRUE(ReadUntil("Password> "));
  ASSERT_TRUE(WaitForEcho(false));
  termios t;
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  Type(std::string("ab") + static_cast<char>(t.c_cc[VINTR]));
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(EchoOn());
  EXPECT_EQ(output_.find("ab"), std::string::npos) << output_;
}

TEST_F(PtyTest, VisibleAnswerOnAConsoleIsEchoedOnlyByTheTerminal) {
  Start([] {
    auto ui = NewStdUI();
    const auto got = ui->Ask("Name");
    std::printf("[%s]\n", got.Value.c_str());
    return 0;
  });
  ASSERT_TRUE(ReadUntil("Name> "));
  Type("bob\n");
  Wait();
  EXPECT_EQ(output_, "Name> bob\r\n[bob]\r\n");
}

}  // namespace
}  // namespace terminal
