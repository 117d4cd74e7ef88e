/*
 * Converts a typed answer into the kind of the variable behind a Destination, stores it, and
 * describes destinations and their values for messages. The public functions visit the variant: a
 * plain pointer fixes the kind at compile time, while a std::any goes through VisitHeldKind, which
 * finds the held kind at run time. Both routes end in the same Convert overloads, which write
 * their output only on success, so a refused answer leaves the old value in place. Call
 * CheckDestination before CurrentValue, since it reports null pointers and unusable holders as
 * errors.
 */
#include "terminal/destination.hpp"

#include <charconv>
#include <concepts>
#include <limits>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#endif

#include "terminal/input_errors.hpp"

namespace terminal {
namespace {

// The kind names that destination messages show.
template <typename T>
constexpr const char* KindName() {
  // A kind added to Destination needs a branch here as well as in VisitHeldKind and a fitting
  // ValueArg and Convert.
  if constexpr (std::same_as<T, bool>) return "bool";
  if constexpr (std::same_as<T, int8_t>) return "int8";
  if constexpr (std::same_as<T, int16_t>) return "int16";
  if constexpr (std::same_as<T, int32_t>) return "int32";
  if constexpr (std::same_as<T, int64_t>) return "int64";
  if constexpr (std::same_as<T, uint8_t>) return "uint8";
  if constexpr (std::same_as<T, uint16_t>) return "uint16";
  if constexpr (std::same_as<T, uint32_t>) return "uint32";
  if constexpr (std::same_as<T, uint64_t>) return "uint64";
  if constexpr (std::same_as<T, float>) return "float32";
  if constexpr (std::same_as<T, double>) return "float64";
  if constexpr (std::same_as<T, std::string>) return "string";
  // A holder is named as a holder, whatever kind it holds at the moment.
  if constexpr (std::same_as<T, std::any>) return "interface {}";
}

// Unsigned integers; bool counts as one in the standard library, not here.
template <typename T>
concept UnsignedNumber = std::unsigned_integral<T> && !std::same_as<T, bool>;

// Calls f(static_cast<T*>(nullptr)) for the accepted kind T that `held` holds;
// false when it holds none of them.
template <typename F>
bool VisitHeldKind(const std::any& held, F&& f) {
  // The null pointer is a mere tag that carries T into the lambda; f must use its type and never
  // dereference it. The type has to match exactly, so a held char or const char* is not accepted.
  auto try_one = [&]<typename T>(T* tag) {
    if (held.type() != typeid(T)) return false;
    f(tag);
    return true;
  };
  // The || chain stops at the first match, so f runs at most once.
  return try_one(static_cast<bool*>(nullptr)) || try_one(static_cast<int8_t*>(nullptr)) ||
         try_one(static_cast<int16_t*>(nullptr)) || try_one(static_cast<int32_t*>(nullptr)) ||
         try_one(static_cast<int64_t*>(nullptr)) || try_one(static_cast<uint8_t*>(nullptr)) ||
         try_one(static_cast<uint16_t*>(nullptr)) || try_one(static_cast<uint32_t*>(nullptr)) ||
         try_one(static_cast<uint64_t*>(nullptr)) || try_one(static_cast<float*>(nullptr)) ||
         try_one(static_cast<double*>(nullptr)) || try_one(static_cast<std::string*>(nullptr));
}

std::string TypeName(const std::type_info& type) {
  // An empty std::any reports typeid(void).
  if (type == typeid(void)) return "<nil>";
#if __has_include(<cxxabi.h>)
  int status = 0;
  // The returned buffer is allocated with malloc and belongs to the caller, hence the copy into a
  // string followed by free.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    std::string name(demangled);
    std::free(demangled);
    return name;
  }
#endif
  return type.name();
}

common::Error UnknownHeldType(const std::any& held) {
  return common::Error(
      common::Sprintf("invalid destination: pointer to an interface of an unknown type %s",
                      {TypeName(held.type())}));
}

// These overloads widen integers to long long or unsigned long long, so an int8_t of 65 is passed
// on as the number 65 and not as a character.
common::FormatArg ValueArg(bool v) { return v; }
common::FormatArg ValueArg(const std::string& v) { return v; }
common::FormatArg ValueArg(float v) { return v; }
common::FormatArg ValueArg(double v) { return v; }
template <std::signed_integral T>
common::FormatArg ValueArg(T v) {
  return static_cast<long long>(v);
}
template <UnsignedNumber T>
common::FormatArg ValueArg(T v) {
  return static_cast<unsigned long long>(v);
}

// Empty input is false, which is how a lone sign is refused once the sign has been removed.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Changes ASCII letters only, so the result does not depend on the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// Case is ignored, so "YES" is true, but "true" and "1" are refused.
common::Error Convert(const std::string& answer, bool* out) {
  const std::string lower = LowerAscii(answer);
  if (lower == "y" || lower == "yes") {
    *out = true;
  } else if (lower == "n" || lower == "no") {
    *out = false;
  } else {
    return ErrInputNotBool();
  }
  return {};
}

// Cannot fail: the answer is stored as it stands, blanks and emptiness included.
common::Error Convert(const std::string& answer, std::string* out) {
  *out = answer;
  return {};
}

// Numbers are read as 64 bits; one that does not fit the variable is refused
// like a malformed one rather than stored cut down to the variable's width.
template <std::signed_integral T>
common::Error Convert(const std::string& answer, T* out) {
  std::string_view digits = answer;
  // Removes one sign for the digit check only, so "+-5" leaves "-5" and is refused.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!AllDigits(digits)) return ErrInputNotNumber();
  // std::from_chars accepts a minus but no plus, so only a plus is skipped. Reading answer[0] is
  // fine here because the digit check has already refused an empty answer.
  const char* first = answer.data() + (answer[0] == '+' ? 1 : 0);
  int64_t value = 0;
  const auto r = std::from_chars(first, answer.data() + answer.size(), value);
  // For int8_t, "-128" is stored, while "128" parses as 64 bits and then fails the range test. A
  // number beyond 64 bits already sets r.ec.
  if (r.ec != std::errc() || value < std::numeric_limits<T>::min() ||
      value > std::numeric_limits<T>::max()) {
    return ErrInputNotNumber();
  }
  *out = static_cast<T>(value);
  return {};
}

template <UnsignedNumber T>
common::Error Convert(const std::string& answer, T* out) {
  // No sign is accepted at all, so "+5" is refused just as "-5" is.
  if (!AllDigits(answer)) return ErrInputNotNumber();
  uint64_t value = 0;
  const auto r = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (r.ec != std::errc() || value > std::numeric_limits<T>::max()) return ErrInputNotNumber();
  *out = static_cast<T>(value);
  return {};
}

// Whether a well-formed decimal number (no sign) is at least 1 in magnitude;
// tells overflow from underflow when it cannot be represented.
bool AtLeastOne(std::string_view number) {
  // Finds the decimal position of the first nonzero digit and shifts it by the exponent; a
  // positive result means at least 1. For "1e400" that is 1 + 400, so true; for "0.01e2" it is -1
  // + 2 = 1, also true; for "5e-1" it is 1 - 1 = 0, so false.
  const size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = number.substr(e + 1);
    // Relies on IsDecimalFloat having accepted the number, which guarantees a character after the
    // "e".
    const bool negative = exp[0] == '-';
    if (exp[0] == '+' || exp[0] == '-') exp.remove_prefix(1);
    // Capping at every step keeps a very long exponent from overflowing long long while it stays
    // huge.
    for (char c : exp) exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  const size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const size_t first_nonzero = whole.find_first_not_of('0');
  if (first_nonzero != std::string_view::npos) {
    return static_cast<long long>(whole.size() - first_nonzero) + exponent > 0;
  }
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  const size_t lead = fraction.find_first_not_of('0');
  // All digits are zero, so the value is zero whatever the exponent says.
  if (lead == std::string_view::npos) return false;
  return -static_cast<long long>(lead) + exponent > 0;
}

// Decimal digits with an optional point and exponent: "1", "1.5", ".5", "5.", "1e3".
bool IsDecimalFloat(std::string_view s) {
  // digits counts both sides of the point, so "5." and ".5" pass while "." and "e5" do not.
  size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // The exponent needs at least one digit and must reach the end of the text, which refuses
    // "1e", "1e+" and "1e5x".
    if (!AllDigits(s.substr(i))) return false;
    return true;
  }
  return i == s.size();
}

template <std::floating_point T>
common::Error Convert(const std::string& answer, T* out) {
  std::string_view body = answer;
  bool negative = false;
  // The sign is taken off here and applied at the end, because std::from_chars does not accept a
  // plus.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const std::string lower = LowerAscii(body);
  T value;
  if (lower == "inf" || lower == "infinity") {
    value = std::numeric_limits<T>::infinity();
  } else if (lower == "nan" && body.size() == answer.size()) {
    // Equal sizes mean that no sign was removed: "nan" is accepted, "+nan" and "-nan" are not.
    value = std::numeric_limits<T>::quiet_NaN();
  } else if (IsDecimalFloat(body)) {
    // Reached only for plain decimal text, so the other spellings std::from_chars knows cannot
    // slip through.
    const auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      // Too large is refused; too small is zero.
      if (AtLeastOne(body)) return ErrInputNotFloatNumber();
      // Needed because std::from_chars leaves value untouched when out of range. For a double,
      // "1e-400" ends here, while "1e400" was refused just above.
      value = 0;
    } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
      return ErrInputNotFloatNumber();
    }
  } else {
    return ErrInputNotFloatNumber();
  }
  *out = negative ? -value : value;
  return {};
}

}  // namespace

// Uses only the pointer's type, so it also works for a null destination.
std::string DestinationTypeName(const Destination& destination) {
  return std::visit([]<typename T>(T*) { return std::string("*") + KindName<T>(); }, destination);
}

common::Error CheckDestination(const Destination& destination) {
  return std::visit(
      []<typename T>(T* target) -> common::Error {
        if (!target) return common::Error("invalid destination: nil");
        if constexpr (std::same_as<T, std::any>) {
          // The empty callback is enough, as only the question whether an accepted kind is held
          // matters.
          if (!VisitHeldKind(*target, [](auto*) {})) return UnknownHeldType(*target);
        }
        return {};
      },
      destination);
}

common::FormatArg CurrentValue(const Destination& destination) {
  return std::visit(
      []<typename T>(T* target) -> common::FormatArg {
        if (!target) return {};
        if constexpr (std::same_as<T, std::any>) {
          common::FormatArg arg;
          // The cast cannot throw, because VisitHeldKind calls back only with the type that is
          // held.
          VisitHeldKind(*target,
                        [&]<typename H>(H*) { arg = ValueArg(std::any_cast<const H&>(*target)); });
          return arg;
        } else {
          return ValueArg(*target);
        }
      },
      destination);
}

common::Error ResolveValue(const std::string& answer, const Destination& destination) {
  return std::visit(
      [&]<typename T>(T* target) -> common::Error {
        if (!target) return common::Error("invalid destination: nil");
        if constexpr (std::same_as<T, std::any>) {
          // Prepared in advance as the result for a holder of no accepted kind; when a kind
          // matches, the callback replaces it with the outcome of Convert.
          common::Error err = UnknownHeldType(*target);
          VisitHeldKind(*target, [&]<typename H>(H*) {
            // Converts into a separate H, so the holder is replaced only on success and keeps its
            // kind: one that held an int8_t holds an int8_t again.
            H value{};
            err = Convert(answer, &value);
            if (!err) *target = std::move(value);
          });
          return err;
        } else {
          return Convert(answer, target);
        }
      },
      destination);
}

}  // namespace terminal
