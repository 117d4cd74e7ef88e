// What the program says to the user and asks: the `UI` interface and its
// terminal implementation.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/format.hpp"
#include "common/io.hpp"
#include "terminal/prompt.hpp"
#include "terminal/table.hpp"

namespace terminal {

/// The arguments of a printf-style format.
using FormatArgs = std::initializer_list<common::FormatArg>;

/// Everything the program says to the user, and asks: messages, warnings, the
/// closing OK or FAILED, questions and tables. A format is always treated as
/// a format, also without arguments.
class UI {
 public:
  virtual ~UI() = default;
  /// Asks for one line of text.
  virtual common::Result<std::string> Ask(std::string_view format, FormatArgs args = {}) = 0;
  /// Asks for one line without echo.
  virtual common::Result<std::string> AskForPassword(std::string_view format,
                                                     FormatArgs args = {}) = 0;
  /// A new prompt over a list of choices, with a copy of `options`.
  virtual terminal::Prompt ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                         PromptOptions options = {}) = 0;
  /// Asks a yes/no question whose default is no.
  virtual common::Result<bool> Confirm(std::string_view format, FormatArgs args = {}) = 0;
  /// Asks a yes/no question with the given default.
  virtual common::Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                                  FormatArgs args = {}) = 0;
  /// Reports a failed command: FAILED, the message and an empty line.
  virtual void Failed(std::string_view format, FormatArgs args = {}) = 0;
  /// Reports success.
  virtual void Ok() = 0;
  /// A new prompt for one value, with a copy of `options`.
  virtual terminal::Prompt Prompt(std::string message, PromptOptions options = {}) = 0;
  /// Writes one formatted line.
  virtual void Say(std::string_view format, FormatArgs args = {}) = 0;
  /// Lets the user pick one of `choices`: its index, or -1 when the answer was empty.
  virtual common::Result<int> SelectOne(const std::vector<std::string>& choices,
                                        std::string_view format, FormatArgs args = {}) = 0;
  /// A new table with `headers`, writing to the UI's output.
  virtual std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) = 0;
  /// Writes one formatted line in the warning colour.
  virtual void Warn(std::string_view format, FormatArgs args = {}) = 0;
  /// The UI's output, for callers that write on their own.
  virtual std::shared_ptr<common::Writer> Writer() = 0;
};

/// The one UI: reads answers from `In` and writes everything to `Out`.
class StdUI : public UI {
 public:
  StdUI(std::shared_ptr<common::Reader> in, std::shared_ptr<common::Writer> out)
      : In(std::move(in)), Out(std::move(out)) {}

  common::Result<std::string> Ask(std::string_view format, FormatArgs args = {}) override;
  common::Result<std::string> AskForPassword(std::string_view format,
                                             FormatArgs args = {}) override;
  terminal::Prompt ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                 PromptOptions options = {}) override;
  common::Result<bool> Confirm(std::string_view format, FormatArgs args = {}) override;
  common::Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                          FormatArgs args = {}) override;
  void Failed(std::string_view format, FormatArgs args = {}) override;
  void Ok() override;
  terminal::Prompt Prompt(std::string message, PromptOptions options = {}) override;
  void Say(std::string_view format, FormatArgs args = {}) override;
  common::Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view format,
                                FormatArgs args = {}) override;
  std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) override;
  void Warn(std::string_view format, FormatArgs args = {}) override;
  std::shared_ptr<common::Writer> Writer() override { return Out; }

  /// Where answers are read.
  std::shared_ptr<common::Reader> In;
  /// Where everything is written.
  std::shared_ptr<common::Writer> Out;

 private:
  terminal::Prompt Shortcut(std::string_view format, FormatArgs args, bool hide_input, bool no_loop,
                            std::vector<std::string> choices = {});
};

/// The UI over standard input and standard output (through the colour-capable writer).
std::unique_ptr<UI> NewStdUI();

}  // namespace terminal
