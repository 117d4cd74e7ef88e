// The printf-style formatter with the host's verbs (%s %d %v %q %T %%), and the
// text forms of floats.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace common {

/// One argument of `Sprintf`: a value together with the type name that `%T`
/// shows and that bad-verb markers quote.
class FormatArg {
 public:
  enum class Kind { kNil, kString, kSigned, kUnsigned, kFloat, kBool, kError };

  FormatArg() : kind_(Kind::kNil), type_("<nil>") {}
  FormatArg(const char* s) : kind_(Kind::kString), type_("string"), text_(s ? s : "") {}
  FormatArg(std::string_view s) : kind_(Kind::kString), type_("string"), text_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::kString), type_("string"), text_(s) {}
  FormatArg(bool b) : kind_(Kind::kBool), type_("bool"), i_(b) {}
  FormatArg(int v) : kind_(Kind::kSigned), type_("int"), i_(v) {}
  FormatArg(long v) : kind_(Kind::kSigned), type_("int64"), i_(v) {}
  FormatArg(long long v) : kind_(Kind::kSigned), type_("int64"), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::kUnsigned), type_("uint"), u_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::kUnsigned), type_("uint64"), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::kUnsigned), type_("uint64"), u_(v) {}
  FormatArg(float v) : kind_(Kind::kFloat), type_("float32"), f_(v), single_(true) {}
  FormatArg(double v) : kind_(Kind::kFloat), type_("float64"), f_(v) {}
  FormatArg(const Error& e)
      : kind_(Kind::kError), type_("*errors.errorString"), text_(e.Message()) {}

  /// The same value shown under another type name by `%T` (e.g. "int8", "*string").
  FormatArg Named(std::string type_name) const {
    FormatArg copy = *this;
    copy.type_ = std::move(type_name);
    return copy;
  }

  Kind ArgKind() const { return kind_; }
  const std::string& TypeName() const { return type_; }
  const std::string& Text() const { return text_; }
  int64_t AsSigned() const { return i_; }
  uint64_t AsUnsigned() const { return u_; }
  double AsFloat() const { return f_; }
  bool IsSinglePrecision() const { return single_; }

 private:
  Kind kind_;
  std::string type_;
  std::string text_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  bool single_ = false;
};

/// printf-style formatting with the verbs %s, %d, %v, %q, %T and %%, as the
/// host CLI formats its messages: a verb that does not fit its argument prints
/// "%!d(string=text)", a missing argument "%!s(MISSING)", surplus arguments
/// "%!(EXTRA type=value, ...)". Flags are accepted; width (in characters) and
/// "-" pad, inside a marker the value only.
/// The format is always treated as a format, also without arguments.
std::string Sprintf(std::string_view format, std::initializer_list<FormatArg> args = {});

/// The default text form of a value (what %v prints).
std::string DefaultText(const FormatArg& arg);

/// How `FormatShortest` lays out the shortest digits of a float.
struct FloatLayout {
  /// Exponent form when the decimal exponent is below this...
  int MinExponent = -4;
  /// ...or at least this; otherwise plain decimal form.
  int MaxExponent = 21;
  /// Exponent written with at least two digits ("1e-07") rather than as is ("1e-7").
  bool TwoDigitExponent = true;
  bool SinglePrecision = false;
};

/// The shortest digits that read back to the same value, laid out as asked.
/// Not-finite values give "NaN", "+Inf" and "-Inf".
std::string FormatShortest(double value, const FloatLayout& layout);

/// A float as %v prints it: the shortest digits that read back to the same
/// value, with an exponent below 1e-4 and from 1e6 on ("3", "0.5", "1e+06",
/// "1.234567895e+08", "+Inf").
std::string ShortestFloat(double value, bool single_precision = false);

/// The shortest digits that read back to the same value, never with an
/// exponent ("12345678901234567000", "0.000001").
std::string ShortestFixed(double value);

/// A text in double quotes with escapes (\n, \t, \", \\, \x.. for invalid bytes,
/// \u.... and \U........ for characters that are not printable).
std::string Quote(std::string_view text);

}  // namespace common
