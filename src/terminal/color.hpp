// Colours on the terminal: the user's choice, the console's support, and
// colouring of texts.
#pragma once
#include <string>
#include <string_view>

namespace terminal {

/// The ANSI select-graphic-rendition foreground code of a colour.
enum class Color : unsigned {
  red = 31,
  green = 32,
  yellow = 33,
  magenta = 35,
  cyan = 36,
  white = 37,
  default_fg_color = 39,
};

/// The user's colour choice passed on by an embedding program: "true", "false" or empty.
extern std::string UserAskedForColors;
/// True when standard output was an interactive console at start-up.
extern bool TerminalSupportsColors;

/// Start-up of the terminal package: looks whether standard output is a
/// console, then takes the colour decision. Call once, early in main, after
/// the translation function has been set up.
void Init();

/// True when colours are used: the user did not disable them and either asked
/// for them or standard output is a console (reads NIMBRA_COLOR now).
bool ColorsEnabled();

/// Takes the colour decision again from ColorsEnabled().
void InitColorSupport();

/// `text` in bold `color` when colours are on, else `text` unchanged.
std::string ColorizeBold(std::string_view text, Color color);

/// Table header text: bold default colour.
std::string HeaderColor(std::string_view text);
/// Failure text: bold red.
std::string FailureColor(std::string_view text);
/// Success text: bold green.
std::string SuccessColor(std::string_view text);
/// The prompt mark: bold cyan.
std::string PromptColor(std::string_view text);
/// The first column of table rows: bold cyan.
std::string TableContentHeaderColor(std::string_view text);
/// Warning text: bold magenta.
std::string WarningColor(std::string_view text);

/// `text` without its colour sequences, so that it can be measured.
std::string Decolorize(std::string_view text);

}  // namespace terminal
