/*
 * Converts between maps of names to values and the text of a query, and merges parameters into the
 * query of a URL. Parsing cuts at "&" and "=" before it decodes, and encoding escapes before it
 * joins, so a separator inside a name or value survives the round trip. MergeQuery cuts the URL
 * into parts, sends its query through ParseQuery, adds the new values and writes the result with
 * EncodeValues. A bad escape found by QueryUnescape travels up as the error of each caller.
 */
#include "common/rest/url_values.hpp"

#include "common/format.hpp"
#include "common/strings.hpp"

namespace common::rest {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string QueryEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The byte must be unsigned: 0xC3 then gives the indexes 12 and 3, "%C3", where a negative char
  // would index outside kHex.
  for (unsigned char c : s) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

common::Result<std::string> QueryUnescape(std::string_view s) {
  common::Result<std::string> r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r.Value += ' ';
    } else if (s[i] != '%') {
      r.Value += s[i];
    } else {
      // A digit past the end counts as a bad one, so "%" and "%4" fail just as "%zz" does.
      const int hi = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
      const int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        // The message quotes at most three bytes from the percent sign. `r.Value` still holds the
        // text decoded so far, so a caller has to test `Err` first.
        r.Err =
            common::Error(common::Sprintf("invalid URL escape %q", {std::string(s.substr(i, 3))}));
        return r;
      }
      r.Value += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return r;
}

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [name, list] : values) {
    const std::string key = QueryEscape(name);
    for (const auto& v : list) {
      // Each pair writes at least "=", so `out` is empty only before the first pair.
      if (!out.empty()) out += '&';
      out += key;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

common::Result<Values> ParseQuery(std::string_view query) {
  common::Result<Values> r;
  for (const std::string& piece : common::Split(query, '&')) {
    const std::string_view pair = piece;
    // Split gives one empty piece for an empty query; skipping it avoids a parameter without a
    // name, as in "a=1&&b=2".
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // The first "=" ends the name, so "a=b=c" has the value "b=c". Without one, `eq` is npos and
    // the whole piece is the name, with an empty value.
    auto key = QueryUnescape(pair.substr(0, eq));
    auto value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // A parameter that cannot be decoded is refused rather than dropped, so
    // that a request never goes out without part of what the caller asked.
    if (key.Err) return {{}, key.Err};
    if (value.Err) return {{}, value.Err};
    r.Value[key.Value].push_back(std::move(value.Value));
  }
  return r;
}

common::Result<std::string> MergeQuery(const std::string& raw_url, const Values& params) {
  // With nothing to merge the URL goes back byte for byte, before the checks and the re-encoding
  // below.
  if (raw_url.empty() || params.empty()) return {raw_url, {}};
  for (unsigned char c : raw_url) {
    if (c < 0x20 || c == 0x7f) {
      return {{},
              common::Error(common::Sprintf("parse %q: net/url: invalid control character in URL",
                                            {raw_url}))};
    }
  }
  std::string_view rest(raw_url);
  std::string_view fragment;
  // The fragment comes off first, since a "?" behind "#" belongs to it. It keeps its "#" and is
  // put back as it was.
  const size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  const size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  auto existing = ParseQuery(query);
  if (existing.Err) {
    return {{}, common::Error(common::Sprintf("parse %q: %v", {raw_url, existing.Err}))};
  }
  for (const auto& [name, list] : params) {
    auto& into = existing.Value[name];
    into.insert(into.end(), list.begin(), list.end());
  }
  std::string out(rest);
  out += '?';
  out += EncodeValues(existing.Value);
  out += fragment;
  return {out, {}};
}

}  // namespace common::rest
