#include "source_map_json.h"

#include "encode.h"
#include "json/writer.h"
#include "record_keys.h"

namespace core {

namespace {

template <class Sink>
void emit(Sink& sink, const SourceMapJson& json) {
  sink.raw("{");
  json::member(sink, keys::kVersion, true);
  sink.raw("3");
  json::member(sink, keys::kMappings);
  sink.string(json.mappings);
  json::member(sink, keys::kNames);
  json::strings(sink, json.names);
  json::member(sink, keys::kSources);
  json::strings(sink, json.sources);
  json::member(sink, keys::kSourcesContent);
  json::writtenStrings(sink, json.sourcesContent);
  if (!json.ignoreList.empty()) {
    json::member(sink, keys::kIgnoreList);
    for (std::size_t i = 0; i < json.ignoreList.size(); ++i) {
      sink.raw(i == 0 ? "[" : ",");
      sink.raw(std::to_string(json.ignoreList[i]));
    }
    sink.raw("]");
  }
  json::member(sink, keys::kFile);
  if (json.file) {
    sink.string(*json.file);
    sink.raw("}");
  } else {
    sink.raw("null}");
  }
}

}  // namespace

std::string writeSourceMapJson(const SourceMapJson& json) {
  return json::writeMeasured([&](auto& sink) { emit(sink, json); });
}

std::string writeSourceMapJson(sourcemap::SourceMap& map) {
  const std::string mappings = sourcemap::encodeMappings(map);
  return writeSourceMapJson({mappings, map.names(), map.sources(), map.sourcesContent()});
}

std::string writeSourceMapJson(sourcemap::SourceMap& map, const MapExtras& extras) {
  const std::string mappings = sourcemap::encodeMappings(map);
  return writeSourceMapJson(
      {mappings, map.names(), map.sources(), map.sourcesContent(), extras.ignoreList,
       extras.file ? std::optional<std::string_view>(*extras.file) : std::nullopt});
}

}  // namespace core
