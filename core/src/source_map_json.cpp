#include "source_map_json.h"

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
  json::member(sink, keys::kFile);
  sink.raw("null}");
}

}  // namespace

std::string writeSourceMapJson(const SourceMapJson& json) {
  return json::writeMeasured([&](auto& sink) { emit(sink, json); });
}

std::string writeSourceMapJson(sourcemap::SourceMap& map) {
  const std::string mappings = sourcemap::encodeMappings(map);
  return writeSourceMapJson({mappings, map.names(), map.sources(), map.sourcesContent()});
}

}  // namespace core
