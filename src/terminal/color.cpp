/*
 * Decides whether texts are coloured, wraps them in escape sequences and strips such sequences
 * again. The colouring helpers go through one function pointer that InitColorSupport sets to
 * Escape or Identity, so a change to the two globals or to NIMBRA_COLOR shows only after that
 * call. Before the first call texts pass unchanged. Decolorize does not depend on this state.
 */
#include "terminal/color.hpp"

#include "common/environment.hpp"
#include "terminal/console.hpp"

namespace terminal {

std::string UserAskedForColors;
bool TerminalSupportsColors = false;

namespace {

constexpr int kBold = 1;

// "ok" in green with style 1 becomes ESC[1;32m, then ok, then ESC[0m. The final reset drops all
// attributes, so text coloured inside another coloured text ends the outer colour too.
std::string Escape(std::string_view text, Color color, int style) {
  std::string out = "\x1b[";
  out += std::to_string(style);
  out += ';';
  out += std::to_string(static_cast<unsigned>(color));
  out += 'm';
  out.append(text);
  out += "\x1b[0m";
  return out;
}

std::string Identity(std::string_view text, Color, int) { return std::string(text); }

using ColorizeFunc = std::string (*)(std::string_view text, Color color, int style);
ColorizeFunc colorize = Identity;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the colour sequence at the start of `s`, or 0. A sequence is
// ESC "[" [d[d][;d[d]]] and one of "m", "|", "K", the pattern
// \x1B\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]. Three numbers, or numbers of three
// digits, do not match.
size_t ColorSequenceLength(std::string_view s) {
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[') return 0;
  size_t i = 2;
  // Takes at most two digits; a third stays in place and fails the check of the final character.
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && i - start < 2 && IsDigit(s[i])) ++i;
    return i - start;
  };
  // The semicolon is consumed only when a digit follows, so ESC[1;m gives 0, while ESC[1;32m gives
  // 7.
  if (digits() > 0 && i + 1 < s.size() && s[i] == ';' && IsDigit(s[i + 1])) {
    ++i;
    digits();
  }
  if (i < s.size() && (s[i] == 'm' || s[i] == '|' || s[i] == 'K')) return i + 1;
  return 0;
}

}  // namespace

void Init() {
  // Has to be set before InitColorSupport, which reads it through ColorsEnabled.
  TerminalSupportsColors = IsConsole(StdoutHandle());
  InitColorSupport();
}

bool ColorsEnabled() {
  const std::string nimbra_color = common::EnvValue("NIMBRA_COLOR");
  const bool user_enabled = UserAskedForColors == "true" || nimbra_color == "true";
  // NIMBRA_COLOR outranks the user's choice: "false" there wins over a "true" choice, and "true"
  // there over a "false" one. Other values count as no choice.
  const bool user_disabled =
      nimbra_color == "false" || (UserAskedForColors == "false" && nimbra_color != "true");
  return !user_disabled && (user_enabled || TerminalSupportsColors);
}

void InitColorSupport() { colorize = ColorsEnabled() ? Escape : Identity; }

std::string ColorizeBold(std::string_view text, Color color) {
  return colorize(text, color, kBold);
}

std::string HeaderColor(std::string_view text) {
  return ColorizeBold(text, Color::default_fg_color);
}
std::string FailureColor(std::string_view text) { return ColorizeBold(text, Color::red); }
std::string SuccessColor(std::string_view text) { return ColorizeBold(text, Color::green); }
std::string PromptColor(std::string_view text) { return ColorizeBold(text, Color::cyan); }
std::string TableContentHeaderColor(std::string_view text) {
  return ColorizeBold(text, Color::cyan);
}
std::string WarningColor(std::string_view text) { return ColorizeBold(text, Color::magenta); }

std::string Decolorize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t esc = text.find('\x1b', i);
    if (esc == std::string_view::npos) {
      out.append(text, i);
      break;
    }
    out.append(text, i, esc - i);
    const size_t n = ColorSequenceLength(text.substr(esc));
    if (n == 0) {
      // An ESC that starts no colour sequence is kept, and the scan moves one byte past it, so the
      // loop still advances.
      out += '\x1b';
      i = esc + 1;
    } else {
      i = esc + n;
    }
  }
  return out;
}

}  // namespace terminal
