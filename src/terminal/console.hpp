// The console platform layer: everything that differs between a POSIX
// terminal and a Windows console. console_posix.cpp implements it; a
// console_win32.cpp would sit beside it with the same interface.
#pragma once
#include <cstddef>
#include <memory>

#include "common/error.hpp"

namespace common {
class Writer;
}

namespace terminal {

/// An open file as the platform names it: a file descriptor on POSIX (a HANDLE on Windows).
#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

/// The handle of standard input.
NativeHandle StdinHandle();
/// The handle of standard output.
NativeHandle StdoutHandle();

/// True when `handle` is an interactive console (its console mode can be read).
bool IsConsole(NativeHandle handle);

/// A saved console mode (terminal attributes on POSIX), to be restored later.
class ConsoleMode {
 public:
  /// The platform's own record of the mode, defined by the platform file.
  struct Native;
  ConsoleMode() = default;
  explicit ConsoleMode(std::shared_ptr<const Native> native) : native_(std::move(native)) {}
  /// The platform's record; null for a default-constructed mode.
  const Native* NativeRecord() const { return native_.get(); }

 private:
  std::shared_ptr<const Native> native_;
};

/// Reads the console mode of `handle`; fails when it is no console.
common::Result<ConsoleMode> ReadConsoleMode(NativeHandle handle);

/// Puts `mode` back on `handle`.
common::Error RestoreConsoleMode(NativeHandle handle, const ConsoleMode& mode);

/// Switches echo off on `handle`, keeping line editing and the interrupt key.
common::Error DisableEcho(NativeHandle handle);

/// Reads up to `size` bytes from `handle`; 0 means end of input.
common::Result<size_t> ReadHandle(NativeHandle handle, char* buf, size_t size);

/// While it lives, an interrupt puts `mode` back on `handle` and ends the
/// process with `exit_status`. Other signals that end the process also put
/// the mode back first, so a terminal is never left without echo.
class InterruptGuard {
 public:
  InterruptGuard(NativeHandle handle, const ConsoleMode& mode, int exit_status);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

/// Standard output wrapped so that ANSI colour sequences show as colours on a
/// console that does not interpret them itself. POSIX terminals do, so there
/// it is standard output itself.
std::shared_ptr<common::Writer> NewColorableStdout();

/// The console's output code page, read once: on POSIX the Windows code page
/// that matches the locale's codeset (LC_ALL, LC_CTYPE, LANG), such as 932 for
/// Shift_JIS or 65001 for UTF-8; 0 when the codeset is unknown or absent.
unsigned OutputCodePage();

#ifndef _WIN32
/// The Windows code page of a POSIX locale name by its codeset ("ja_JP.SJIS" -> 932).
unsigned CodePageOfLocaleName(const char* locale);
#endif

}  // namespace terminal
