#include "i18n/plural_rules.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace i18n {
namespace {

// ICU keeps the integer digits below 10^18 and stops reading fraction digits
// once their number passes it.
constexpr uint64_t kDigitLimit = 1'000'000'000'000'000'000;

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

uint64_t FractionNumber(std::string_view digits) {
  uint64_t number = 0;
  for (const char c : digits) {
    if (number > kDigitLimit) break;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return number;
}

// Reads a rules text token by token; blanks between tokens are skipped.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

  bool Next(char c) {
    SkipBlanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  // Consumes `symbol` ("=", "..") when it comes next.
  bool Take(std::string_view symbol) {
    SkipBlanks();
    if (!text_.substr(pos_).starts_with(symbol)) return false;
    pos_ += symbol.size();
    return true;
  }

  // Consumes the word `word` when it comes next, as a whole word.
  bool TakeWord(std::string_view word) {
    const size_t start = pos_;
    if (Word() == word) return true;
    pos_ = start;
    return false;
  }

  // Lower-case letters; empty when none come next.
  std::string_view Word() {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= 'a' && text_[pos_] <= 'z') ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // A whole number of at most 15 digits, exact as a double.
  std::optional<double> Number() {
    SkipBlanks();
    const size_t start = pos_;
    uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text_[pos_++] - '0');
      if (pos_ - start > 15) return std::nullopt;
    }
    if (pos_ == start) return std::nullopt;
    return static_cast<double>(value);
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Operands are compared as doubles, as ICU compares them.
std::optional<double> Operand(std::string_view name, const PluralOperands& operands) {
  if (name == "n") return operands.n;
  if (name == "i") return static_cast<double>(operands.i);
  if (name == "v") return operands.v;
  if (name == "w") return operands.w;
  if (name == "f") return static_cast<double>(operands.f);
  if (name == "t") return static_cast<double>(operands.t);
  if (name == "c" || name == "e") return 0;
  return std::nullopt;
}

// "operand [% divisor] (= | !=) list". Only a whole value lies in a list, so
// "n = 1" fails for 1.5 and "n != 1" holds; the divisor applies to whole values.
std::optional<bool> Relation(Reader& reader, const PluralOperands& operands) {
  auto value = Operand(reader.Word(), operands);
  if (!value) return std::nullopt;
  std::optional<double> divisor;
  if (reader.Take("%")) {
    divisor = reader.Number();
    if (!divisor || *divisor == 0) return std::nullopt;
  }
  bool negated = false;
  if (reader.Take("!=")) {
    negated = true;
  } else if (!reader.Take("=")) {
    return std::nullopt;
  }
  const bool whole = *value == std::floor(*value);
  if (whole && divisor) value = std::fmod(*value, *divisor);
  bool in_list = false;
  do {
    const auto low = reader.Number();
    if (!low) return std::nullopt;
    auto high = low;
    if (reader.Take("..")) {
      high = reader.Number();
      if (!high || *high < *low) return std::nullopt;
    }
    if (whole && *low <= *value && *value <= *high) in_list = true;
  } while (reader.Take(","));
  return in_list != negated;
}

// Relations joined by "and" and "or", "and" binding closer; empty holds.
std::optional<bool> Condition(Reader& reader, const PluralOperands& operands) {
  if (reader.AtEnd() || reader.Next(';')) return true;
  bool any = false;
  do {
    bool all = true;
    do {
      const auto holds = Relation(reader, operands);
      if (!holds) return std::nullopt;
      all = all && *holds;
    } while (reader.TakeWord("and"));
    any = any || all;
  } while (reader.TakeWord("or"));
  return any;
}

bool IsCategory(std::string_view word) {
  return word == "zero" || word == "one" || word == "two" || word == "few" || word == "many" ||
         word == "other";
}

}  // namespace

std::optional<PluralOperands> PluralOperandsOf(std::string_view decimal) {
  std::string_view digits = decimal;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  const size_t dot = digits.find('.');
  const std::string_view whole = digits.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : digits.substr(dot + 1);
  if (whole.empty() || !AllDigits(whole)) return std::nullopt;
  if (dot != std::string_view::npos && (fraction.empty() || !AllDigits(fraction))) {
    return std::nullopt;
  }

  PluralOperands operands;
  // Counts beyond a double's range are infinite, as strtod reads them.
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), operands.n);
  if (parsed.ec == std::errc::result_out_of_range) {
    operands.n = std::numeric_limits<double>::infinity();
  }
  for (const char c : whole)
    operands.i = (operands.i * 10 + static_cast<uint64_t>(c - '0')) % kDigitLimit;
  const size_t significant = fraction.find_last_not_of('0') + 1;  // 0 when all are zeros
  constexpr size_t kMaxCount = std::numeric_limits<int>::max();
  operands.v = static_cast<int>(std::min(fraction.size(), kMaxCount));
  operands.w = static_cast<int>(std::min(significant, kMaxCount));
  operands.f = FractionNumber(fraction);
  operands.t = FractionNumber(fraction.substr(0, significant));
  // Past the limit the digits read may end in zeros that are not trailing ones.
  while (operands.t > 0 && operands.t % 10 == 0) operands.t /= 10;
  return operands;
}

std::optional<std::string_view> SelectPluralCategory(std::string_view rules,
                                                     const PluralOperands& operands) {
  Reader reader(rules);
  std::optional<std::string_view> chosen;
  if (!reader.AtEnd()) {
    do {
      const std::string_view keyword = reader.Word();
      if (!IsCategory(keyword) || !reader.Take(":")) return std::nullopt;
      const auto holds = Condition(reader, operands);
      if (!holds) return std::nullopt;
      if (*holds && !chosen) chosen = keyword;
    } while (reader.Take(";"));
    if (!reader.AtEnd()) return std::nullopt;
  }
  return chosen.value_or("other");
}

}  // namespace i18n
