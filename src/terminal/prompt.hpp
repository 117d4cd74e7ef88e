// Prompts: a question with its options and check, and the reading of one answer
// or password.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "terminal/console.hpp"
#include "terminal/destination.hpp"

namespace terminal {

/// The text of the error a prompt gives when input ends before a whole line.
inline constexpr const char* kEndOfInput = "EOF";

/// A caller's check of an answer: an error refuses it.
using ValidateFunc = std::function<common::Error(const std::string& answer)>;

/// How a prompt asks; everything is off by default.
struct PromptOptions {
  /// An empty answer is not accepted.
  bool Required = false;
  /// The answer is read without echo.
  bool HideInput = false;
  /// The default is not shown in the question.
  bool HideDefault = false;
  /// The first unacceptable answer ends the prompt with an error instead of asking again.
  bool NoLoop = false;
  /// The caller's check of a single value; may be empty.
  terminal::ValidateFunc ValidateFunc;
};

/// Asks the user for one value, or for one entry of a numbered list of
/// choices, and stores the answer in the caller's variable.
class Prompt {
 public:
  /// A prompt with `message`; an empty `choices` list asks for a single value.
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
         std::shared_ptr<common::Reader> reader, std::shared_ptr<common::Writer> writer);

  /// Asks until an answer is accepted (or, with NoLoop, refused) and stores it
  /// in `destination`; a choices prompt takes a text variable only.
  common::Error Resolve(const Destination& destination);

  /// Where answers are read; hidden ones without echo when it is a FileReader over a console.
  std::shared_ptr<common::Reader> Reader;
  /// Where the question, complaints and echoes are written.
  std::shared_ptr<common::Writer> Writer;

 private:
  common::Error ResolveSingle(const Destination& destination);
  common::Result<std::string> SinglePrompt(const Destination& destination) const;
  common::Error ResolveChoices(const Destination& destination);
  common::Result<std::string> ChoicesPrompt(const Destination& destination) const;
  common::Result<std::string> Read(const std::string& question);
  void Complain(const std::string& text);

  std::string message_;
  std::vector<std::string> choices_;
  PromptOptions options_;
};

/// Reads one line byte by byte, without the line feed and trimmed of white
/// space at both ends; a read error, or the end of input (kEndOfInput)
/// before the line feed, loses what was read.
common::Result<std::string> ReadLine(common::Reader& reader);

/// Reads one line from the console `handle` with echo off, untrimmed; an
/// interrupt meanwhile restores the console and ends the process with status 2.
common::Result<std::string> ReadPassword(NativeHandle handle);

}  // namespace terminal
