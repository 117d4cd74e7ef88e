/*
 * Finds and hides a secret in text even where it was encoded. The constructor lists the secret's
 * forms (plain, Base64 in both alphabets, and the stable core of Base64 at three alignments) and
 * splits each into units, one per character. MatchUnit gives the ways a unit can stand in a text,
 * MatchAt chains units and backtracks, and HideIn replaces the matches of one pattern after
 * another. HideUserInformation needs no secret: it goes by the shape of a URL.
 */
#include "common/rest/secret_forms.hpp"

#include <cstdint>

#include "common/base64.hpp"
#include "common/utf8.hpp"

namespace common::rest {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the `digits` hex digits at `at`, or -1.
int64_t HexAt(std::string_view text, size_t at, size_t digits) {
  // Too few characters left counts as no match, so callers need not check the length first.
  if (at + digits > text.size()) return -1;
  int64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = HexValue(text[at + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The short JSON escape letter of `c`, or 0.
char ShortEscape(char32_t c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

std::string UrlAlphabet(std::string text) {
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::string Unpadded(std::string text) {
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

}  // namespace

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const size_t length = Utf8SequenceLength(text, i);
    // A byte that starts no valid sequence counts as one character, which also keeps the loop
    // moving.
    i += length == 0 ? 1 : length;
  }
  return count;
}

SecretForms::SecretForms(std::string_view secret, size_t min_core) : secret_(secret) {
  const std::string standard = Base64Encode(secret);
  // Padded forms stand before their unpadded ones because HideIn follows this order: for "ab",
  // hiding "YWI" before "YWI=" would leave the "=" behind.
  std::vector<std::string> texts = {std::string(secret), standard, Unpadded(standard),
                                    UrlAlphabet(standard), Unpadded(UrlAlphabet(standard))};
  // After `lead` other bytes the encoding's characters from the first that
  // only the secret's bits make up to the last such one: the same whatever
  // those bytes are and whatever follows.
  for (size_t lead = 0; lead < 3; ++lead) {
    const std::string encoded = Base64Encode(std::string(lead, '\0') + std::string(secret));
    // Character k holds bits 6k to 6k+5, so `first` rounds up and `end` rounds down. One byte
    // ahead of a four-byte secret puts the secret in bits 8 to 39: first is 13 / 6 = 2, end is 40
    // / 6 = 6, and characters 2 to 5 are kept.
    const size_t first = (8 * lead + 5) / 6;
    const size_t end = 8 * (lead + secret.size()) / 6;
    // Written as a sum because `end` can lie below `first` (1 and 2 for an empty secret with one
    // byte ahead), where the unsigned difference would wrap.
    if (end < first + min_core) continue;
    const std::string core = encoded.substr(first, end - first);
    texts.push_back(core);
    texts.push_back(UrlAlphabet(core));
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    bool seen = false;
    for (size_t u = 0; u < t; ++u) seen = seen || texts[u] == texts[t];
    // Forms coincide when the encoding has no padding, plus or slash. Skipping empty ones keeps
    // every pattern non-empty, which the calls of front() rely on.
    if (seen || texts[t].empty()) continue;
    Pattern pattern;
    const std::string_view text = texts[t];
    for (size_t i = 0; i < text.size();) {
      const size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        // An invalid byte has no code point, so its unit is marked not Valid and no JSON escape is
        // tried for it.
        pattern.push_back({std::string(1, text[i]), 0, false});
        ++i;
        continue;
      }
      size_t next = i;
      const char32_t cp = NextCodePoint(text, next);
      pattern.push_back({std::string(text.substr(i, length)), cp, true});
      i += length;
    }
    patterns_.push_back(std::move(pattern));
  }
}

bool SecretForms::MayStart(const Unit& unit, std::string_view text, size_t at) {
  // A cheap look ahead of MatchAt: it may say yes where no match follows, but must accept every
  // start that MatchUnit knows. `at` must lie inside the text.
  const char c = text[at];
  if (c == unit.Bytes[0]) return true;
  if (c == '+') return unit.Bytes == " ";
  if (c == '%') return HexAt(text, at + 1, 2) == static_cast<unsigned char>(unit.Bytes[0]);
  return c == '\\' && unit.Valid;
}

bool SecretForms::StartsAt(std::string_view text, size_t at) const {
  for (const Pattern& pattern : patterns_) {
    // Zero can mean no match because a match takes at least one character, so its end is above
    // zero.
    if (MayStart(pattern.front(), text, at) && MatchAt(pattern, 0, text, at) != 0) return true;
  }
  return false;
}

void SecretForms::MarkStartBytes(bool (&bytes)[256]) const {
  for (const Pattern& pattern : patterns_) {
    // Entries are only set, never cleared, and starts written as an escape are left to
    // MayStartEscaped.
    bytes[static_cast<unsigned char>(pattern.front().Bytes[0])] = true;
    if (pattern.front().Bytes == " ") bytes['+'] = true;
  }
}

bool MayStartEscaped(std::string_view text, size_t at) {
  if (text[at] == '%') return HexAt(text, at + 1, 2) >= 0;
  return text[at] == '\\' && at + 1 < text.size();
}

SecretForms::Lengths SecretForms::MatchUnit(const Unit& unit, std::string_view text, size_t at) {
  Lengths lengths;
  const auto add = [&lengths](size_t length) { lengths.Of[lengths.Count++] = length; };
  const std::string_view rest = text.substr(at);
  if (rest.substr(0, unit.Bytes.size()) == unit.Bytes) add(unit.Bytes.size());
  if (rest.empty()) return lengths;
  if (rest[0] == '+' && unit.Bytes == " ") add(1);
  if (rest[0] == '%') {
    size_t i = 0;
    // Every byte of the character must be escaped, in either hex case: for the bytes C3 A9,
    // "%c3%A9" gives length 6, while "%C3" before a raw byte gives nothing.
    for (const char byte : unit.Bytes) {
      if (i >= rest.size() || rest[i] != '%' ||
          HexAt(rest, i + 1, 2) != static_cast<unsigned char>(byte)) {
        i = 0;
        break;
      }
      i += 3;
    }
    if (i > 0) add(i);
  }
  if (rest[0] == '\\' && unit.Valid && rest.size() >= 2) {
    const char letter = ShortEscape(unit.CodePoint);
    if (letter != 0 && rest[1] == letter) {
      add(2);
    } else if (rest[1] == 'u' && unit.CodePoint < 0x10000) {
      if (HexAt(rest, 2, 4) == static_cast<int64_t>(unit.CodePoint)) add(6);
    } else if (rest[1] == 'u') {
      // Above U+FFFF JSON writes a surrogate pair: for U+1F600, v is 0xF600, which gives 0xD83D
      // and 0xDE00, twelve characters in all.
      const char32_t v = unit.CodePoint - 0x10000;
      // This test must come first: its success proves that six characters are there, without which
      // substr(6, 2) could throw.
      if (HexAt(rest, 2, 4) == 0xD800 + static_cast<int64_t>(v >> 10) &&
          rest.substr(6, 2) == "\\u" &&
          HexAt(rest, 8, 4) == 0xDC00 + static_cast<int64_t>(v & 0x3FF)) {
        add(12);
      }
    }
  }
  return lengths;
}

// Not inlined into its own recursion: unrolled so at -O3, GCC 12 takes the
// lengths MatchUnit returns for uninitialised (a false warning).
[[gnu::noinline]] size_t SecretForms::MatchAt(const Pattern& pattern, size_t unit,
                                              std::string_view text, size_t at) {
  if (unit == pattern.size()) return at;
  // A backslash of the secret may stand as itself or escaped ("\\"), so a
  // unit can match in more than one way: each is tried.
  const Lengths lengths = MatchUnit(pattern[unit], text, at);
  for (size_t i = 0; i < lengths.Count; ++i) {
    // With a secret of a backslash and x against two backslashes and x, length 1 fails at the
    // second backslash, then length 2 succeeds.
    if (const size_t end = MatchAt(pattern, unit + 1, text, at + lengths.Of[i])) return end;
  }
  return 0;
}

std::string SecretForms::HidePattern(const Pattern& pattern, std::string_view text,
                                     std::string_view hidden) {
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t end = MayStart(pattern.front(), text, i) ? MatchAt(pattern, 0, text, i) : 0;
    const size_t length = end == 0 ? 0 : end - i;
    if (length == 0) {
      ++i;
      continue;
    }
    out.append(text, copied, i - copied);
    out.append(hidden);
    // The search goes on behind the match, so matches never overlap.
    i += length;
    copied = i;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::string SecretForms::HideIn(std::string_view text, std::string_view hidden) const {
  std::string out(text);
  for (const Pattern& pattern : patterns_) out = HidePattern(pattern, out, hidden);
  return out;
}

std::string HideUserInformation(std::string_view text, std::string_view hidden) {
  std::string out;
  size_t copied = 0;
  for (size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const size_t begin = scheme + 3;
    size_t end = begin;
    while (end < text.size() &&
           std::string_view("/?#\"' \t\r\n<>").find(text[end]) == std::string_view::npos) {
      ++end;
    }
    // The last "@" is taken, so that one inside a password is hidden too.
    const size_t at = text.substr(begin, end - begin).rfind('@');
    if (at == std::string_view::npos || begin < copied) continue;
    out.append(text, copied, begin - copied);
    out.append(hidden);
    copied = begin + at;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

}  // namespace common::rest
