/*
 * Writes a source map as one JSON text, its keys in a fixed order. Each overload hands `emit` to
 * `json::writeMeasured`, which supplies the sink. Those that take a SourceMap encode its mappings
 * first and then borrow its tables as views, so the map must stay unchanged until the text is
 * written.
 */
#include "source_map_json.h"

#include "encode.h"
#include "json/writer.h"
#include "record_keys.h"
#include "thread_scratch.h"

namespace core {

namespace {

// Mappings that the encoder wrote hold only base64 digits, commas and
// semicolons, none of which is escaped: they are copied as they are.
enum class Mappings : bool { AnyText, Encoded };

template <class Sink>
void emit(Sink& sink, const SourceMapJson& json, Mappings mappings = Mappings::AnyText) {
  sink.raw("{");
  json::member(sink, keys::kVersion, true);
  sink.raw("3");
  json::member(sink, keys::kMappings);
  if (mappings == Mappings::Encoded) {
    sink.written(json.mappings);
  } else {
    sink.string(json.mappings);
  }
  json::member(sink, keys::kNames);
  json::strings(sink, json.names);
  json::member(sink, keys::kSources);
  json::strings(sink, json.sources);
  json::member(sink, keys::kSourcesContent);
  json::writtenStrings(sink, json.sourcesContent);
  if (!json.ignoreList.empty()) {
    json::member(sink, keys::kIgnoreList);
    // The first number brings the opening bracket, so {2, 5} becomes `[2,5]`; an empty list would
    // get only the closing one, hence the test above.
    for (std::size_t i = 0; i < json.ignoreList.size(); ++i) {
      sink.raw(i == 0 ? "[" : ",");
      sink.raw(std::to_string(json.ignoreList[i]));
    }
    sink.raw("]");
  }
  json::member(sink, keys::kFile);
  // The object's closing brace goes out with this last value, so nothing may be written after it.
  if (json.file) {
    sink.string(*json.file);
    sink.raw("}");
  } else {
    sink.raw("null}");
  }
}

}  // namespace

// A caller's mappings may hold any characters, so they take the default path through
// `sink.string`.
std::string writeSourceMapJson(const SourceMapJson& json) {
  return json::writeMeasured([&](auto& sink) { emit(sink, json); });
}

std::string writeSourceMapJson(sourcemap::SourceMap& map) {
  // Held in a local because `json` only views it.
  const std::string mappings = sourcemap::encodeMappings(map);
  const SourceMapJson json{mappings, map.names(), map.sources(), map.sourcesContent()};
  return json::writeMeasured([&](auto& sink) { emit(sink, json, Mappings::Encoded); });
}

std::string writeSourceMapJson(sourcemap::SourceMap& map, const MapExtras& extras) {
  std::string text;
  writeSourceMapJson(map, extras, text);
  return text;
}

namespace {
// The mappings text, needed only while the map is written.
struct KeptMappings;
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
}  // namespace

void writeSourceMapJson(sourcemap::SourceMap& map, const MapExtras& extras, std::string& out) {
  pool::ThreadScratch<std::string, KeptMappings> mappings;
  sourcemap::encodeMappings(map, *mappings);
  json::writeMeasured(
      [&](auto& sink) {
        emit(sink,
             {*mappings, map.names(), map.sources(), map.sourcesContent(), extras.ignoreList,
              extras.file ? std::optional<std::string_view>(*extras.file) : std::nullopt},
             Mappings::Encoded);
      },
      out);
  // Swapping with an empty temporary gives up a buffer above 1 MiB, where `clear()` would leave
  // its capacity in place.
  if (mappings->capacity() > kKeptBytes) std::string().swap(*mappings);
}

}  // namespace core
