#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace sourcemap {

enum class MapErrorKind : std::uint8_t {
  NegativeValue,
  ValueTooLarge,
  TruncatedValue,
  BadBase64Digit,
  ValueOverflow,
  NameIndexInvalid,
  SourceIndexInvalid,
};

// The kind's name, as callers see it.
constexpr std::string_view mapErrorKindName(MapErrorKind kind) {
  switch (kind) {
    case MapErrorKind::NegativeValue:
      return "NegativeValue";
    case MapErrorKind::ValueTooLarge:
      return "ValueTooLarge";
    case MapErrorKind::TruncatedValue:
      return "TruncatedValue";
    case MapErrorKind::BadBase64Digit:
      return "BadBase64Digit";
    case MapErrorKind::ValueOverflow:
      return "ValueOverflow";
    case MapErrorKind::NameIndexInvalid:
      return "NameIndexInvalid";
    case MapErrorKind::SourceIndexInvalid:
      return "SourceIndexInvalid";
  }
  return "Unknown";
}

// The library's error value: what is wrong and, for a fault in a mappings
// text, where. `offset` is the byte offset in the text of the value at fault
// (of the byte that is no Base64 digit or that overflows, of the text's end
// for a value cut off by it, else of the start of the value out of range);
// `line` is the 0-based generated line the fault is on.
struct MapError {
  MapErrorKind kind;
  std::size_t offset = 0;
  std::uint64_t line = 0;

  friend bool operator==(const MapError&, const MapError&) = default;
};

template <class T>
using MapResult = std::expected<T, MapError>;

inline std::unexpected<MapError> mapError(MapErrorKind kind) {
  return std::unexpected(MapError{kind});
}

}  // namespace sourcemap
