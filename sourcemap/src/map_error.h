#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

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

// The library's error value. The library itself never fills the reason.
struct MapError {
  MapErrorKind kind;
  std::optional<std::string> reason;

  friend bool operator==(const MapError&, const MapError&) = default;
};

template <class T>
using MapResult = std::expected<T, MapError>;

inline std::unexpected<MapError> mapError(MapErrorKind kind) {
  return std::unexpected(MapError{kind, std::nullopt});
}

}  // namespace sourcemap
