/*
 * Converts between bytes and Base64 text, six bits to a character. Encoding and strict decoding
 * work in groups of three bytes and four characters, and the strict decoder names the position of
 * the first bad character. The lenient decoder keeps a running bit buffer instead, since its input
 * may end without padding. Both decoders look characters up with Sextet.
 */
#include "common/base64.hpp"

namespace common {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // "=" ends up here as well, so padding in a wrong place is refused like a foreign character.
  return -1;
}

Error Illegal(size_t at) {
  return Error("illegal base64 data at input byte " + std::to_string(at));
}

}  // namespace

std::string Base64Encode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(data[k])); };
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  const size_t left = data.size() - i;
  if (left > 0) {
    const unsigned v = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  // The position is the start of the incomplete group: five characters give 4.
  if (text.size() % 4 != 0) return {{}, Illegal(text.size() / 4 * 4)};
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding counts in the last group alone. "Zg==" has pad 2 and yields one byte; "Zm8=" has pad
    // 1 and yields two.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    unsigned group = 0;
    for (int k = 0; k < 4; ++k) {
      int v = 0;
      if (k < 4 - pad) {
        v = Sextet(text[i + static_cast<size_t>(k)]);
        if (v < 0) return {{}, Illegal(i + static_cast<size_t>(k))};
      }
      group = (group << 6) | static_cast<unsigned>(v);
    }
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(group & 0xFF);
  }
  return {std::move(out), {}};
}

std::optional<std::string> Base64DecodeEitherAlphabet(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '=' && text.size() - end < 2) --end;
  text = text.substr(0, end);
  // One character left over holds six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int v = c == '-' ? 62 : c == '_' ? 63 : Sextet(c);
    if (v < 0) return std::nullopt;
    // Old bits are shifted out at the top of the unsigned value; the pending ones, fewer than
    // eight before each step, stay intact.
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace common
