#include "record_reader.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "record_roots.h"
#include "thread_scratch.h"

// A text becomes a record in one pass of the reader (RecordReader), then the
// places of its sections are counted and its sources resolved against its
// root. Lines are counted by '\n' only.

namespace core {

namespace {

using json::Fault;
using json::Number;
using json::Result;

// Where each section's offset starts, as a refusal places a fault.
void placeSections(MapRecord& record, std::string_view text) {
  // The scan resumes where the previous section left it, so all sections together cost one pass
  // over the text. This needs offsetAt to rise from section to section.
  const char* counted = text.data();
  const char* lineStart = text.data();
  std::size_t line = 1;
  for (RecordSection& section : record.sections) {
    for (; counted < section.offsetAt; ++counted) {
      if (*counted == '\n') {
        ++line;
        lineStart = counted + 1;
      }
    }
    section.placeLine = line;
    section.placeColumn = static_cast<std::size_t>(section.offsetAt - lineStart) + 1;
    section.offsetAt = nullptr;
  }
}

// `text` must view bytes that stay put when `record` is moved, because the record's views and the
// fault pointers refer to them.
std::expected<MapRecord, RecordError> readInto(MapRecord record, std::string_view text,
                                               const MergeOptions& options, RootsApplied roots) {
  RecordReader reader(text, record, options);
  if (auto read = reader.readRecord(); !read)
    return std::unexpected(placeFault(read.error(), text));
  placeSections(record, text);
  // With any other value the sources stay as written and the caller must run applySourceRoots
  // itself, as mergeVlqMaps does once its RootBudget has accepted every record.
  if (roots == RootsApplied::OnRead) applySourceRoots(record);
  return record;
}

}  // namespace

RecordError placeFault(const Fault& fault, std::string_view text) {
  const auto offset = static_cast<std::size_t>(fault.at - text.data());
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return RecordError{fault.description,
                     1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                     before.size() - lineStart + 1};
}

std::expected<MapRecord, RecordError> readMapRecord(std::string text, const MergeOptions& options,
                                                    RootsApplied roots) {
  MapRecord record;
  // The string gets a heap object of its own because a short std::string can hold its characters
  // inside itself: moving it with the record would leave the views dangling.
  record.text = std::make_unique<const std::string>(std::move(text));
  // Taken before the record is moved from, since `record.text` is null afterwards.
  const std::string_view stored = *record.text;
  return readInto(std::move(record), stored, options, roots);
}

// Leaves `record.text` null, which tells mergeVlqMaps to take the caller's text instead. The
// caller keeps the bytes alive for as long as the record's views are used.
std::expected<MapRecord, RecordError> readMapRecord(std::string_view borrowed,
                                                    const MergeOptions& options,
                                                    RootsApplied roots) {
  return readInto(MapRecord{}, borrowed, options, roots);
}

std::string contentText(std::string_view written) {
  // A written form is a checked string body, and holds no bare quote.
  const std::string quoted = '"' + std::string(written) + '"';
  std::forward_list<std::string> decoded;
  json::Reader reader(quoted, decoded);
  const auto text = reader.readString();
  // The decoded view may point into `quoted` or `decoded`, which both end with this call, so it is
  // copied. A body that does not decode gives an empty string.
  return text ? std::string(*text) : std::string();
}

Result<> RecordReader::readRecord() {
  const int c = json_.peek();
  if (c < 0) return json_.failAtEnd(json::kEofValue);
  if (c == '{') {
    MORLIN_TRY(readObjectForm());
  } else if (c == '[') {
    MORLIN_TRY(readArrayForm());
  } else {
    return json_.wrongType(kRecord);
  }
  // Both forms have consumed their closing bracket by now, so only what follows the value is left
  // to check.
  return json_.readEnd();
}

// readMembers matches keys against kRecordKeys, asks `counted` whether a known key is to be read
// and has `member` read its value. Keys may come in any order, so checks that involve several
// fields wait until all members are read.
Result<> RecordReader::readObjectForm() {
  std::array<const char*, kRecordKeys.size()> keyAt{};  // each key's closing quote, once read
  // The ignore lists, with the place of each index for a refusal; the older
  // key counts only where the standard one is absent or null.
  IgnoreList ignored, googleIgnored;
  // The six keys, and the others when an option asks for them.
  const auto counted = [this](std::size_t index) -> Result<bool> {
    // Index 7, for example, is `sourceRoot`: 7 - 6 gives ExtraField 1, read only if its option is
    // on.
    return index < kFieldKeys.size() || wanted(extraField(index));
  };
  const auto member = [&](std::size_t index) -> Result<> {
    if (index < kFieldKeys.size()) return readField(static_cast<Field>(index));
    switch (extraField(index)) {
      case ExtraField::File:
        return readExtraText(record_->file);
      case ExtraField::SourceRoot:
        return readExtraText(record_->sourceRoot);
      case ExtraField::IgnoreList:
        return readIgnoreList(ignored);
      case ExtraField::GoogleIgnoreList:
        return readIgnoreList(googleIgnored);
      case ExtraField::Sections:
        if (inSection_) {
          return json::fail(keyAt[index], "an index map in a section: index maps do not nest");
        }
        return readSections();
    }
    return {};
  };
  MORLIN_TRY(json_.readMembers(kRecordKeys, keyAt, counted, member));
  const auto seen = [&](Field field) { return keyAt[std::to_underlying(field)] != nullptr; };
  // A key counts as seen whatever its value, so even a null `names` is refused beside `sections`.
  if (record_->isIndexMap()) {
    // An index map holds sections in place of a map's own fields.
    for (const Field field :
         {Field::Mappings, Field::Sources, Field::SourcesContent, Field::Names}) {
      if (seen(field)) {
        return json::fail(keyAt[std::to_underlying(field)],
                          "field `" + std::string(kFieldKeys[std::to_underlying(field)]) +
                              "` in an index map, beside `sections`");
      }
    }
  } else if (!seen(Field::Mappings)) {
    return json_.failHere("missing field `mappings`");
  }
  // The indices must name entries of `sources`, which may stand after the ignore list in the text,
  // so they are checked only here.
  MORLIN_TRY(keepIgnoreList(ignored.indices ? ignored : googleIgnored));
  MORLIN_TRY(checkRootCopies(keyAt[kSourceRootKey]));
  record_->sourceRootAt = keyAt[kSourceRootKey];
  // The closing brace is consumed last, so the missing-field refusal above is still placed at it.
  json_.advance();
  return {};
}

// Elements are read in the order of the Field enumerators, and all six must be there. An array
// holding only a mappings string stops at index 1 and is refused as "invalid length 1".
Result<> RecordReader::readArrayForm() {
  json_.advance();
  for (std::size_t index = 0; index < kFieldKeys.size(); ++index) {
    const auto follows = json_.itemFollows(index == 0, json::kList);
    if (!follows) return std::unexpected(follows.error());
    if (!*follows) {
      return json_.failHere("invalid length " + std::to_string(index) + ", expected " +
                            std::string(kRecord) + " with 6 elements");
    }
    MORLIN_TRY(readField(static_cast<Field>(index)));
  }
  int c = json_.peek();
  if (c == ']') {
    json_.advance();
    return {};
  }
  if (c < 0) return json_.failAtEnd(json::kEofList);
  // A comma directly before the closing bracket gets its own message; a seventh value falls
  // through to the one below.
  if (c == ',') {
    json_.advance();
    c = json_.peek();
    if (c == ']') return json_.failHere(json::kTrailingComma);
  }
  // Six values make the record; whatever else the array holds is trailing.
  return json_.failHere(json::kTrailingCharacters);
}

Result<> RecordReader::readField(Field field) {
  switch (field) {
    case Field::Mappings: {
      auto mappings = readText();
      if (!mappings) return std::unexpected(std::move(mappings.error()));
      record_->mappings = *mappings;
      return {};
    }
    case Field::Sources:
      return readList(record_->sources, &RecordReader::readOptionalText);
    case Field::SourcesContent:
      // The contents are still checked to be strings or nulls, but `sourcesContent` stays absent.
      if (options_.excludeContent) return skipOptionalTexts();
      return readList(record_->sourcesContent, &RecordReader::readOptionalWritten);
    case Field::Names:
      return readList(record_->names, &RecordReader::readText);
    case Field::LineOffset:
      return readOffset(record_->lineOffset);
    case Field::ColumnOffset:
      return readOffset(record_->columnOffset);
  }
  return {};
}

Result<std::string_view> RecordReader::readText() {
  const int c = json_.peek();
  if (c < 0) return json_.failAtEnd(json::kEofValue);
  if (c != '"') return json_.wrongType(kString);
  return json_.readString();
}

Result<std::optional<std::string_view>> RecordReader::readOptionalText() {
  const auto null = json_.readNull();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::nullopt;
  return readText();
}

// Unlike readOptionalText, this keeps the escapes as written, so contentText is needed to get the
// plain text.
Result<std::optional<std::string_view>> RecordReader::readOptionalWritten() {
  const auto null = json_.readNull();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::nullopt;
  if (json_.peek() != '"') return json_.wrongType(kString);
  return json_.readWritten();
}

namespace {

// Where a list's items gather before the list is made, kept by each thread
// from record to record: a list then costs one allocation of its exact size,
// not one per doubling. One that grew large is let go of.
template <class Item>
struct KeptItems;
// Counts items, not bytes.
constexpr std::size_t kKeptItems = 4096;

// Lists given back by records that are done with (recycleRecordLists), for
// the next records read on the thread: a small merge reads its lists again
// and again, each a block of its own.
template <class Item>
std::vector<std::vector<Item>>& spareLists() {
  thread_local std::vector<std::vector<Item>> spare;
  return spare;
}
constexpr std::size_t kSpareLists = 16;

template <class Item>
std::vector<Item> takeSpare() {
  std::vector<std::vector<Item>>& spare = spareLists<Item>();
  if (spare.empty()) return {};
  std::vector<Item> list = std::move(spare.back());
  spare.pop_back();
  return list;
}

template <class Item>
void giveBack(std::optional<std::vector<Item>>& list) {
  if (!list) return;
  std::vector<std::vector<Item>>& spare = spareLists<Item>();
  if (list->capacity() <= kKeptItems && spare.size() < kSpareLists) {
    list->clear();
    spare.push_back(std::move(*list));
  }
  list.reset();
}

}  // namespace

void recycleRecordLists(MapRecord& record) {
  giveBack(record.sources);
  giveBack(record.sourcesContent);
  giveBack(record.names);
}

template <class Item>
Result<> RecordReader::readList(std::optional<std::vector<Item>>& list,
                                Result<Item> (RecordReader::*readItem)()) {
  pool::ThreadScratch<std::vector<Item>, KeptItems<Item>> buffer;
  std::vector<Item>& items = *buffer;
  items.clear();
  const auto read = json_.readNullOrItems(kSequence, [&]() -> Result<> {
    auto item = (this->*readItem)();
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(*item);
    return {};
  });
  if (read && *read) {
    list.emplace(takeSpare<Item>());
    list->assign(items.begin(), items.end());
  } else if (read) {
    list.reset();
  }
  if (items.capacity() > kKeptItems) std::vector<Item>().swap(items);
  if (!read) return std::unexpected(read.error());
  return {};
}

Result<> RecordReader::skipOptionalTexts() {
  const auto read = json_.readNullOrItems(kSequence, [&]() -> Result<> {
    const int c = json_.peek();
    if (c == 'n') return json_.readLiteral("null");
    if (c != '"') return json_.wrongType(kString);
    return json_.skipValue();
  });
  if (!read) return std::unexpected(read.error());
  return {};
}

Result<> RecordReader::readOffset(std::optional<std::int64_t>& offset) {
  const auto null = json_.readNull();
  if (!null) return std::unexpected(null.error());
  if (*null) {
    offset.reset();
    return {};
  }
  if (const int c = json_.peek(); c != '-' && !json::isDigit(c)) return json_.wrongType(kI64);
  const auto number = json_.readNumber();
  if (!number) return std::unexpected(number.error());
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  switch (number->kind) {
    case Number::Kind::NonNegative:
      // The magnitude is unsigned and can exceed the signed range: 9223372036854775808 is refused,
      // one less is accepted.
      if (number->magnitude > kMax) {
        return json_.failAtLast(json::invalidValue(json::describe(*number), kI64));
      }
      offset = static_cast<std::int64_t>(number->magnitude);
      return {};
    // The subtraction is unsigned, so it cannot overflow: for -5 it gives 2^64 - 5, which converts
    // to -5. It relies on a magnitude of at most 2^63.
    case Number::Kind::Negative:
      // Two's complement wrap gives -2^63 for a magnitude of 2^63.
      offset = static_cast<std::int64_t>(std::uint64_t{0} - number->magnitude);
      return {};
    case Number::Kind::Float:
      break;
  }
  return json_.failAtLast(json::invalidType(json::describe(*number), kI64));
}

}  // namespace core
