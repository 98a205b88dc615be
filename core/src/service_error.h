#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "map_error.h"

namespace core {

enum class ServiceErrorKind { Internal };

// The service layer's error value: a kind and an optional reason.
struct ServiceError {
  ServiceErrorKind kind = ServiceErrorKind::Internal;
  std::optional<std::string> reason;

  friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

template <class T>
using ServiceResult = std::expected<T, ServiceError>;

// Every library error becomes an internal error without a reason.
inline ServiceError fromMapError(const sourcemap::MapError& /*error*/) {
  return ServiceError{ServiceErrorKind::Internal, std::nullopt};
}

inline std::unexpected<ServiceError> internalError(std::string reason) {
  return std::unexpected(ServiceError{ServiceErrorKind::Internal, std::move(reason)});
}

constexpr std::string_view serviceErrorKindText(ServiceErrorKind kind) {
  switch (kind) {
    case ServiceErrorKind::Internal:
      return "Internal SourceMap Error";
  }
  return "Internal SourceMap Error";
}

}  // namespace core
