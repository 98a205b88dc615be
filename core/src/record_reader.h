#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "merge_options.h"
#include "record.h"
#include "record_keys.h"

namespace core {

// Whether a record's sources are resolved against its root as it is read, or
// left as written for applySourceRoots (record_roots.h): a merge applies the
// roots of its texts only once it has counted what they all copy.
enum class RootsApplied : bool { OnRead, Later };

// Reads one source-map JSON text strictly, with what `options` needs beyond
// the six keys; the text becomes the record's storage.
std::expected<MapRecord, RecordError> readMapRecord(std::string text,
                                                    const MergeOptions& options = {},
                                                    RootsApplied roots = RootsApplied::OnRead);
// As above for a text the caller keeps alive, unchanged, as long as the record.
std::expected<MapRecord, RecordError> readMapRecord(std::string_view borrowed,
                                                    const MergeOptions& options = {},
                                                    RootsApplied roots = RootsApplied::OnRead);

// Hands the lists of a record that is done with to the records read next on
// this thread, which take their storage over; the record's lists are left absent.
void recycleRecordLists(MapRecord& record);

// A refusal at a byte of `text`, placed as the line and column it is at.
RecordError placeFault(const json::Fault& fault, std::string_view text);

// The text of a content held in written form.
std::string contentText(std::string_view written);

// The record is read in one pass: its six keys are decoded straight into their
// fields and every other value is only checked. Beyond the reader's own rule
// for placing faults, a repeated key is refused at its closing quote, and an
// object without `mappings` or a short array at its closing bracket.
class RecordReader {
 public:
  RecordReader(std::string_view text, MapRecord& record, const MergeOptions& options)
      : json_(text, record.unescaped), record_(&record), options_(options) {}

  json::Result<> readRecord();

 private:
  // What a wrongly typed value was expected to be. These are words callers
  // match on: kRecord names the record as the first reader did, whatever
  // the type is called in the code.
  static constexpr std::string_view kString = "a string";
  static constexpr std::string_view kSequence = "a sequence";
  static constexpr std::string_view kI64 = "i64";
  static constexpr std::string_view kRecord = "struct VlqMap";
  static constexpr std::string_view kIndex = "an index into `sources`";
  static constexpr std::string_view kSection = "a section";
  static constexpr std::string_view kOffsetObject = "an offset";
  static constexpr std::string_view kPosition = "a position below 4294967295";

  static constexpr std::size_t kSourceRootKey =
      kFieldKeys.size() + std::to_underlying(ExtraField::SourceRoot);

  // The six keys, in record_reader.cpp.
  json::Result<> readObjectForm();
  json::Result<> readArrayForm();
  json::Result<> readField(Field field);
  // A string value kept by the record.
  json::Result<std::string_view> readText();
  json::Result<std::optional<std::string_view>> readOptionalText();
  // A content: null, or a string kept in written form.
  json::Result<std::optional<std::string_view>> readOptionalWritten();
  // null, or an array whose items `readItem` reads.
  template <class Item>
  json::Result<> readList(std::optional<std::vector<Item>>& list,
                          json::Result<Item> (RecordReader::*readItem)());
  // What readList of optional texts accepts, checked as strictly and kept nowhere.
  json::Result<> skipOptionalTexts();
  // null, or an integer in the signed 64-bit range.
  json::Result<> readOffset(std::optional<std::int64_t>& offset);

  // The keys only merge options ask for, in record_reader_options.cpp.
  struct IgnoreList {
    std::optional<std::vector<std::uint32_t>> indices;
    std::vector<const char*> places;  // the last byte of each index
  };

  static ExtraField extraField(std::size_t index);
  bool wanted(ExtraField field) const;
  // null, or an array of sections: {"offset": {"line", "column"}, "map"}.
  json::Result<> readSections();
  json::Result<> readSection(RecordSection& section);
  json::Result<> readOffsetObject(RecordSection& section);
  // An integer from 0 to 2^32 - 2, the positions and indices a mapping can
  // hold; anything else is refused as not `expected`.
  json::Result<std::uint32_t> readPosition(std::string_view expected);
  // A root is copied into every source: a long one and many sources, a few
  // megabytes of text, would ask for gigabytes.
  json::Result<> checkRootCopies(const char* rootKey) const;
  // null, or a string.
  json::Result<> readExtraText(std::optional<std::string_view>& text);
  // null, or an array of indices into `sources`; their range is checked
  // once the whole object, and so `sources`, is read.
  json::Result<> readIgnoreList(IgnoreList& list);
  // Takes the list that counts, once its indices are known to name sources.
  json::Result<> keepIgnoreList(IgnoreList& list);

  json::Reader json_;
  MapRecord* record_;  // the record, or the map of the section being read
  bool inSection_ = false;
  const MergeOptions& options_;
};

}  // namespace core
