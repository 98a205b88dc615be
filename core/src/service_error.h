#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "map_error.h"

namespace core {

enum class ServiceErrorKind { Internal };

// Where a merge failed, as far as the failure tells: which text (counted from
// 0, as the message counts it); for a text refused as JSON, the line and
// column the message gives (from 1); for a fault in a mappings text, its kind,
// the byte offset in that text and the 0-based generated line.
struct FaultPlace {
  std::optional<std::size_t> mapIndex;
  std::optional<std::size_t> line;
  std::optional<std::size_t> column;
  std::optional<sourcemap::MapErrorKind> mappingsFault;
  std::optional<std::size_t> mappingsOffset;
  std::optional<std::uint64_t> generatedLine;

  friend bool operator==(const FaultPlace&, const FaultPlace&) = default;
};

// The service layer's error value: a kind, an optional reason and the place.
struct ServiceError {
  ServiceErrorKind kind = ServiceErrorKind::Internal;
  std::optional<std::string> reason;
  FaultPlace place;

  friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

template <class T>
using ServiceResult = std::expected<T, ServiceError>;

// Every library error becomes an internal error without a reason; the fault
// (of map `mapIndex`, when one map is at fault) is told by the place.
inline ServiceError fromMapError(const sourcemap::MapError& error,
                                 std::optional<std::size_t> mapIndex) {
  FaultPlace place;
  place.mapIndex = mapIndex;
  place.mappingsFault = error.kind;
  place.mappingsOffset = error.offset;
  place.generatedLine = error.line;
  return ServiceError{ServiceErrorKind::Internal, std::nullopt, place};
}

inline std::unexpected<ServiceError> internalError(std::string reason) {
  return std::unexpected(ServiceError{ServiceErrorKind::Internal, std::move(reason), {}});
}

constexpr std::string_view serviceErrorKindText(ServiceErrorKind kind) {
  switch (kind) {
    case ServiceErrorKind::Internal:
      return "Internal SourceMap Error";
  }
  return "Internal SourceMap Error";
}

}  // namespace core
