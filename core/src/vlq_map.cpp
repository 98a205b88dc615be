#include "vlq_map.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "json/reader.h"
#include "record_reader.h"
#include "source_root.h"

// The steps from a text to a map: the record read (record_reader.h), then a
// view of it with the defaults filled in, then the map. Lines are counted by
// '\n' only.

namespace core {

namespace {

using json::Fault;

VlqParseError place(const Fault& fault, std::string_view text) {
  const auto offset = static_cast<std::size_t>(fault.at - text.data());
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return VlqParseError{fault.description,
                       1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                       before.size() - lineStart + 1};
}

std::vector<std::string_view> orEmpty(
    const std::optional<std::vector<std::optional<std::string_view>>>& list) {
  std::vector<std::string_view> texts;
  if (!list) return texts;
  texts.reserve(list->size());
  for (const auto& text : *list) texts.push_back(text.value_or(std::string_view{}));
  return texts;
}

}  // namespace

// The sources resolved against the root that was read, kept beside the
// record's other texts.
void applySourceRoots(VlqMap& record) {
  for (VlqSection& section : record.sections) applySourceRoots(section.map);
  if (!record.sourceRoot || record.sourceRoot->empty() || !record.sources) return;
  for (std::optional<std::string_view>& source : *record.sources) {
    if (!source) continue;
    source = record.unescaped.emplace_front(resolveSourceRoot(*record.sourceRoot, *source));
  }
}

std::string describeRootCopies(std::size_t rootSize, std::size_t sources, std::size_t limit) {
  return "a `sourceRoot` of " + std::to_string(rootSize) + " bytes for " + std::to_string(sources) +
         " sources: more than " + std::to_string(limit) + " bytes of roots in all";
}

namespace {
// Real maps copy far less: 100,000 sources under a root of 100 bytes, 10 MB
// of copies, come with more than a megabyte of names and mappings.
constexpr std::size_t kRootCopiesPerInputByte = 16;
constexpr std::size_t kMinRootCopies = std::size_t{1} << 20;
}  // namespace

RootBudget::RootBudget(std::size_t inputBytes)
    : limit_(std::max(kMinRootCopies, inputBytes > SIZE_MAX / kRootCopiesPerInputByte
                                          ? SIZE_MAX
                                          : inputBytes * kRootCopiesPerInputByte)) {}

std::expected<void, VlqParseError> RootBudget::spend(const VlqMap& record, std::string_view text) {
  const auto count = [&](const VlqMap& map) -> std::expected<void, VlqParseError> {
    if (!map.sourceRoot || map.sourceRoot->empty() || !map.sources) return {};
    // Each term is at most 2^28, as the reader checks: the sum cannot wrap.
    spent_ += map.sourceRoot->size() * map.sources->size();
    if (spent_ <= limit_) return {};
    return std::unexpected(
        place(Fault{map.sourceRootAt,
                    describeRootCopies(map.sourceRoot->size(), map.sources->size(), limit_)},
              text));
  };
  if (auto counted = count(record); !counted) return counted;
  for (const VlqSection& section : record.sections) {
    if (auto counted = count(section.map); !counted) return counted;
  }
  return {};
}

namespace {

// Where each section's offset starts, as a refusal places a fault.
void placeSections(VlqMap& record, std::string_view text) {
  const char* counted = text.data();
  const char* lineStart = text.data();
  std::size_t line = 1;
  for (VlqSection& section : record.sections) {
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

std::expected<VlqMap, VlqParseError> readInto(VlqMap record, std::string_view text,
                                              const MergeOptions& options, RootsApplied roots) {
  RecordReader reader(text, record, options);
  if (auto read = reader.readRecord(); !read) return std::unexpected(place(read.error(), text));
  placeSections(record, text);
  if (roots == RootsApplied::OnRead) applySourceRoots(record);
  return record;
}
}  // namespace

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text) {
  return parseVlqMap(std::move(text), MergeOptions{});
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed) {
  return parseVlqMap(borrowed, MergeOptions{});
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text, const MergeOptions& options,
                                                 RootsApplied roots) {
  VlqMap record;
  record.text = std::make_unique<const std::string>(std::move(text));
  const std::string_view stored = *record.text;
  return readInto(std::move(record), stored, options, roots);
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed,
                                                 const MergeOptions& options, RootsApplied roots) {
  return readInto(VlqMap{}, borrowed, options, roots);
}

VlqMapView makeVlqMapView(const VlqMap& record) {
  VlqMapView view;
  view.mappings = record.mappings;
  view.sources = orEmpty(record.sources);
  view.sourcesContent = orEmpty(record.sourcesContent);
  if (record.names) view.names = *record.names;
  return view;
}

std::string contentText(std::string_view written) {
  // A written form is a checked string body, and holds no bare quote.
  const std::string quoted = '"' + std::string(written) + '"';
  std::forward_list<std::string> decoded;
  json::Reader reader(quoted, decoded);
  const auto text = reader.readString();
  return text ? std::string(*text) : std::string();
}

sourcemap::MapResult<sourcemap::SourceMap> buildMapFromVlq(const VlqMapView& view) {
  sourcemap::SourceMap map;
  auto loaded = sourcemap::loadVlqMappings(map, view.mappings, view.sources, view.sourcesContent,
                                           view.names, 0, 0);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return map;
}

}  // namespace core
