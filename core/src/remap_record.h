#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One map text as the remapping entry reads it: what JSON.parse makes of it
// (the last of repeated keys counts; lone surrogates are kept, as WTF-8), and
// of that only what remapping 2.3.5 looks at. Values of a kind remapping
// would misuse are recorded as found, for the entry to refuse with a place.
namespace core::remap {

enum class ValueKind : std::uint8_t { Absent, Null, Boolean, Number, String, Array, Object };

// A key's value, for the keys whose value remapping only tests or copies.
struct Value {
  ValueKind kind = ValueKind::Absent;
  bool truthy = false;      // as JavaScript tests it
  std::string_view string;  // a string's text
};

// A list of texts: `sources`, `sourcesContent` or `names`.
struct TextList {
  Value value;
  std::vector<std::optional<std::string_view>> items;  // strings, and null as none
  std::optional<std::size_t> badItem;                  // the first item of another kind
  // For `sourcesContent`, whose items are mostly never used (those of maps
  // that lead to further maps): items are kept as written, checked but not
  // decoded, and this tells which ones hold escapes (see decodeWritten).
  std::vector<bool> escaped;
  // Which ones are ASCII with only the escapes JSON.stringify writes: their
  // own written form, known so without another look (false: not known).
  std::vector<bool> stringified;
};

// `ignoreList` or `x_google_ignoreList`: the items that are whole numbers
// from 0 up; only those can equal a source index.
struct IndexList {
  Value value;
  std::vector<std::uint32_t> indices;
};

struct RemapRecord {
  Value top;  // the kind of the whole value
  Value file;
  Value sourceRoot;
  TextList sources;
  TextList sourcesContent;
  TextList names;
  IndexList ignoreList;
  IndexList googleIgnoreList;
  Value mappings;
  // Mappings given as arrays, flattened as sourcemap::remap::decodeSegments
  // takes them; or why they cannot be.
  std::vector<std::int32_t> segments;
  std::optional<std::string> segmentsFault;
  Value sections;

  // Storage behind the views.
  std::string text;
  std::forward_list<std::string> decoded;
};

// A text that is not JSON: what is wrong and where (line and byte column, from 1).
struct SyntaxFault {
  std::string description;
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const SyntaxFault&, const SyntaxFault&) = default;
};

// The text of a string body as written between its quotes, already checked.
std::string decodeWritten(std::string_view body);

// Whether a body of a record's text, which its closing quote follows, is as
// JSON.stringify writes its text: then it is copied, not decoded and escaped again.
bool inWrittenForm(std::string_view body);

// Reads a WTF-8 JSON text, which becomes the record's storage.
std::expected<RemapRecord, SyntaxFault> readRemapRecord(std::string text);

// As above for the text the record holds, into the record itself: what it
// held before is dropped, the room of its lists and buffers kept (for records
// kept from call to call). Nothing where the text is JSON.
std::optional<SyntaxFault> readRemapRecordAgain(RemapRecord& record);

// Reads several texts, side by side on the pool when they are large.
std::vector<std::expected<RemapRecord, SyntaxFault>> readRemapRecords(
    std::vector<std::string> texts);

}  // namespace core::remap
