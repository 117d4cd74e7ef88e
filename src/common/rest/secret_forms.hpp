// The forms a secret may take on the wire, so that a trace can hide each of
// them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common::rest {

/// A secret and the texts it may take on the wire: as sent, percent-encoded
/// (a form's "+" for a blank, hex digits in either case), JSON-escaped (the
/// short escapes, "\/" and "\uXXXX" in either case), each character on its
/// own; and its Base64 in either alphabet, padded or not, itself in any of
/// those forms. Base64 is also found where the secret follows 1 or 2 other
/// bytes or is followed by more (a "user:password" pair, a prefix): by the
/// characters of the encoding that only the secret's bits make up, when there
/// are at least `min_core` of them.
class SecretForms {
 public:
  explicit SecretForms(std::string_view secret, size_t min_core = 8);

  /// The secret as given.
  const std::string& Secret() const { return secret_; }
  /// `text` with every occurrence of the secret, in any form, replaced by `hidden`.
  std::string HideIn(std::string_view text, std::string_view hidden) const;
  /// Whether a form of the secret starts at `at` in `text`.
  bool StartsAt(std::string_view text, size_t at) const;
  /// Marks in `bytes` every byte a form of the secret can start with, but
  /// for the escapes of MayStartEscaped.
  void MarkStartBytes(bool (&bytes)[256]) const;

 private:
  // One character of a pattern: its bytes, and its code point (none for a
  // byte that is not UTF-8).
  struct Unit {
    std::string Bytes;
    char32_t CodePoint;
    bool Valid;
  };
  using Pattern = std::vector<Unit>;

  // The lengths of the texts at `at` that stand for `unit`: at most one
  // per way of writing it (as it is, "+", percent-encoded, JSON-escaped).
  struct Lengths {
    size_t Of[4] = {};
    size_t Count = 0;
  };
  static Lengths MatchUnit(const Unit& unit, std::string_view text, size_t at);
  // Whether `unit` may stand at `at`, judged by its first byte only.
  static bool MayStart(const Unit& unit, std::string_view text, size_t at);
  // Where a match of `pattern` from its `unit` on, starting at `at`, ends; 0 for none.
  static size_t MatchAt(const Pattern& pattern, size_t unit, std::string_view text, size_t at);
  static std::string HidePattern(const Pattern& pattern, std::string_view text,
                                 std::string_view hidden);

  std::string secret_;
  std::vector<Pattern> patterns_;
};

/// Whether an escape that may stand for a character of a secret starts at
/// `at` in `text`: "%" and two hex digits, or a backslash.
bool MayStartEscaped(std::string_view text, size_t at);

/// Characters of `text` as a secret counts them: code points, and each byte
/// that is not UTF-8.
size_t CharacterCount(std::string_view text);

/// `text` with the user information of every URL in it ("scheme://user:pw@")
/// replaced by `hidden`.
std::string HideUserInformation(std::string_view text, std::string_view hidden);

}  // namespace common::rest
