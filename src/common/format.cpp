/*
 * Builds text from a format string and typed arguments, and writes floats with the shortest digits
 * that read back unchanged. Sprintf walks the format, collects the side and width in a Padding,
 * and hands each verb with the next argument to FormatValue, which chooses a text form and pads it
 * or has BadVerb wrap the value in a marker. DefaultText gives the plain form for %v, integers,
 * markers and surplus arguments, and sends floats through ShortestFloat to FormatShortest. A
 * mismatch between format and arguments is reported inside the result, as text starting with "%!",
 * so callers get no separate error.
 */
#include "common/format.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/unicode_tables.hpp"
#include "common/utf8.hpp"

namespace common {
namespace {

// `digits` is a minimum width filled with zeros: value 1 with prefix "\x" and 2 digits gives
// "\x01". The longest use, "\U" with 8 digits, takes 10 characters and fits the buffer.
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

// Letters, marks, numbers, punctuation and symbols; of the separators only
// the ASCII blank. Everything else (other blanks, line and paragraph
// separators, control and format characters, private use, unassigned) is
// shown escaped, so that a quoted text shows what it really holds.
bool IsPrintable(char32_t cp) {
  if (cp == ' ') return true;
  return IsGraphicRune(cp);
}

// The tests run from specific to general: named escapes, then the quote in use, then ranges of
// code points. Moving the range tests up would turn a newline into "\x0a".
void AppendQuotedRune(std::string& out, char32_t cp, char quote) {
  switch (cp) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Just the delimiter in use is escaped, so an apostrophe inside double quotes stays as it is.
  if (cp == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
    return;
  }
  if (cp < 0x20 || cp == 0x7F) {
    AppendHex(out, "\\x", cp, 2);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (!IsPrintable(cp)) {
    AppendHex(out, cp < 0x10000 ? "\\u" : "\\U", cp, cp < 0x10000 ? 4 : 8);
  } else {
    AppendUtf8(out, cp);
  }
}

// The width and side a verb asked for.
struct Padding {
  size_t width = 0;
  bool left = false;
};

// `text` padded with blanks to the width in characters (an invalid byte
// counts as one), as the host pads.
std::string Padded(std::string text, const Padding& pad) {
  const size_t count = CodePointCount(text);
  if (count >= pad.width) return text;
  // The early return above keeps this unsigned subtraction from wrapping round to a huge count.
  const std::string blanks(pad.width - count, ' ');
  return pad.left ? text + blanks : blanks + text;
}

// The marker of a verb that does not fit its argument: the value inside is
// padded, the marker around it and <nil> are not.
std::string BadVerb(char verb, const FormatArg& arg, const Padding& pad) {
  // For example, "%5d" given the string "ab" yields "%!d(string=   ab)".
  std::string out = "%!";
  out += verb;
  out += '(';
  if (arg.ArgKind() == FormatArg::Kind::kNil) {
    out += "<nil>";
  } else {
    out += arg.TypeName();
    out += '=';
    out += Padded(DefaultText(arg), pad);
  }
  out += ')';
  return out;
}

// A bool has its own kind even though it is stored in the signed field, so %d marks it as a
// mismatch.
bool IsInteger(const FormatArg& arg) {
  return arg.ArgKind() == FormatArg::Kind::kSigned || arg.ArgKind() == FormatArg::Kind::kUnsigned;
}

std::string FormatValue(char verb, const FormatArg& arg, const Padding& pad) {
  using Kind = FormatArg::Kind;
  switch (verb) {
    case 'v':
      return Padded(DefaultText(arg), pad);
    case 'T':
      return Padded(arg.TypeName(), pad);
    case 's':
      if (arg.ArgKind() == Kind::kString || arg.ArgKind() == Kind::kError)
        return Padded(arg.Text(), pad);
      return BadVerb(verb, arg, pad);
    case 'd':
      if (IsInteger(arg)) return Padded(DefaultText(arg), pad);
      return BadVerb(verb, arg, pad);
    case 'q':
      if (arg.ArgKind() == Kind::kString || arg.ArgKind() == Kind::kError)
        return Padded(Quote(arg.Text()), pad);
      if (IsInteger(arg)) {
        // An integer is quoted as the character whose code point it is.
        const uint64_t v = arg.ArgKind() == Kind::kSigned ? static_cast<uint64_t>(arg.AsSigned())
                                                          : arg.AsUnsigned();
        // A negative value turns into a huge unsigned one, so the upper bound catches it too: -1
        // is shown as U+FFFD, like a surrogate, while 65 gives 'A'.
        std::string out = "'";
        char32_t cp =
            (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? 0xFFFD : static_cast<char32_t>(v);
        AppendQuotedRune(out, cp, '\'');
        out += '\'';
        return Padded(std::move(out), pad);
      }
      return BadVerb(verb, arg, pad);
    default:
      return BadVerb(verb, arg, pad);
  }
}

}  // namespace

std::string FormatShortest(double value, const FloatLayout& layout) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // Narrowing to float first matters: 0.1f held as a double would need many more digits to read
  // back, but as a float it is just "0.1".
  std::to_chars_result r =
      layout.SinglePrecision
          ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                          std::chars_format::scientific)
          : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // to_chars writes no terminating null, so the length has to come from the returned pointer.
  std::string sci(buf, r.ptr);
  // sci is "[-]d[.ddd]e[+-]xx": split into sign, digits and decimal exponent.
  bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.erase(0, 1);
  const size_t e = sci.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exp = std::atoi(sci.c_str() + e + 1);
  std::string out = negative ? "-" : "";
  if (exp < layout.MinExponent || exp >= layout.MaxExponent) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    const int a = std::abs(exp);
    if (a < 10 && layout.TwoDigitExponent) out += '0';
    out += std::to_string(a);
  } else if (exp < 0) {
    // The digits 12 with exponent -4 get three zeros after the point: "0.00012".
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
    // All digits lie before the point, and zeros fill the remaining places: 15 with exponent 3
    // becomes "1500".
    out += digits;
    out.append(static_cast<size_t>(exp) + 1 - digits.size(), '0');
  } else {
    // The point falls among the digits: 125 with exponent 1 becomes "12.5".
    out.append(digits, 0, static_cast<size_t>(exp) + 1);
    out += '.';
    out.append(digits, static_cast<size_t>(exp) + 1);
  }
  return out;
}

std::string ShortestFloat(double value, bool single_precision) {
  // %v of a float: the shortest digits that read back as the same value,
  // in exponent form from the sixth power of ten on.
  return FormatShortest(value, {.MaxExponent = 6, .SinglePrecision = single_precision});
}

std::string ShortestFixed(double value) {
  // No exponent of a double reaches these bounds, so the exponent form is not used; 1e308 comes
  // out as 309 digits.
  return FormatShortest(value, {.MinExponent = INT_MIN, .MaxExponent = INT_MAX});
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    // A length of 0 means no valid sequence starts here. One byte is escaped and the scan resumes
    // at the next, so valid text after a bad byte is kept.
    if (Utf8SequenceLength(text, i) == 0) {
      // Without the cast, a byte above 0x7F could be sign-extended where char is signed, and print
      // as eight hex digits.
      AppendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    AppendQuotedRune(out, NextCodePoint(text, i), '"');
  }
  out += '"';
  return out;
}

std::string DefaultText(const FormatArg& arg) {
  using Kind = FormatArg::Kind;
  switch (arg.ArgKind()) {
    case Kind::kNil:
      return "<nil>";
    case Kind::kString:
    case Kind::kError:
      return arg.Text();
    case Kind::kSigned:
      return std::to_string(arg.AsSigned());
    case Kind::kUnsigned:
      return std::to_string(arg.AsUnsigned());
    case Kind::kFloat:
      return ShortestFloat(arg.AsFloat(), arg.IsSinglePrecision());
    case Kind::kBool:
      return arg.AsSigned() ? "true" : "false";
  }
  return {};
}

std::string Sprintf(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  // Points at the first unused argument; what is left after the loop is reported as surplus.
  const FormatArg* next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    const size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format, i);
      break;
    }
    out.append(format, i, pct - i);
    i = pct + 1;
    // Flags, width and precision.
    Padding pad;
    // A leading zero is taken here as a flag and not as part of the width, so "%05d" has width 5
    // and pads with blanks.
    while (i < format.size() &&
           std::string_view("+-# 0").find(format[i]) != std::string_view::npos) {
      if (format[i] == '-') pad.left = true;
      ++i;
    }
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // Capping at each digit keeps a long run of digits from overflowing and bounds the padding
      // to a million characters.
      pad.width = std::min<size_t>(pad.width * 10 + static_cast<size_t>(format[i] - '0'), 1000000);
      ++i;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    // The format ended before a verb, so "100%" gives "100%!(NOVERB)". Unused arguments are still
    // listed after it.
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    const char verb = format[i++];
    // A literal percent sign uses up no argument and ignores any width.
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) {
      out += std::string("%!") + verb + "(MISSING)";
    } else {
      // The argument is used up even when the verb does not fit it, which keeps later verbs
      // matched to their own arguments.
      out += FormatValue(verb, *next++, pad);
    }
  }
  // For example, format "x" with the arguments 1 and "a" gives "x%!(EXTRA int=1, string=a)".
  if (next != args.end()) {
    out += "%!(EXTRA ";
    for (bool first = true; next != args.end(); ++next, first = false) {
      if (!first) out += ", ";
      // A nil has no type to name.
      if (next->ArgKind() == FormatArg::Kind::kNil) {
        out += "<nil>";
        continue;
      }
      out += next->TypeName();
      out += '=';
      out += DefaultText(*next);
    }
    out += ')';
  }
  return out;
}

}  // namespace common
