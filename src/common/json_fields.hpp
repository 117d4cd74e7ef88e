// Records stored as JSON declare their fields once, in a table; the encoder
// and decoder below walk that table, so no record has a hand-written reader
// or writer.
#pragma once
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json_write.hpp"

namespace common {

using Json = nlohmann::ordered_json;

/// One entry of a record's field table.
template <typename Record, typename Value>
struct Field {
  /// The key the field is written under and read from.
  std::string_view Key;
  /// The member that holds the value.
  Value Record::*Member;
  /// Leave the key out of the object when the value is empty.
  bool OmitEmpty = false;
};

/// A field written under `key`.
template <typename Record, typename Value>
constexpr Field<Record, Value> Key(std::string_view key, Value Record::*member) {
  return {key, member, false};
}

/// A field whose key is left out of the object when its value is empty.
template <typename Record, typename Value>
constexpr Field<Record, Value> KeyOmitEmpty(std::string_view key, Value Record::*member) {
  return {key, member, true};
}

/// A record with a field table: `static constexpr auto Fields()` returns a
/// tuple of `Field`s in the order they are written.
template <typename T>
concept Record = requires {
  T::Fields();
};

/// Pretty layout of the configuration files, keys in declared order.
inline constexpr common::Options kPretty{.Pretty = true};
/// Pretty layout with the keys of every object in ascending byte order.
inline constexpr common::Options kPrettySorted{.Pretty = true,
                                               .KeyOrder = common::KeyOrder::kSorted};

/// Reads a JSON document the way the host CLI's reader takes it: bytes that
/// are not UTF-8 and escapes of lone surrogates become U+FFFD; a number
/// beyond the float range and "-0" are kept as written (see
/// common::NumberLiteral); anything after the document but blanks (a NUL
/// byte included) and more than 10000 nested levels are refused.
common::Result<Json> Parse(std::string_view bytes);

namespace detail {

template <typename T>
struct OptionalVector : std::false_type {};
template <typename E>
struct OptionalVector<std::optional<std::vector<E>>> : std::true_type {};

template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

/// Collects the first failure of a decode; later fields are still decoded.
struct Failure {
  common::Error First;
  void Set(const Json& got, std::string_view field, std::string_view want);
};

/// The index of the key that `key` selects: an exact match, else the first
/// key equal under case folding, else `keys.size()`.
std::size_t Match(std::span<const std::string_view> keys, std::string_view key);

std::string Path(std::string_view prefix, std::string_view key);

template <typename T>
bool IsEmpty(const T& v) {
  if constexpr (std::same_as<T, std::string> || std::same_as<T, bool> || Integer<T>) {
    return v == T{};
  } else if constexpr (OptionalVector<T>::value) {
    return !v || v->empty();
  } else {
    return false;  // a nested record is never left out
  }
}

template <typename T>
Json EncodeValue(const T& v);

template <Record T>
Json EncodeRecord(const T& record) {
  Json out = Json::object();
  std::apply(
      [&](const auto&... field) {
        ((field.OmitEmpty && IsEmpty(record.*(field.Member))
              ? void()
              : void(out[std::string(field.Key)] = EncodeValue(record.*(field.Member)))),
         ...);
      },
      T::Fields());
  return out;
}

template <typename T>
Json EncodeValue(const T& v) {
  if constexpr (std::same_as<T, std::string> || std::same_as<T, bool>) {
    return Json(v);
  } else if constexpr (Integer<T> && std::is_signed_v<T>) {
    return Json(static_cast<std::int64_t>(v));
  } else if constexpr (Integer<T>) {
    return Json(static_cast<std::uint64_t>(v));
  } else if constexpr (OptionalVector<T>::value) {
    if (!v) return Json(nullptr);
    Json list = Json::array();
    for (const auto& item : *v) list.push_back(EncodeValue(item));
    return list;
  } else {
    static_assert(Record<T>, "a field of a record must be text, bool, integer, list or record");
    return EncodeRecord(v);
  }
}

template <typename T>
void DecodeValue(const Json& j, T& out, std::string_view field, Failure& failure);

template <Record T>
void DecodeRecord(const Json& j, T& out, std::string_view prefix, Failure& failure) {
  if (j.is_null()) return;
  if (!j.is_object()) {
    failure.Set(j, prefix, "object");
    return;
  }
  static constexpr auto fields = T::Fields();
  static constexpr std::size_t n = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
  static constexpr auto keys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, n>{f.Key...}; }, fields);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::size_t index = Match(keys, it.key());
    if (index == n) continue;
    std::apply(
        [&](const auto&... f) {
          std::size_t i = 0;
          ((i++ == index ? DecodeValue(it.value(), out.*(f.Member), Path(prefix, f.Key), failure)
                         : void()),
           ...);
        },
        fields);
  }
}

template <typename T>
void DecodeValue(const Json& j, T& out, std::string_view field, Failure& failure) {
  // A null leaves a value as it is; only a list is emptied by it.
  if constexpr (OptionalVector<T>::value) {
    if (j.is_null()) {
      out.reset();
    } else if (!j.is_array()) {
      failure.Set(j, field, "array");
    } else {
      typename T::value_type items(j.size());
      for (std::size_t i = 0; i < j.size(); ++i) DecodeValue(j[i], items[i], field, failure);
      out = std::move(items);
    }
  } else if constexpr (Record<T>) {
    DecodeRecord(j, out, field, failure);
  } else if (j.is_null()) {
    return;
  } else if constexpr (std::same_as<T, std::string>) {
    if (j.is_string()) {
      out = j.get_ref<const std::string&>();
    } else {
      failure.Set(j, field, "string");
    }
  } else if constexpr (std::same_as<T, bool>) {
    if (j.is_boolean()) {
      out = j.get<bool>();
    } else {
      failure.Set(j, field, "bool");
    }
  } else {
    static_assert(Integer<T>, "a field of a record must be text, bool, integer, list or record");
    // Fractions, exponents and values out of range are refused, not rounded.
    constexpr std::string_view type = std::is_signed_v<T> ? "int64" : "uint64";
    // A number kept as written ("-0") counts when its text is a whole
    // number in range; "-0" is no unsigned one.
    if (const auto literal = common::AsNumberLiteral(j); !literal.empty()) {
      T v{};
      const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), v);
      if (ec == std::errc() && end == literal.data() + literal.size()) {
        out = v;
        return;
      }
    } else if (j.type() == Json::value_t::number_integer) {
      const auto v = j.get<std::int64_t>();
      if (std::in_range<T>(v)) {
        out = static_cast<T>(v);
        return;
      }
    } else if (j.type() == Json::value_t::number_unsigned) {
      const auto v = j.get<std::uint64_t>();
      if (std::in_range<T>(v)) {
        out = static_cast<T>(v);
        return;
      }
    }
    failure.Set(j, field, type);
  }
}

}  // namespace detail

/// The record as a JSON object: keys in table order, empty values left out
/// where the table says so, absent lists as null.
template <Record T>
Json Encode(const T& record) {
  return detail::EncodeRecord(record);
}

/// Fills `record` from `doc` over its current values. Keys match exactly or,
/// failing that, under case folding; unknown keys are ignored; null leaves a
/// value unchanged and empties a list. A value of the wrong type fails the
/// decode while every other field is still taken; the first failure is returned.
template <Record T>
common::Error Decode(const Json& doc, T& record) {
  detail::Failure failure;
  detail::DecodeRecord(doc, record, "", failure);
  return failure.First;
}

/// Parses `bytes` and decodes them into `record`; a document that does not
/// parse leaves the record untouched.
template <Record T>
common::Error Unmarshal(std::string_view bytes, T& record) {
  auto parsed = Parse(bytes);
  if (parsed.Err) return parsed.Err;
  return Decode(parsed.Value, record);
}

/// The record's JSON text in the given layout.
template <Record T>
common::Result<std::string> Marshal(const T& record, const common::Options& options) {
  common::Result<std::string> out;
  out.Err = common::Write(Encode(record), options, &out.Value);
  return out;
}

}  // namespace common
