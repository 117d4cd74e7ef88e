#include "common/json_fields.hpp"

#include <cmath>
#include <cstdlib>
#include <map>

#include "common/unicode_case.hpp"
#include "common/utf8.hpp"

namespace common {
namespace {

// The host's reader refuses deeper documents; the limit also keeps every
// recursive walk of a parsed value within a safe stack depth.
constexpr int kMaxDepth = 10000;

// What the scan of a document found before the library parses it.
struct Scanned {
  /// The text to parse: escapes of lone surrogates as \ufffd, numbers kept
  /// as written replaced by 0.
  std::string text;
  /// The literal of each number kept as written, by the number's position
  /// among all numbers of the document.
  std::map<std::size_t, std::string> literals;
};

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// A number the library cannot hold the way the host reads it: "-0", which
// it takes as the integer 0, and one beyond the float range, which it refuses.
bool KeptAsWritten(std::string_view number) {
  if (number == "-0") return true;
  if (!IsJsonNumber(number)) return false;
  const std::string text(number);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isinf(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `text[i]` starts "\uXXXX" (exactly four hexadecimal digits) naming a
// high or a low surrogate. Anything else after "\u" is left to the library,
// which refuses it as the host does.
bool IsSurrogateEscape(std::string_view text, std::size_t i, bool high) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
  unsigned unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int digit = HexDigit(text[k]);
    if (digit < 0) return false;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return high ? (unit >= 0xD800 && unit <= 0xDBFF) : (unit >= 0xDC00 && unit <= 0xDFFF);
}

// One pass over the document outside the library: depth, NUL bytes (which
// the library takes as the end of the input), lone surrogates and numbers.
common::Result<Scanned> Scan(std::string_view text) {
  Scanned out;
  out.text.reserve(text.size());
  int depth = 0;
  std::size_t numbers = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      out.text += c;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') {
          out.text += text[i];
          continue;
        }
        // A high surrogate followed by a low one is a pair; any other
        // surrogate escape reads as U+FFFD.
        if (IsSurrogateEscape(text, i, true) && IsSurrogateEscape(text, i + 6, false)) {
          out.text.append(text, i, 12);
          i += 11;
        } else if (IsSurrogateEscape(text, i, true) || IsSurrogateEscape(text, i, false)) {
          out.text += "\\ufffd";
          i += 5;
        } else if (i + 1 < text.size()) {
          out.text.append(text, i, 2);
          ++i;
        } else {
          out.text += text[i];
        }
      }
      if (i < text.size()) out.text += text[i++];
      continue;
    }
    if (c == '\0') {
      return {{}, common::Error("json: invalid character '\\x00' at offset " + std::to_string(i))};
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i;
      while (end < text.size() && IsNumberChar(text[end])) ++end;
      const std::string_view number = text.substr(i, end - i);
      if (KeptAsWritten(number)) {
        out.literals.emplace(numbers, number);
        out.text += '0';
      } else {
        out.text.append(number);
      }
      ++numbers;
      i = end;
      continue;
    }
    if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return {{}, common::Error("json: exceeded max depth")};
    } else if (c == ']' || c == '}') {
      --depth;
    }
    out.text += c;
    ++i;
  }
  return {std::move(out), {}};
}

// Builds the document like the library's own parser, but puts each number
// kept as written in as its literal.
class DomWithLiterals {
 public:
  DomWithLiterals(Json& root, const std::map<std::size_t, std::string>& literals)
      : dom_(root, true), literals_(literals) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) {
    return Literal() ? AddLiteral() : dom_.number_integer(v);
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    return Literal() ? AddLiteral() : dom_.number_unsigned(v);
  }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    return Literal() ? AddLiteral() : dom_.number_float(v, s);
  }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(Json::string_t& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    return dom_.parse_error(position, token, ex);
  }

 private:
  bool Literal() { return literals_.count(next_++) != 0; }
  bool AddLiteral() {
    Json::binary_t literal = common::NumberLiteral(literals_.at(next_ - 1)).get_binary();
    return dom_.binary(literal);
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  const std::map<std::size_t, std::string>& literals_;
  std::size_t next_ = 0;
};

std::string KindOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number " + common::ToString(j);
    case Json::value_t::binary:
      if (const auto literal = common::AsNumberLiteral(j); !literal.empty()) {
        return "number " + std::string(literal);
      }
      return "value";
    default:
      return "value";
  }
}

}  // namespace

common::Result<Json> Parse(std::string_view bytes) {
  auto scanned = Scan(common::ToValidUtf8(bytes));
  if (scanned.Err) return {{}, scanned.Err};
  try {
    Json doc;
    DomWithLiterals builder(doc, scanned.Value.literals);
    Json::sax_parse(scanned.Value.text, &builder);
    return {std::move(doc), {}};
  } catch (const Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (const auto close = what.find("] "); close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    return {{}, common::Error("json: " + std::string(what))};
  }
}

namespace detail {

void Failure::Set(const Json& got, std::string_view field, std::string_view want) {
  if (First) return;
  std::string message = "json: cannot unmarshal " + KindOf(got) + " into ";
  message += field.empty() ? std::string("a value") : "field " + std::string(field);
  message += " of type " + std::string(want);
  First = common::Error(std::move(message));
}

std::size_t Match(std::span<const std::string_view> keys, std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (common::EqualFold(keys[i], key)) return i;
  }
  return keys.size();
}

std::string Path(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  std::string path(prefix);
  path += '.';
  path += key;
  return path;
}

}  // namespace detail
}  // namespace common
