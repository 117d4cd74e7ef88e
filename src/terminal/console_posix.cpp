// The console platform layer on POSIX terminals: termios for the mode and
// echo, sigaction for the interrupt.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/environment.hpp"
#include "terminal/console.hpp"
#include "terminal/io.hpp"

namespace terminal {

// Completes the type that console.hpp only declares, which keeps termios out of the header.
struct ConsoleMode::Native {
  termios attrs;
};

namespace {

// Reads errno, so call it straight after the failing call, before another library call can
// overwrite it.
common::Error ErrnoError() { return common::Error(std::strerror(errno)); }

// What the signal handler needs; written before the handler is installed.
int g_fd = -1;
// A copy rather than a pointer, so the handler does not depend on how long a ConsoleMode lives.
termios g_mode;
// Stays false when the guard was given a default-constructed mode; the handler then ends the
// process without touching the terminal.
bool g_have_mode = false;
int g_exit_status = 0;

// The position of a signal here is also its index in both arrays of InterruptGuard::Saved.
constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs in signal context, so it may use only async-signal-safe calls; tcsetattr, _exit, sigaction
// and raise all are. Allocation, stdio or locks must not be added.
extern "C" void OnSignal(int sig) {
  if (g_have_mode) tcsetattr(g_fd, TCSANOW, &g_mode);
  // _exit skips atexit handlers and stdio flushing, neither of which may run inside a handler.
  if (sig == SIGINT) _exit(g_exit_status);
  // Any other fatal signal keeps its usual effect once the mode is back.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its own handler runs, so this one stays pending and takes its
  // default effect when the handler returns.
  raise(sig);
}

// The codeset part of a locale name ("ja_JP.eucJP@x" -> "eucjp"), lower case
// without "-" and "_".
std::string NormalizedCodeset(const char* locale) {
  // A name without a dot, such as "C" or "ja_JP", yields an empty codeset, which matches no table
  // entry.
  const char* dot = std::strchr(locale, '.');
  if (!dot) return {};
  std::string out;
  for (const char* p = dot + 1; *p && *p != '@'; ++p) {
    if (*p == '-' || *p == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return out;
}

}  // namespace

// Keys must be written in the form NormalizedCodeset produces, or they can never match:
// "ja_JP.Shift_JIS" is looked up as "shiftjis" and gives 932.
unsigned CodePageOfLocaleName(const char* locale) {
  static const std::map<std::string, unsigned> kCodePages = {
      {"utf8", 65001},     {"sjis", 932},  {"shiftjis", 932}, {"cp932", 932},
      {"windows31j", 932}, {"gbk", 936},   {"gb2312", 936},   {"euccn", 936},
      {"cp936", 936},      {"euckr", 949}, {"uhc", 949},      {"cp949", 949},
      {"big5", 950},       {"cp950", 950}, {"eucjp", 51932},  {"ujis", 51932},
  };
  const auto it = kCodePages.find(NormalizedCodeset(locale));
  return it == kCodePages.end() ? 0 : it->second;
}

struct InterruptGuard::Saved {
  struct sigaction previous[std::size(kRestoringSignals)];
  // Marks the signals whose action was really replaced; the destructor puts back only those.
  bool installed[std::size(kRestoringSignals)] = {};
};

NativeHandle StdinHandle() { return STDIN_FILENO; }
NativeHandle StdoutHandle() { return STDOUT_FILENO; }

// tcgetattr fails on a pipe or a regular file, which is what tells them from a terminal.
bool IsConsole(NativeHandle handle) {
  termios t;
  return tcgetattr(handle, &t) == 0;
}

common::Result<ConsoleMode> ReadConsoleMode(NativeHandle handle) {
  auto native = std::make_shared<ConsoleMode::Native>();
  if (tcgetattr(handle, &native->attrs) != 0) return {{}, ErrnoError()};
  return {ConsoleMode(std::move(native)), {}};
}

common::Error RestoreConsoleMode(NativeHandle handle, const ConsoleMode& mode) {
  if (!mode.NativeRecord()) return common::Error("no console mode saved");
  if (tcsetattr(handle, TCSANOW, &mode.NativeRecord()->attrs) != 0) return ErrnoError();
  return {};
}

// Starts from the current attributes so that unrelated settings survive. ICRNL turns the carriage
// return of the Enter key into the newline that ends a line under ICANON, and ISIG lets the
// interrupt key raise SIGINT.
common::Error DisableEcho(NativeHandle handle) {
  termios t;
  if (tcgetattr(handle, &t) != 0) return ErrnoError();
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  t.c_lflag |= ICANON | ISIG;
  t.c_iflag |= ICRNL;
  if (tcsetattr(handle, TCSANOW, &t) != 0) return ErrnoError();
  return {};
}

common::Result<size_t> ReadHandle(NativeHandle handle, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = read(handle, buf, size);
    if (n >= 0) return {static_cast<size_t>(n), {}};
    // A read interrupted by a signal before any data came is repeated; other failures go to the
    // caller.
    if (errno != EINTR) return {0, ErrnoError()};
  }
}

// Fills the globals first, because a signal may arrive as soon as the first sigaction call
// succeeds.
InterruptGuard::InterruptGuard(NativeHandle handle, const ConsoleMode& mode, int exit_status)
    : saved_(std::make_unique<Saved>()) {
  g_fd = handle;
  g_have_mode = mode.NativeRecord() != nullptr;
  if (g_have_mode) g_mode = mode.NativeRecord()->attrs;
  g_exit_status = exit_status;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Blocks the whole set while the handler runs, so a second signal cannot cut in before the mode
  // is restored.
  for (int sig : kRestoringSignals) sigaddset(&action.sa_mask, sig);
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    const int sig = kRestoringSignals[i];
    // Only queries the present action, needed both for the ignore test and for putting it back
    // later.
    if (sigaction(sig, nullptr, &saved_->previous[i]) != 0) continue;
    // A signal the process was told to ignore stays ignored; the interrupt
    // is caught regardless.
    if (sig != SIGINT && saved_->previous[i].sa_handler == SIG_IGN) continue;
    saved_->installed[i] = sigaction(sig, &action, nullptr) == 0;
  }
}

InterruptGuard::~InterruptGuard() {
  for (size_t i = 0; i < std::size(kRestoringSignals); ++i) {
    if (saved_->installed[i]) sigaction(kRestoringSignals[i], &saved_->previous[i], nullptr);
  }
}

std::shared_ptr<common::Writer> NewColorableStdout() {
  return std::make_shared<StreamWriter>(stdout);
}

unsigned OutputCodePage() {
  // The locale that decides the character set, as setlocale(LC_CTYPE, "") would pick it.
  static const unsigned code_page = [] {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const std::string value = common::EnvValue(name);
      // The first non-empty variable decides even if its codeset is unknown: LC_ALL=C with
      // LANG=ja_JP.SJIS gives 0, not 932.
      if (!value.empty()) return CodePageOfLocaleName(value.c_str());
    }
    return 0u;
  }();
  return code_page;
}

}  // namespace terminal
