/*
 * Pins down when coloured output is on, which bytes the colour functions emit, which sequences
 * Decolorize strips, and the texts and identity of the input errors. The decision tests build a
 * ColorState from a variable value, a user choice and a console flag, then ask ColorsEnabled or a
 * colour function for the outcome. The byte tests use its one-flag form to pick colours on or off
 * directly. UserAskedForColors is global, so a check has to run while its ColorState is alive.
 */
#include "terminal/color.hpp"

#include <gtest/gtest.h>

#include "terminal/color_state_test_support.hpp"
#include "terminal/input_errors.hpp"

namespace terminal {
namespace {

// The rows fix the precedence: NIMBRA_COLOR first, then the user's choice, then the console. Only
// the exact lower-case words "true" and "false" count at the first two steps; anything else falls
// through. So {"1", "false", true} is off by the user's choice, and {"FALSE", "", true} is on
// because of the console.
TEST(ColorsEnabled, DecisionTable) {
  struct Case {
    const char* nimbra_color;  // nullptr: unset
    const char* user_asked;
    bool console;
    bool want;
  };
  const Case cases[] = {
      {"false", "true", true, false}, {"false", "", true, false},
      {"true", "false", false, true}, {"true", "", false, true},
      {nullptr, "true", false, true}, {"", "true", false, true},
      {"TRUE", "true", false, true},  {nullptr, "false", true, false},
      {"1", "false", true, false},    {nullptr, "", true, true},
      {nullptr, "", false, false},    {"True", "", false, false},
      {"", "", true, true},           {nullptr, "yes", false, false},
      {"FALSE", "", true, true},      {"0", "", true, true},
  };
  for (const auto& c : cases) {
    // Made inside the loop so that one row's state ends before the next row sets up its own.
    ColorState state(c.nimbra_color, c.user_asked, c.console);
    EXPECT_EQ(ColorsEnabled(), c.want)
        << "NIMBRA_COLOR=" << (c.nimbra_color ? c.nimbra_color : "(unset)")
        << " UserAskedForColors=" << c.user_asked << " console=" << c.console;
  }
}

TEST(ColorsEnabled, TakenOnceUntilInitColorSupport) {
  ColorState state(nullptr, "", false);
  EXPECT_EQ(SuccessColor("OK"), "OK");
  // A later change of the choice counts only after a new decision.
  UserAskedForColors = "true";
  EXPECT_EQ(SuccessColor("OK"), "OK");
  InitColorSupport();
  EXPECT_EQ(SuccessColor("OK"), "\x1b[1;32mOK\x1b[0m");
}

// In each sequence 1 means bold and the second number is the foreground colour; 39 is the
// terminal's default colour, so a header is bold without a hue. The closing sequence resets all
// attributes.
TEST(ColorFunctions, EscapeBytes) {
  ColorState on(true);
  EXPECT_EQ(SuccessColor("OK"), "\x1b[1;32mOK\x1b[0m");
  EXPECT_EQ(FailureColor("FAILED"), "\x1b[1;31mFAILED\x1b[0m");
  EXPECT_EQ(WarningColor("w"), "\x1b[1;35mw\x1b[0m");
  EXPECT_EQ(PromptColor(">"), "\x1b[1;36m>\x1b[0m");
  EXPECT_EQ(TableContentHeaderColor("c"), "\x1b[1;36mc\x1b[0m");
  EXPECT_EQ(HeaderColor("h"), "\x1b[1;39mh\x1b[0m");
  EXPECT_EQ(ColorizeBold("y", Color::yellow), "\x1b[1;33my\x1b[0m");
  EXPECT_EQ(ColorizeBold("w", Color::white), "\x1b[1;37mw\x1b[0m");
}

TEST(ColorFunctions, OffLeavesTextUnchanged) {
  ColorState off(false);
  // The braced list must deduce a single function pointer type, so a function with a different
  // signature cannot join it.
  for (auto f : {HeaderColor, FailureColor, SuccessColor, PromptColor, TableContentHeaderColor,
                 WarningColor}) {
    EXPECT_EQ(f("text"), "text");
  }
}

// What goes is ESC, "[", at most two numbers of one or two digits joined by ";", and a final "m",
// "K" or "|". Everything else must survive byte for byte, including a stray ESC directly before a
// sequence that is removed.
TEST(Decolorize, RemovesOnlyTheShortSequences) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"\x1b[1;31mFAILED\x1b[0m", "FAILED"},
      {"a\x1b[mb", "ab"},
      {"a\x1b[Kb", "ab"},
      {"a\x1b[2Kb", "ab"},
      {"a\x1b[12;34|b", "ab"},  // "|" is part of the character class
      {"\x1b[1;32m\x1b[0m", ""},
      {"a\x1b[1;2;3mb", "a\x1b[1;2;3mb"},  // three numbers
      {"a\x1b[123mb", "a\x1b[123mb"},      // three digits
      {"a\x1b[1;234mb", "a\x1b[1;234mb"},
      {"a\x1b[1;mb", "a\x1b[1;mb"},
      {"a\x1b[;1mb", "a\x1b[;1mb"},
      {"a\x1b[1Hb", "a\x1b[1Hb"},  // cursor movement is no colour
      {"a\x1b(1mb", "a\x1b(1mb"},
      {"end\x1b[", "end\x1b["},
      {"\x1b\x1b[0mx", "\x1bx"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Decolorize(in), want) << in;
}

TEST(InputErrors, TextsAndIdentity) {
  EXPECT_EQ(ErrInputEmpty().Message(), "input is empty");
  EXPECT_EQ(ErrInputNotNumber().Message(), "input is not a number");
  EXPECT_EQ(ErrInputNotFloatNumber().Message(), "input is not a floating point number");
  EXPECT_EQ(ErrInputNotBool().Message(), "input must be 'y', 'n', 'yes' or 'no'");
  EXPECT_EQ(ErrInputOutOfRange().Message(), "input is out of range");
  // The kind travels with the error, so the same error matches its own kind and no other.
  EXPECT_TRUE(IsInputError(ErrInputEmpty(), InputError::kEmpty));
  EXPECT_FALSE(IsInputError(ErrInputEmpty(), InputError::kNotNumber));
  // An error that only reads the same is not the input error.
  EXPECT_FALSE(IsInputError(common::Error("input is empty"), InputError::kEmpty));
}

}  // namespace
}  // namespace terminal
