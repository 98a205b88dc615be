/*
 * Gives fallible calls one return shape: a MapResult holds a value or a MapError, and what
 * mapError returns converts to a failed MapResult of any value type.
 */
#pragma once

#include <cstdint>
#include <expected>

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

// The library's error value.
struct MapError {
  MapErrorKind kind;

  friend bool operator==(const MapError&, const MapError&) = default;
};

template <class T>
using MapResult = std::expected<T, MapError>;

inline std::unexpected<MapError> mapError(MapErrorKind kind) {
  return std::unexpected(MapError{kind});
}

}  // namespace sourcemap
