#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <string>
#include <vector>

#include "merge_options.h"
#include "record.h"
#include "record_reader.h"

// What the tests of readMapRecord check a text with: that it is read, or that
// it is refused with these words at this place.

namespace core {

inline void PrintTo(const RecordError& error, std::ostream* os) {
  *os << '"' << error.description << "\" at " << error.line << ':' << error.column;
}

namespace test {

using Parsed = std::expected<MapRecord, RecordError>;

// The record `parsed` holds, read from `text`; a refusal fails the test.
inline MapRecord acceptedAs(const std::string& text, Parsed parsed) {
  if (!parsed) {
    ADD_FAILURE() << "refused " << text << ": " << testing::PrintToString(parsed.error());
    return {};
  }
  return std::move(*parsed);
}

inline MapRecord accepted(const std::string& text) {
  return acceptedAs(text, readMapRecord(text));
}

inline MapRecord acceptedWith(const std::string& text, const MergeOptions& options) {
  return acceptedAs(text, readMapRecord(text, options));
}

struct Refusal {
  std::string text;
  std::string description;
  std::size_t line;
  std::size_t column;
};

// `parsed`, read from refusal.text, is refused as `refusal` says.
inline void expectRefused(const Refusal& refusal, const Parsed& parsed) {
  SCOPED_TRACE(refusal.text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), (RecordError{refusal.description, refusal.line, refusal.column}));
}

inline void expectRefusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) expectRefused(c, readMapRecord(c.text));
}

inline void expectRefusalsWith(const MergeOptions& options, const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) expectRefused(c, readMapRecord(c.text, options));
}

}  // namespace test
}  // namespace core
