#include "common/json_fields.hpp"

#include "common/unicode_case.hpp"
#include "common/utf8.hpp"

namespace json_fields {
namespace {

// The host's reader refuses deeper documents; the limit also keeps every
// recursive walk of a parsed value within a safe stack depth.
constexpr int kMaxDepth = 10000;

bool TooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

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
      return "number " + json_write::ToString(j);
    default:
      return "value";
  }
}

}  // namespace

common::Result<Json> Parse(std::string_view bytes) {
  const std::string text = common::ToValidUtf8(bytes);
  if (TooDeep(text)) return {{}, common::Error("json: exceeded max depth")};
  try {
    return {Json::parse(text), {}};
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
  if (first) return;
  std::string message = "json: cannot unmarshal " + KindOf(got) + " into ";
  message += field.empty() ? std::string("a value") : "field " + std::string(field);
  message += " of type " + std::string(want);
  first = common::Error(std::move(message));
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
}  // namespace json_fields
