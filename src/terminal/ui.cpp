/*
 * Implements the terminal UI on one reader and one writer. Questions become prompts on these
 * streams, and the answer comes back paired with an error; messages are formatted, coloured where
 * needed and written straight to the output. Prompts and tables created here are given the same
 * streams, so callers can mix them with messages.
 */
#include "terminal/ui.hpp"

#include "i18n/i18n.hpp"
#include "terminal/color.hpp"
#include "terminal/console.hpp"
#include "terminal/io.hpp"

namespace terminal {

// `args` refers to an array that lives only until the end of the caller's full expression, so the
// message is formatted here and not kept for later. The type is written as terminal::Prompt
// because plain Prompt names the member function inside this class.
terminal::Prompt StdUI::Shortcut(std::string_view format, FormatArgs args, bool hide_input,
                                 bool no_loop, std::vector<std::string> choices) {
  PromptOptions options;
  options.HideInput = hide_input;
  options.HideDefault = true;
  options.NoLoop = no_loop;
  return terminal::Prompt(common::Sprintf(format, args), std::move(choices), std::move(options), In,
                          Out);
}

// With no_loop set, an unfit answer comes back as an error instead of a second question. Callers
// should check the error before using the text.
common::Result<std::string> StdUI::Ask(std::string_view format, FormatArgs args) {
  std::string answer;
  common::Error err = Shortcut(format, args, false, true).Resolve(&answer);
  return {answer, err};
}

common::Result<std::string> StdUI::AskForPassword(std::string_view format, FormatArgs args) {
  std::string answer;
  common::Error err = Shortcut(format, args, true, true).Resolve(&answer);
  return {answer, err};
}

terminal::Prompt StdUI::ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                      PromptOptions options) {
  return terminal::Prompt(std::move(message), std::move(choices), std::move(options), In, Out);
}

common::Result<bool> StdUI::Confirm(std::string_view format, FormatArgs args) {
  return ConfirmWithDefault(false, format, args);
}

common::Result<bool> StdUI::ConfirmWithDefault(bool default_value, std::string_view format,
                                               FormatArgs args) {
  // The default reaches the prompt through this variable, so an empty line leaves it as it was. It
  // is returned along with an error too, so the value alone does not show that the user answered.
  bool answer = default_value;
  common::Error err = Shortcut(format, args, false, true).Resolve(&answer);
  return {answer, err};
}

void StdUI::Failed(std::string_view format, FormatArgs args) {
  Out->Write(FailureColor(i18n::T("FAILED")) + "\n");
  Say(format, args);
  Say("");
}

void StdUI::Ok() { Out->Write(SuccessColor(i18n::T("OK")) + "\n"); }

terminal::Prompt StdUI::Prompt(std::string message, PromptOptions options) {
  return terminal::Prompt(std::move(message), {}, std::move(options), In, Out);
}

void StdUI::Say(std::string_view format, FormatArgs args) {
  // The newline joins the format first, so the whole line goes out in a single Write.
  std::string line(format);
  line += '\n';
  Out->Write(common::Sprintf(line, args));
}

common::Result<int> StdUI::SelectOne(const std::vector<std::string>& choices,
                                     std::string_view format, FormatArgs args) {
  std::string answer;
  if (common::Error err = Shortcut(format, args, false, false, choices).Resolve(&answer)) {
    return {-1, err};
  }
  // The prompt yields the text of the choice, so its position is looked up here. Among equal
  // entries the first wins: picking number 3 of a, b, a returns 0.
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == answer) return {static_cast<int>(i), {}};
  }
  // An empty answer ends here with -1 and no error, whereas a failed prompt returns -1 with one.
  return {-1, {}};
}

std::unique_ptr<terminal::Table> StdUI::Table(std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(Out, std::move(headers));
}

void StdUI::Warn(std::string_view format, FormatArgs args) {
  // The formatted message is written as it is: formatting it a second time
  // would mangle a "%" that came in with an argument.
  Out->Write(WarningColor(common::Sprintf(format, args)) + "\n");
}

std::unique_ptr<UI> NewStdUI() {
  return std::make_unique<StdUI>(std::make_shared<FileReader>(StdinHandle()), NewColorableStdout());
}

}  // namespace terminal
