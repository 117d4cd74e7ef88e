#include "json_write.hpp"

#include "common/format.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/utf8.hpp"

namespace json_write {
namespace {

using Json = nlohmann::ordered_json;

const char kHex[] = "0123456789abcdef";

class Writer {
 public:
  Writer(const Options& options, std::string* out) : options_(options), out_(*out) {}

  common::Error Value(const Json& v, int depth) {
    switch (v.type()) {
      case Json::value_t::null:
      case Json::value_t::discarded:
        out_ += "null";
        return {};
      case Json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return {};
      case Json::value_t::number_integer:
        out_ += std::to_string(v.get<int64_t>());
        return {};
      case Json::value_t::number_unsigned:
        out_ += std::to_string(v.get<uint64_t>());
        return {};
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (!std::isfinite(d)) {
          return common::Error("json: unsupported value: " + std::string(std::isnan(d) ? "NaN" : d > 0 ? "+Inf" : "-Inf"));
        }
        AppendFloat(out_, d);
        return {};
      }
      case Json::value_t::string:
        AppendString(out_, v.get_ref<const std::string&>());
        return {};
      case Json::value_t::binary:
        return common::Error("json: unsupported type: binary");
      case Json::value_t::array:
        return Array(v, depth);
      case Json::value_t::object:
        return Object(v, depth);
    }
    return {};
  }

 private:
  void Newline(int depth) {
    if (!options_.pretty) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(depth) * 2, ' ');
  }

  common::Error Array(const Json& v, int depth) {
    if (v.empty()) {
      out_ += "[]";
      return {};
    }
    out_ += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out_ += ',';
      first = false;
      Newline(depth + 1);
      if (auto err = Value(item, depth + 1)) return err;
    }
    Newline(depth);
    out_ += ']';
    return {};
  }

  common::Error Object(const Json& v, int depth) {
    if (v.empty()) {
      out_ += "{}";
      return {};
    }
    std::vector<Json::const_iterator> members;
    members.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) members.push_back(it);
    if (options_.key_order == KeyOrder::kSorted) {
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.key() < b.key(); });
    }
    out_ += '{';
    bool first = true;
    for (const auto& it : members) {
      if (!first) out_ += ',';
      first = false;
      Newline(depth + 1);
      AppendString(out_, it.key());
      out_ += options_.pretty ? ": " : ":";
      if (auto err = Value(it.value(), depth + 1)) return err;
    }
    Newline(depth);
    out_ += '}';
    return {};
  }

  const Options& options_;
  std::string& out_;
};

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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
      ++i;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  out += '"';
}

void AppendFloat(std::string& out, double value) {
  // Decimal form from 1e-6 up to 1e21, exponent form ("1e-7", "1e+21") outside.
  out += common::FormatShortest(value, {.min_exponent = -6, .max_exponent = 21, .two_digit_exponent = false});
}

common::Error Write(const Json& value, const Options& options, std::string* out) {
  std::string text;
  Writer writer(options, &text);
  if (auto err = writer.Value(value, 0)) return err;
  *out = std::move(text);
  return {};
}

std::string ToString(const Json& value, const Options& options) {
  std::string out;
  if (Write(value, options, &out)) return {};
  return out;
}

}  // namespace json_write
