/*
 * Asks a question through a writer, reads one line from a reader and puts the accepted answer in
 * the caller's variable. Resolve takes the numbered-list path when there are choices and the
 * single-value path otherwise. Both build the question first, so a bad destination fails before
 * anything is written, and then loop over Read until an answer is accepted, a read fails or NoLoop
 * hands back the refusal. An empty answer that is not required leaves the variable as it was.
 */
#include "terminal/prompt.hpp"

#include <charconv>

#include "common/format.hpp"
#include "common/strings.hpp"
#include "i18n/i18n.hpp"
#include "terminal/color.hpp"
#include "terminal/console.hpp"
#include "terminal/input_errors.hpp"
#include "terminal/io.hpp"

namespace terminal {
namespace {

constexpr int kInterruptExitStatus = 2;

// An error outside these four, such as one from the caller's ValidateFunc, is shown with its own
// message.
std::string Complaint(const common::Error& err) {
  if (IsInputError(err, InputError::kEmpty)) return i18n::T("Please enter value.");
  if (IsInputError(err, InputError::kNotNumber)) return i18n::T("Please enter a valid number.");
  if (IsInputError(err, InputError::kNotFloatNumber)) {
    return i18n::T("Please enter a valid floating number.");
  }
  if (IsInputError(err, InputError::kNotBool)) {
    return i18n::T("Please enter 'y', 'n', 'yes' or 'no'.");
  }
  return err.Message();
}

common::Error ReadFailed(const common::Error& err) {
  return common::Error(i18n::T("Could not read from input: ") + err.Message());
}

}  // namespace

Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
               std::shared_ptr<common::Reader> reader, std::shared_ptr<common::Writer> writer)
    : Reader(std::move(reader)),
      Writer(std::move(writer)),
      message_(std::move(message)),
      choices_(std::move(choices)),
      options_(std::move(options)) {}

common::Error Prompt::Resolve(const Destination& destination) {
  return choices_.empty() ? ResolveSingle(destination) : ResolveChoices(destination);
}

common::Result<std::string> Prompt::SinglePrompt(const Destination& destination) const {
  if (common::Error err = CheckDestination(destination)) {
    return {{}, common::Error(common::Sprintf("%s (%v)", {message_, err}))};
  }
  if (options_.HideDefault) return {message_, {}};
  const common::FormatArg current = CurrentValue(destination);
  // A flag shows its default as the capital letter, so true gives " [Y/n]". With Required neither
  // letter is capital, because an empty answer is refused and no default can be taken.
  if (current.ArgKind() == common::FormatArg::Kind::kBool) {
    if (options_.Required) return {message_ + " [y/n]", {}};
    return {message_ + (current.AsSigned() ? " [Y/n]" : " [y/N]"), {}};
  }
  if (options_.Required) return {message_, {}};
  return {common::Sprintf("%s (%v)", {message_, current}), {}};
}

common::Error Prompt::ResolveSingle(const Destination& destination) {
  const auto question = SinglePrompt(destination);
  if (question.Err) return question.Err;
  for (;;) {
    const auto answer = Read(question.Value);
    if (answer.Err) return ReadFailed(answer.Err);
    common::Error err;
    if (!answer.Value.empty()) {
      // The caller's check sees the text before conversion, so its refusal wins: for a number,
      // "bad" gets the check's message and ResolveValue is not reached. An empty answer skips
      // both.
      if (options_.ValidateFunc) err = options_.ValidateFunc(answer.Value);
      if (!err) err = ResolveValue(answer.Value, destination);
    } else if (options_.Required) {
      err = ErrInputEmpty();
    }
    if (!err) return {};
    // The untranslated error is returned, so a caller can still match it with IsInputError.
    if (options_.NoLoop) return err;
    Complain(Complaint(err));
  }
}

common::Result<std::string> Prompt::ChoicesPrompt(const Destination& destination) const {
  std::string* const* text = std::get_if<std::string*>(&destination);
  if (!text) {
    return {{},
            common::Error(common::Sprintf(
                "%s (unsupported destination type: %T)",
                {message_, common::FormatArg().Named(DestinationTypeName(destination))}))};
  }
  // A null text variable would have nothing to show as the default nor to fill.
  if (!*text) return {{}, common::Error(message_ + " (invalid destination: nil)")};
  std::string question = message_;
  size_t default_position = 0;
  // A later equal entry overwrites the position: with x, y, x and the current text "x" the
  // question ends in " (3)".
  for (size_t i = 0; i < choices_.size(); ++i) {
    question += common::Sprintf("\n%d. %s", {i + 1, choices_[i]});
    if (choices_[i] == **text) default_position = i + 1;
  }
  question += i18n::T("\nEnter a number");
  if (options_.HideDefault || options_.Required) return {question, {}};
  if (default_position == 0) return {question + " ()", {}};
  return {question + common::Sprintf(" (%d)", {default_position}), {}};
}

common::Error Prompt::ResolveChoices(const Destination& destination) {
  const auto question = ChoicesPrompt(destination);
  if (question.Err) return question.Err;
  // ChoicesPrompt has already refused other destination types and a null pointer, so std::get
  // cannot throw here.
  std::string* text = std::get<std::string*>(destination);
  for (;;) {
    const auto answer = Read(question.Value);
    if (answer.Err) return ReadFailed(answer.Err);
    common::Error err;
    // Zero means that nothing was chosen. A typed 0 fails the range test, so only an empty
    // optional answer reaches the store with it.
    int64_t chosen = 0;
    const std::string& a = answer.Value;
    if (!a.empty()) {
      // std::from_chars accepts a minus but no plus, so one leading plus is skipped. It stays when
      // a minus follows, or "+-5" would be read as -5.
      const char* first = a.data() + (a[0] == '+' && a.size() > 1 && a[1] != '-' ? 1 : 0);
      const auto r = std::from_chars(first, a.data() + a.size(), chosen);
      // The pointer test refuses trailing text such as "2x". A number beyond 64 bits sets ec and
      // so counts as not a number, not as out of range.
      if (r.ec != std::errc() || r.ptr != a.data() + a.size()) {
        err = ErrInputNotNumber();
      } else if (chosen < 1 || static_cast<uint64_t>(chosen) > choices_.size()) {
        err = ErrInputOutOfRange();
      }
    } else if (options_.Required) {
      err = ErrInputEmpty();
    }
    if (!err) {
      if (chosen > 0) *text = choices_[static_cast<size_t>(chosen - 1)];
      return {};
    }
    if (options_.NoLoop) return err;
    Complain(i18n::T("Please enter a number between 1 to {{.Count}}.",
                     {{"Count", common::FormatArg(choices_.size())}}));
  }
}

void Prompt::Complain(const std::string& text) { Writer->Write(FailureColor(text) + "\n"); }

common::Result<std::string> Prompt::Read(const std::string& question) {
  Writer->Write(common::Sprintf("%s%s ", {question, PromptColor(">")}));
  const auto* file = dynamic_cast<const FileReader*>(Reader.get());
  const bool console = file != nullptr && IsConsole(file->Handle());
  common::Result<std::string> answer;
  if (options_.HideInput) {
    // A console answer keeps its outer blanks, while ReadLine trims them from a piped one.
    answer = console ? ReadPassword(file->Handle()) : ReadLine(*Reader);
    // Hidden typing leaves the cursor on the question's line.
    Writer->Write("\n");
  } else {
    // After a failed read the value is empty, so the echo is a bare line feed that closes the
    // question's line.
    answer = ReadLine(*Reader);
    // Without a console nobody echoed the answer; show it so the transcript reads as a dialogue.
    if (!console) Writer->Write(answer.Value + "\n");
  }
  return answer;
}

common::Result<std::string> ReadLine(common::Reader& reader) {
  // Bytes are kept as they arrive, so UTF-8 answers reach the caller intact.
  std::string line;
  char c;
  for (;;) {
    // Reading single bytes takes nothing beyond the line feed, which leaves the next line for the
    // next question.
    const auto n = reader.Read(&c, 1);
    if (n.Err) return {{}, n.Err};
    // A line cut off by the end of input is not taken for an answer.
    if (n.Value == 0) return {{}, common::Error(kEndOfInput)};
    if (c == '\n') break;
    line += c;
  }
  // Answers are trimmed of white space as Unicode defines it.
  return {std::string(common::TrimUnicodeSpace(line)), {}};
}

common::Result<std::string> ReadPassword(NativeHandle handle) {
  const auto mode = ReadConsoleMode(handle);
  if (mode.Err) return {{}, mode.Err};
  // The guard gets the saved mode before echo goes off, so an interrupt right afterwards can
  // already restore it.
  InterruptGuard guard(handle, mode.Value, kInterruptExitStatus);
  if (common::Error err = DisableEcho(handle)) return {{}, err};
  std::string line;
  common::Error err;
  char c;
  for (;;) {
    const auto n = ReadHandle(handle, &c, 1);
    if (n.Err) {
      // Leaving the loop instead of returning lets the console mode be restored first.
      err = n.Err;
      break;
    }
    if (n.Value == 0) {
      // Unlike in ReadLine, a line cut off by the end of input counts: "abc" without a line feed
      // is returned.
      if (line.empty()) err = common::Error(kEndOfInput);
      break;
    }
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  RestoreConsoleMode(handle, mode.Value);
  if (err) return {{}, err};
  return {line, {}};
}

}  // namespace terminal
