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
/// those forms.
class SecretForms {
 public:
  explicit SecretForms(std::string_view secret);

  /// The secret as given.
  const std::string& Secret() const { return secret_; }
  /// `text` with every occurrence of the secret, in any form, replaced by `hidden`.
  std::string HideIn(std::string_view text, std::string_view hidden) const;

 private:
  // One character of a pattern: its bytes, and its code point (none for a
  // byte that is not UTF-8).
  struct Unit {
    std::string Bytes;
    char32_t CodePoint;
    bool Valid;
  };
  using Pattern = std::vector<Unit>;

  // The lengths of the texts at `at` that stand for `unit`, in `lengths`.
  static void MatchUnit(const Unit& unit, std::string_view text, size_t at,
                        std::vector<size_t>& lengths);
  // Where a match of `pattern` from its `unit` on, starting at `at`, ends; 0 for none.
  static size_t MatchAt(const Pattern& pattern, size_t unit, std::string_view text, size_t at);
  static std::string HidePattern(const Pattern& pattern, std::string_view text,
                                 std::string_view hidden);

  std::string secret_;
  std::vector<Pattern> patterns_;
};

/// Characters of `text` as a secret counts them: code points, and each byte
/// that is not UTF-8.
size_t CharacterCount(std::string_view text);

/// `text` with the user information of every URL in it ("scheme://user:pw@")
/// replaced by `hidden`.
std::string HideUserInformation(std::string_view text, std::string_view hidden);

}  // namespace common::rest
