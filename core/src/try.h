#pragma once

#include <expected>
#include <utility>

// One checked step in a function that returns a std::expected: a failure
// returns its error from that function. Every layer above the library uses
// these, so there is one definition.
//   MORLIN_TRY(step());                      a result whose value is not needed
//   MORLIN_TRY_ASSIGN(auto value, step());   a result whose value is kept
#define MORLIN_TRY(expression)                                \
  do {                                                        \
    if (auto morlinStep_ = (expression); !morlinStep_) {      \
      return std::unexpected(std::move(morlinStep_.error())); \
    }                                                         \
  } while (false)
#define MORLIN_TRY_ASSIGN(declaration, expression) \
  MORLIN_TRY_ASSIGN_(declaration, expression, MORLIN_CONCAT_(morlinResult_, __LINE__))
#define MORLIN_CONCAT_(a, b) MORLIN_CONCAT2_(a, b)
#define MORLIN_CONCAT2_(a, b) a##b
#define MORLIN_TRY_ASSIGN_(declaration, expression, result)       \
  auto result = (expression);                                     \
  if (!result) return std::unexpected(std::move(result.error())); \
  declaration = std::move(*result)
