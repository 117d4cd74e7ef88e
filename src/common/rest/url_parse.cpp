#include "common/rest/url_parse.hpp"

#include <string_view>

#include "common/format.hpp"

namespace common::rest {
namespace {

// Which part of the URL a text is, for the characters it may hold.
enum class Part { kUser, kHost, kZone, kPath, kFragment };

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether a host (or zone) may not hold `c` unescaped.
bool NotAllowedInHost(unsigned char c) {
  if (IsAlnum(c)) return false;
  return std::string_view("!$&'()*+,;=:[]<>\"-_.~").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

common::Error EscapeError(std::string_view escape) {
  return common::Error(common::Sprintf("invalid URL escape %q", {escape}));
}

// The checks of decoding `s` as `part`: every "%" starts two hex digits, and
// a host holds only its own characters.
common::Error CheckEscapes(std::string_view s, Part part) {
  const bool host_like = part == Part::kHost || part == Part::kZone;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        return EscapeError(s.substr(i, 3));
      }
      const std::string_view escape = s.substr(i, 3);
      // In a host an escape may only stand for a non-ASCII byte (or be the
      // "%25" that introduces a zone).
      if (part == Part::kHost && HexValue(s[i + 1]) < 8 && escape != "%25") {
        return EscapeError(escape);
      }
      if (part == Part::kZone) {
        const auto v = static_cast<unsigned char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
        if (escape != "%25" && v != ' ' && v < 0x80 && NotAllowedInHost(v)) {
          return EscapeError(escape);
        }
      }
      i += 2;
    } else if (host_like && c < 0x80 && NotAllowedInHost(c)) {
      return common::Error(
          common::Sprintf("invalid character %q in host name", {std::string_view(&s[i], 1)}));
    }
  }
  return {};
}

// An empty port or ":" followed by digits only.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

common::Error CheckHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return common::Error("missing ']' in host");
    const std::string_view port = host.substr(close + 1);
    if (!ValidOptionalPort(port)) {
      return common::Error(common::Sprintf("invalid port %q after host", {port}));
    }
    // An IPv6 zone ("%25eth0") has its own characters.
    if (const size_t zone = host.substr(0, close).find("%25"); zone != std::string_view::npos) {
      if (auto err = CheckEscapes(host.substr(0, zone), Part::kHost)) return err;
      if (auto err = CheckEscapes(host.substr(zone, close - zone), Part::kZone)) return err;
      return CheckEscapes(host.substr(close), Part::kHost);
    }
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon);
    if (!ValidOptionalPort(port)) {
      return common::Error(common::Sprintf("invalid port %q after host", {port}));
    }
  }
  return CheckEscapes(host, Part::kHost);
}

bool ValidUserinfo(std::string_view userinfo) {
  for (unsigned char c : userinfo) {
    if (IsAlnum(c)) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) ==
        std::string_view::npos) {
      return false;
    }
  }
  return true;
}

common::Error CheckAuthority(std::string_view authority) {
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return CheckHost(authority);
  if (auto err = CheckHost(authority.substr(at + 1))) return err;
  const std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return common::Error("net/url: invalid userinfo");
  const size_t colon = userinfo.find(':');
  if (auto err = CheckEscapes(userinfo.substr(0, colon), Part::kUser)) return err;
  if (colon == std::string_view::npos) return {};
  return CheckEscapes(userinfo.substr(colon + 1), Part::kUser);
}

// The URL without its fragment.
common::Error CheckWithoutFragment(std::string_view url) {
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return common::Error("net/url: invalid control character in URL");
  }
  if (url == "*") return {};
  // A scheme is letters, then letters, digits, "+", "-" or "."; anything
  // else before the first ":" means there is none.
  std::string_view rest = url;
  bool has_scheme = false;
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return common::Error("missing protocol scheme");
      has_scheme = true;
      rest = url.substr(i + 1);
    }
    break;
  }
  rest = rest.substr(0, rest.find('?'));
  if (rest.empty() || rest[0] != '/') {
    if (has_scheme) return {};  // opaque: "mailto:x@y"
    const std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return common::Error("first path segment in URL cannot contain colon");
    }
  }
  if ((has_scheme || !rest.starts_with("///")) && rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (auto err = CheckAuthority(rest.substr(0, slash))) return err;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return CheckEscapes(rest, Part::kPath);
}

}  // namespace

common::Error CheckURL(const std::string& raw_url) {
  const size_t hash = raw_url.find('#');
  const std::string_view url = std::string_view(raw_url).substr(0, hash);
  if (auto err = CheckWithoutFragment(url)) {
    return common::Error(common::Sprintf("parse %q: %v", {url, err}));
  }
  if (hash == std::string::npos) return {};
  if (auto err = CheckEscapes(std::string_view(raw_url).substr(hash + 1), Part::kFragment)) {
    return common::Error(common::Sprintf("parse %q: %v", {raw_url, err}));
  }
  return {};
}

}  // namespace common::rest
