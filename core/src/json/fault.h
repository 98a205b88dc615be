#pragma once

#include <expected>
#include <string>
#include <utility>

#include "try.h"

namespace core::json {

// Why the reader refused a text, and where: the byte at which it decided, or
// the end of the text for a value cut short.
struct Fault {
  const char* at = nullptr;
  std::string description;
};

template <class T = void>
using Result = std::expected<T, Fault>;

inline std::unexpected<Fault> fail(const char* at, std::string description) {
  return std::unexpected(Fault{at, std::move(description)});
}

}  // namespace core::json
