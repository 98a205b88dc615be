#include "encoded_map.h"

#include "json_scan.h"

namespace core {

const EncodedMap& refreshEncodedMap(JsSourceMap& object) {
  EncodedMap fresh;
  fresh.mappings = sourcemap::encodeMappings(object.map);
  fresh.names = object.map.names();
  fresh.sources = object.map.sources();
  fresh.sourcesContent = object.map.sourcesContent();
  object.encoded = std::move(fresh);
  return *object.encoded;
}

SourceMapJson makeSourceMapJson(const EncodedMap& encoded) {
  SourceMapJson json;
  json.mappings = encoded.mappings;
  json.names.assign(encoded.names.begin(), encoded.names.end());
  json.sources.assign(encoded.sources.begin(), encoded.sources.end());
  json.sourcesContent.assign(encoded.sourcesContent.begin(), encoded.sourcesContent.end());
  return json;
}

namespace {

class JsonWriter {
 public:
  explicit JsonWriter(std::size_t expected) { out_.reserve(expected); }

  void raw(std::string_view text) { out_.append(text); }

  void string(std::string_view text) {
    out_.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* run = p;
      p = findJsonStringSpecial(p, end);
      out_.append(run, static_cast<std::size_t>(p - run));
      if (p == end) break;
      escape(static_cast<unsigned char>(*p++));
    }
    out_.push_back('"');
  }

  template <class Item>
  void list(const std::vector<Item>& items) {
    out_.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out_.push_back(',');
      optionalString(items[i]);
    }
    out_.push_back(']');
  }

  void optionalString(std::string_view text) { string(text); }
  void optionalString(const std::optional<std::string_view>& text) {
    if (text) {
      string(*text);
    } else {
      raw("null");
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void escape(unsigned char c) {
    switch (c) {
      case '"': raw("\\\""); return;
      case '\\': raw("\\\\"); return;
      case 0x08: raw("\\b"); return;
      case 0x09: raw("\\t"); return;
      case 0x0A: raw("\\n"); return;
      case 0x0C: raw("\\f"); return;
      case 0x0D: raw("\\r"); return;
      default: {
        constexpr char hex[] = "0123456789abcdef";
        const char unicode[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out_.append(unicode, sizeof unicode);
      }
    }
  }

  std::string out_;
};

template <class Item>
std::size_t listSize(const std::vector<Item>& items) {
  std::size_t size = 2;
  for (const auto& item : items) size += std::string_view(item.value_or("null")).size() + 3;
  return size;
}

std::size_t listSize(const std::vector<std::string_view>& items) {
  std::size_t size = 2;
  for (const std::string_view item : items) size += item.size() + 3;
  return size;
}

}  // namespace

std::string writeSourceMapJson(const SourceMapJson& json) {
  // Room for the unescaped text; escapes, which are rare, may grow it.
  JsonWriter writer(64 + json.mappings.size() + listSize(json.names) + listSize(json.sources) +
                    listSize(json.sourcesContent));
  writer.raw("{\"version\":");
  writer.raw(std::to_string(json.version));
  writer.raw(",\"mappings\":");
  writer.string(json.mappings);
  writer.raw(",\"names\":");
  writer.list(json.names);
  writer.raw(",\"sources\":");
  writer.list(json.sources);
  writer.raw(",\"sourcesContent\":");
  writer.list(json.sourcesContent);
  writer.raw(",\"file\":");
  writer.optionalString(json.file);
  if (json.sourceRoot) {
    writer.raw(",\"sourceRoot\":");
    writer.string(*json.sourceRoot);
  }
  writer.raw("}");
  return writer.take();
}

}  // namespace core
