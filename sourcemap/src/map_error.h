#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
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

constexpr std::string_view mapErrorKindName(MapErrorKind kind) {
  switch (kind) {
    case MapErrorKind::NegativeValue: return "NegativeValue";
    case MapErrorKind::ValueTooLarge: return "ValueTooLarge";
    case MapErrorKind::TruncatedValue: return "TruncatedValue";
    case MapErrorKind::BadBase64Digit: return "BadBase64Digit";
    case MapErrorKind::ValueOverflow: return "ValueOverflow";
    case MapErrorKind::NameIndexInvalid: return "NameIndexInvalid";
    case MapErrorKind::SourceIndexInvalid: return "SourceIndexInvalid";
  }
  return "Unknown";
}

}  // namespace sourcemap
