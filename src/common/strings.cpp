/*
 * Splits text, trims blanks from its ends and rewrites terminal controls as visible escapes. The
 * trim functions return views into the caller's text, which must outlive them, while Split and
 * EscapeControls return copies.
 */
#include "common/strings.hpp"

#include <cstdio>

namespace common {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    // After a separator at the very end `start` equals the size, which find and substr accept, so
    // ".a." ends with an empty piece.
    start = at + 1;
  }
}

std::string_view TrimAsciiSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // A character that is not blank exists here, so the second search can't fail. For " a b\t" the
  // positions are 1 and 3, and the length is 3 - 1 + 1 = 3.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

namespace {

// Whole UTF-8 sequences are compared, so a character that shares only its first byte with a space
// is not cut apart.
constexpr std::string_view kUnicodeSpaces[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view text) {
  // Passes repeat until one removes nothing, because removing one space can uncover another that
  // stands earlier in the table, such as a blank behind U+2028.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::string_view space : kUnicodeSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

namespace {

const char* NamedControl(char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '\v':
      return "\\v";
    // No name: the caller falls back to the \x form.
    default:
      return nullptr;
  }
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if ((c < 0x20 && c != '\n' && c != '\t' && !line_end) || c == 0x7f) {
      if (const char* named = NamedControl(text[i])) {
        out += named;
      } else {
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
      }
    } else if (c == 0xc2 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
      // U+0080 to U+009F.
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
      out += escape;
      ++i;
    } else {
      // Other bytes are copied unchanged, even a lone 0xC2 that is not valid UTF-8.
      out += text[i];
    }
  }
  return out;
}

}  // namespace common
