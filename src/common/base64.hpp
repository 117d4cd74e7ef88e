// Base64: the standard encoding, and decoding in either alphabet.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace common {

/// The standard Base64 encoding (RFC 4648 section 4, with padding).
std::string Base64Encode(std::string_view data);

/// The bytes of standard Base64 `text`: its length a multiple of four, "="
/// only as the padding of the last group, no white space; the URL-safe
/// alphabet is refused. Bits past the last whole byte are not checked.
Result<std::string> Base64Decode(std::string_view text);

/// The bytes of `text` in either alphabet ("+/" or the URL-safe "-_"), the
/// padding optional (at most two "=" at the end), as signed tokens carry
/// their parts; nothing when it is not Base64.
std::optional<std::string> Base64DecodeEitherAlphabet(std::string_view text);

}  // namespace common
