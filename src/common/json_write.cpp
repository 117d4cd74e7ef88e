/*
 * Turns an ordered_json document into text by walking it with an explicit stack of open
 * containers. The free Write runs a Writer over a local string: Begin writes a scalar whole or
 * pushes a container, and the Writer's loop adds commas, keys, line breaks and closing brackets as
 * each container's members run out. Strings and floats go through AppendString and AppendFloat,
 * which callers can also use alone. The caller's string is assigned only after the whole document
 * succeeded, so a failure leaves it as it was.
 */
#include "json_write.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/format.hpp"
#include "common/utf8.hpp"

namespace common {
namespace {

using Json = nlohmann::ordered_json;

const char kHex[] = "0123456789abcdef";

// Writes a value without recursion: documents may nest 10000 deep, and a
// stack frame per level overflows smaller stacks (and a sanitizer build's).
class Writer {
 public:
  Writer(const Options& options, std::string* out) : options_(options), out_(*out) {}

  /// Writes `root`; false when a value cannot be written (see error()).
  bool Write(const Json& root) {
    if (!Begin(root)) return false;
    while (!open_.empty()) {
      Open& top = open_.back();
      const int depth = static_cast<int>(open_.size());
      const bool is_object = top.container->is_object();
      const size_t size = is_object ? top.members.size() : top.container->size();
      // Begin writes empty containers whole, so a container on the stack has had at least one
      // member written by the time this holds.
      if (top.next == size) {
        // The closing bracket belongs one level out: with one container open, depth is 1, so its
        // members are indented two spaces and its bracket none.
        Newline(depth - 1);
        out_ += is_object ? '}' : ']';
        open_.pop_back();
        continue;
      }
      if (top.next > 0) out_ += ',';
      Newline(depth);
      const Json* item;
      if (is_object) {
        const auto* member = top.members[top.next];
        AppendString(out_, member->first);
        out_ += options_.Pretty ? ": " : ":";
        item = &member->second;
      } else {
        item = &(*top.container)[top.next];
      }
      // This has to come before Begin, whose push_back may reallocate open_ and leave `top`
      // dangling.
      ++top.next;
      if (!Begin(*item)) return false;
    }
    return true;
  }

  /// Why Write returned false.
  const common::Error& Error() const { return error_; }

 private:
  /// A container whose members are being written.
  struct Open {
    // Borrowed from the document passed to Write, as are the member pointers, so the document must
    // not change during the walk.
    const Json* container;
    /// An object's members in output order.
    std::vector<const Json::object_t::value_type*> members;
    // Index of the next member to write; equal to the size once all are written.
    size_t next = 0;
  };

  // Writes a scalar or an empty container whole; opens any other container.
  bool Begin(const Json& v) {
    switch (v.type()) {
      case Json::value_t::null:
      case Json::value_t::discarded:
        out_ += "null";
        return true;
      case Json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return true;
      case Json::value_t::number_integer:
        out_ += std::to_string(v.get<int64_t>());
        return true;
      // Kept apart from the signed case so that values above the int64_t maximum, such as
      // 18446744073709551615, do not come out negative.
      case Json::value_t::number_unsigned:
        out_ += std::to_string(v.get<uint64_t>());
        return true;
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        // JSON has no spelling for these. NaN is tested first in the message because `d > 0` is
        // false for it too, which would report it as "-Inf".
        if (!std::isfinite(d)) {
          error_ = common::Error("json: unsupported value: " + std::string(std::isnan(d) ? "NaN"
                                                                           : d > 0       ? "+Inf"
                                                                                         : "-Inf"));
          return false;
        }
        AppendFloat(out_, d);
        return true;
      }
      case Json::value_t::string:
        AppendString(out_, v.get_ref<const std::string&>());
        return true;
      case Json::value_t::binary:
        // A number literal goes out unquoted and unchanged. An empty one cannot be told from an
        // ordinary binary value and ends in the error below.
        if (const auto literal = AsNumberLiteral(v); !literal.empty()) {
          out_ += literal;
          return true;
        }
        error_ = common::Error("json: unsupported type: binary");
        return false;
      case Json::value_t::array:
        if (v.empty()) {
          out_ += "[]";
        } else {
          out_ += '[';
          open_.push_back({&v, {}, 0});
        }
        return true;
      case Json::value_t::object:
        if (v.empty()) {
          out_ += "{}";
        } else {
          out_ += '{';
          open_.push_back({&v, Members(v), 0});
        }
        return true;
    }
    return true;
  }

  // Collects pointers, so sorting copies no values and leaves the document's own order alone. It
  // runs for each non-empty object as Begin opens it, which is how kSorted reaches every level.
  std::vector<const Json::object_t::value_type*> Members(const Json& object) const {
    std::vector<const Json::object_t::value_type*> members;
    members.reserve(object.size());
    for (const auto& member : object.get_ref<const Json::object_t&>()) members.push_back(&member);
    if (options_.KeyOrder == KeyOrder::kSorted) {
      // std::string compares its bytes as unsigned, so "Z" (0x5A) sorts before "a" (0x61), and
      // UTF-8 lead bytes such as 0xC3 sort after all ASCII.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
    }
    return members;
  }

  void Newline(int depth) {
    if (!options_.Pretty) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(depth) * 2, ' ');
  }

  // Both are references, so the options and the output string must outlive the Writer.
  const Options& options_;
  std::string& out_;
  // The innermost container is last, and the size is the current nesting depth.
  std::vector<Open> open_;
  common::Error error_;
};

}  // namespace

// The text is not checked here, and the writer emits it without quotes, so the caller must pass a
// valid JSON number.
Json NumberLiteral(std::string_view text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberLiteralSubtype);
}

// The view points into the bytes held by `value` and is valid only while that value lives
// unchanged.
std::string_view AsNumberLiteral(const Json& value) {
  if (!value.is_binary()) return {};
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kNumberLiteralSubtype) return {};
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

namespace {

// ASCII that is written as it is.
bool IsPlain(unsigned char c) {
  // DEL (0x7F) counts as plain, since JSON demands escapes only for control characters below 0x20.
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain text, nearly all of any text, are copied whole.
    size_t end = i;
    while (end < s.size() && IsPlain(static_cast<unsigned char>(s[end]))) ++end;
    if (end != i) {
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t n = common::Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\ufffd";
      // Only one byte is skipped, so each bad byte gets its own replacement and a valid sequence
      // right after it is still found.
      ++i;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // The 0xFE mask above drops the lowest bit, letting A8 and A9 both through; the last byte
      // then picks the escape.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  out += '"';
}

// Does not test for NaN or infinity itself; Begin turns those away before calling it.
void AppendFloat(std::string& out, double value) {
  // Decimal form from 1e-6 up to 1e21, exponent form ("1e-7", "1e+21") outside.
  out += common::FormatShortest(value,
                                {.MinExponent = -6, .MaxExponent = 21, .TwoDigitExponent = false});
}

common::Error Write(const Json& value, const Options& options, std::string* out) {
  std::string text;
  Writer writer(options, &text);
  if (!writer.Write(value)) return writer.Error();
  *out = std::move(text);
  return {};
}

std::string ToString(const Json& value, const Options& options) {
  std::string out;
  // An Error tests true when it holds a failure. Every written document has at least one
  // character, so an empty result can only mean failure.
  if (Write(value, options, &out)) return {};
  return out;
}

}  // namespace common
