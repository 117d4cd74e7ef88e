#include "corvane/startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/rest/http_client.hpp"
#include "config/locations.hpp"
#include "corvane/bridge/python_http_client.hpp"
#include "i18n/i18n.hpp"
#include "terminal/color.hpp"

namespace corvane {
namespace {

constexpr char kStdoutClosed[] = "Cannot write the output: standard output is closed\n";
constexpr char kInterrupted[] = "Interrupted.\n";
constexpr int kInterruptedStatus = 130;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A standard stream that the caller closed would be taken by the next file
// the program opens, and output meant for the user would land in, say, the
// host's configuration. Each closed one is held by /dev/null instead; a
// closed standard output also means that nothing the plug-in says can be
// seen, so it does not run at all.
void HoldStandardStreams() {
  const bool stdout_closed = !IsOpen(STDOUT_FILENO);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd)) continue;
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  if (stdout_closed) {
    (void)!write(STDERR_FILENO, kStdoutClosed, sizeof kStdoutClosed - 1);
    std::_Exit(1);
  }
}

void OnInterrupt(int) {
  (void)!write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
  _exit(kInterruptedStatus);
}

// Ctrl-C anywhere outside the scripts (which clean up first and say the same)
// and outside a hidden prompt (which has its own answer to it).
void CatchInterrupt() {
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void InitStartup() {
  HoldStandardStreams();
  CatchInterrupt();
  i18n::Init();
  terminal::Init();
  config::InitLocations();
  common::rest::SetDefaultHTTPClient(NewPythonHTTPClient());
}

int ExitStatus() { return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1; }

}  // namespace corvane
