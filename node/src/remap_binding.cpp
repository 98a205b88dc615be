#include "remap_binding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <forward_list>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversions.h"
#include "json/ascii.h"
#include "parallel.h"
#include "remap.h"
#include "remap_record.h"
#include "string_read.h"
#include "thresholds.h"
#include "wtf8.h"

namespace binding {

namespace {

constexpr std::string_view kReadFailed = "Failed to read a value of the remapping entry";
constexpr std::string_view kMakeFailed = "Failed to make a value of the remapping entry";

// What one remapping call holds while JavaScript walks its tree: the records
// of the texts it parsed and the texts it read from objects. Calls nest (a
// loader may call remapping), so sessions are a stack; the entry ends each
// one it begins, also when the walk throws.
// Each text's mappings are decoded on the pool as soon as it is read, while
// the walk goes on: by the compose most of them are done.
struct Session {
  // A record, and its mappings decoded for the numbers of sources and names it has.
  struct Kept : core::remap::RemapRecord {
    explicit Kept(core::remap::RemapRecord&& record) : RemapRecord(std::move(record)) {}
    std::optional<sourcemap::remap::DecodeResult<sourcemap::MappingLines>> decoded;
    std::uint32_t decodedSources = 0;
    std::uint32_t decodedNames = 0;
  };
  std::vector<std::unique_ptr<Kept>> records;
  std::deque<std::string> strings;
  // The records from this one on are not handed to the pool yet, and the
  // bytes of their mappings: they go in batches, each worth waking a worker for.
  std::size_t firstWaiting = 0;
  std::size_t waitingBytes = 0;
  // Last, so that it waits for the decodes before what they use goes.
  pool::Background background;

  // Keeps `record` and has the decode of its mappings started; gives its index.
  std::size_t keep(core::remap::RemapRecord&& record);
  // Waits for the decodes started. Those of the last records, fewer than a
  // batch, are left to the compose: a small tree's then all are, decoded on
  // this thread in the room it keeps, with no task to wait for.
  void finishDecodes();

 private:
  void startWaiting();
};

// Mappings of this many bytes in all are worth a task of their own.
constexpr std::size_t kDecodeBatchBytes = 16 * 1024;

std::size_t Session::keep(core::remap::RemapRecord&& read) {
  const std::size_t index = records.size();
  Kept& record = *records.emplace_back(std::make_unique<Kept>(std::move(read)));
  if (record.mappings.kind == core::remap::ValueKind::String) {
    record.decodedSources = static_cast<std::uint32_t>(record.sources.items.size());
    record.decodedNames = static_cast<std::uint32_t>(record.names.items.size());
    waitingBytes += record.mappings.string.size();
    if (waitingBytes >= kDecodeBatchBytes) startWaiting();
  }
  return index;
}

void Session::startWaiting() {
  std::vector<Kept*> batch;
  for (std::size_t k = firstWaiting; k < records.size(); ++k) {
    if (records[k]->mappings.kind == core::remap::ValueKind::String)
      batch.push_back(records[k].get());
  }
  firstWaiting = records.size();
  waitingBytes = 0;
  background.run([batch = std::move(batch)] {
    for (Kept* record : batch) {
      record->decoded = sourcemap::remap::decodeMappings(
          record->mappings.string, record->decodedSources, record->decodedNames);
    }
  });
}

void Session::finishDecodes() {
  firstWaiting = records.size();
  waitingBytes = 0;
  background.wait();
}

thread_local std::vector<std::unique_ptr<Session>> sessions;

// A composed map behind a JavaScript external, with the storage its tables borrow.
struct Composed {
  std::unique_ptr<Session> session;
  sourcemap::TreeResult result;
  std::int64_t bytes = 0;
};

BindingResult<Session*> currentSession() {
  if (sessions.empty() || sessions.back() == nullptr) {
    return std::unexpected(bindingError(napi_generic_failure, "No remapping call is running"));
  }
  return sessions.back().get();
}

// A JavaScript string as WTF-8, every code unit kept (U+0000 and lone
// surrogates too).
BindingResult<std::string> readText(napi_env env, napi_value value) {
  constexpr StringRules rules{StringRules::Surrogates::Keep, StringRules::Nul::Keep, kReadFailed};
  return readJsString(env, value, rules);
}

// A WTF-8 text (a value read from a map) as a JavaScript string.
BindingResult<napi_value> makeText(napi_env env, std::string_view text) {
  napi_value value = nullptr;
  if (core::json::isAscii(text)) {
    MORLIN_CHECK(napi_create_string_latin1(env, text.data(), text.size(), &value), kMakeFailed);
  } else if (core::wtf8::hasSurrogate(text)) {
    const std::u16string wide = core::wtf8::toUtf16(text);
    MORLIN_CHECK(napi_create_string_utf16(env, wide.data(), wide.size(), &value), kMakeFailed);
  } else {
    MORLIN_CHECK(napi_create_string_utf8(env, text.data(), text.size(), &value), kMakeFailed);
  }
  return value;
}

BindingResult<napi_value> makeNumber(napi_env env, double number) {
  napi_value value = nullptr;
  MORLIN_CHECK(napi_create_double(env, number, &value), kMakeFailed);
  return value;
}

BindingResult<napi_value> makeArray(napi_env env, std::size_t length) {
  napi_value array = nullptr;
  MORLIN_CHECK(napi_create_array_with_length(env, length, &array), kMakeFailed);
  return array;
}

BindingResult<void> setItem(napi_env env, napi_value array, std::size_t index, napi_value item) {
  MORLIN_CHECK(napi_set_element(env, array, static_cast<std::uint32_t>(index), item), kMakeFailed);
  return {};
}

template <class Items, class Make>
BindingResult<napi_value> makeList(napi_env env, const Items& items, Make&& make) {
  MORLIN_TRY_ASSIGN(napi_value array, makeArray(env, items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    MORLIN_TRY_ASSIGN(napi_value item, make(items[i]));
    MORLIN_TRY(setItem(env, array, i, item));
  }
  return array;
}

BindingResult<napi_value> makeNull(napi_env env) {
  napi_value value = nullptr;
  MORLIN_CHECK(napi_get_null(env, &value), kMakeFailed);
  return value;
}

BindingResult<napi_value> makeUndefinedValue(napi_env env) {
  napi_value value = nullptr;
  MORLIN_CHECK(napi_get_undefined(env, &value), kMakeFailed);
  return value;
}

BindingResult<napi_value> makeInt32Array(napi_env env, const std::vector<std::int32_t>& values) {
  napi_value buffer = nullptr;
  void* data = nullptr;
  MORLIN_CHECK(napi_create_arraybuffer(env, values.size() * 4, &data, &buffer), kMakeFailed);
  if (!values.empty()) std::memcpy(data, values.data(), values.size() * 4);
  napi_value array = nullptr;
  MORLIN_CHECK(napi_create_typedarray(env, napi_int32_array, values.size(), buffer, 0, &array),
               kMakeFailed);
  return array;
}

template <std::size_t N>
BindingResult<std::array<napi_value, N>> arguments(napi_env env, napi_callback_info info) {
  std::array<napi_value, N> args{};
  std::size_t count = N;
  MORLIN_CHECK(napi_get_cb_info(env, info, &count, args.data(), nullptr, nullptr), kReadFailed);
  for (std::size_t i = count; i < N; ++i) {
    MORLIN_TRY_ASSIGN(args[i], makeUndefinedValue(env));
  }
  return args;
}

BindingResult<napi_valuetype> typeOf(napi_env env, napi_value value) {
  napi_valuetype type{};
  MORLIN_CHECK(napi_typeof(env, value, &type), kReadFailed);
  return type;
}

BindingResult<std::uint32_t> arrayLength(napi_env env, napi_value array) {
  std::uint32_t length = 0;
  MORLIN_CHECK(napi_get_array_length(env, array, &length), kReadFailed);
  return length;
}

BindingResult<napi_value> item(napi_env env, napi_value array, std::uint32_t index) {
  napi_value value = nullptr;
  MORLIN_CHECK(napi_get_element(env, array, index, &value), kReadFailed);
  return value;
}

// The items of a typed array of the given type, which the array holds for as
// long as no JavaScript runs.
template <class Item>
BindingResult<std::span<Item>> typedArray(napi_env env, napi_value value,
                                          napi_typedarray_type expected, std::string_view refusal) {
  napi_typedarray_type type{};
  std::size_t length = 0;
  void* data = nullptr;
  MORLIN_CHECK(napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr),
               kReadFailed);
  if (type != expected)
    return std::unexpected(bindingError(napi_invalid_arg, std::string(refusal)));
  return std::span<Item>(static_cast<Item*>(data), length);
}

BindingResult<std::span<const std::int32_t>> int32Array(napi_env env, napi_value value) {
  return typedArray<std::int32_t>(env, value, napi_int32_array, "Expected an Int32Array");
}

BindingResult<std::span<const std::uint8_t>> uint8Array(napi_env env, napi_value value) {
  return typedArray<std::uint8_t>(env, value, napi_uint8_array, "Expected a Uint8Array");
}

BindingResult<std::uint8_t> uint8Item(std::span<const std::uint8_t> values, std::size_t i) {
  if (i >= values.size()) return std::unexpected(bindingError(napi_invalid_arg, "Short table"));
  return values[i];
}

// --- entries -----------------------------------------------------------------

napi_value begin(napi_env env, napi_callback_info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    sessions.push_back(std::make_unique<Session>());
    return makeUndefinedValue(env);
  });
}

napi_value end(napi_env env, napi_callback_info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    if (!sessions.empty()) sessions.pop_back();
    return makeUndefinedValue(env);
  });
}

// What remapping's reading makes of a value that must be a text if it is set.
enum Refusal : std::int32_t {
  kSyntax = 1,     // not JSON: [kind, description, line, column]
  kInvalid = 2,    // remapping's "invalid source map" (neither mappings nor sections)
  kSectioned = 3,  // remapping's refusal of an index map
  kBroken = 4,     // [kind, what]
};

BindingResult<napi_value> refusal(napi_env env, Refusal kind, std::string_view what,
                                  std::size_t line = 0, std::size_t column = 0) {
  MORLIN_TRY_ASSIGN(napi_value array, makeArray(env, 4));
  MORLIN_TRY_ASSIGN(napi_value kindValue, makeNumber(env, kind));
  MORLIN_TRY(setItem(env, array, 0, kindValue));
  MORLIN_TRY_ASSIGN(napi_value whatValue, makeText(env, what));
  MORLIN_TRY(setItem(env, array, 1, whatValue));
  MORLIN_TRY_ASSIGN(napi_value lineValue, makeNumber(env, static_cast<double>(line)));
  MORLIN_TRY(setItem(env, array, 2, lineValue));
  MORLIN_TRY_ASSIGN(napi_value columnValue, makeNumber(env, static_cast<double>(column)));
  MORLIN_TRY(setItem(env, array, 3, columnValue));
  return array;
}

// "has `key` that <what>", or `key[index]`.
std::string place(std::string_view key, std::optional<std::size_t> index, std::string_view what) {
  std::string text = "has `";
  text.append(key);
  if (index) text.append("[").append(std::to_string(*index)).append("]");
  text.append("` that ").append(what);
  return text;
}

// Where a record's values break what remapping can read, in the order it reads them.
std::optional<std::string> brokenField(const core::remap::RemapRecord& r) {
  using core::remap::ValueKind;
  if (r.top.kind != ValueKind::Object) return std::string("is not a source map object");
  const auto list = [](const core::remap::TextList& l, std::string_view key,
                       bool nullItems) -> std::optional<std::string> {
    if (!l.value.truthy) return std::nullopt;
    if (l.value.kind != ValueKind::Array) return place(key, std::nullopt, "is not an array");
    if (l.badItem)
      return place(key, *l.badItem, nullItems ? "is not a string or null" : "is not a string");
    if (!nullItems) {
      for (std::size_t i = 0; i < l.items.size(); ++i) {
        if (!l.items[i]) return place(key, i, "is not a string");
      }
    }
    return std::nullopt;
  };
  if (auto fault = list(r.names, "names", false)) return fault;
  if (r.sourceRoot.truthy && r.sourceRoot.kind != ValueKind::String) {
    return place("sourceRoot", std::nullopt, "is not a string");
  }
  if (r.sources.value.kind != ValueKind::Array)
    return place("sources", std::nullopt, "is not an array");
  if (auto fault = list(r.sources, "sources", true)) return fault;
  if (auto fault = list(r.sourcesContent, "sourcesContent", true)) return fault;
  const bool own = r.ignoreList.value.truthy;
  const core::remap::IndexList& ignore = own ? r.ignoreList : r.googleIgnoreList;
  if (ignore.value.truthy && ignore.value.kind != ValueKind::Array) {
    return place(own ? "ignoreList" : "x_google_ignoreList", std::nullopt, "is not an array");
  }
  if (r.file.truthy && r.file.kind != ValueKind::String) {
    return place("file", std::nullopt, "is not a string");
  }
  return std::nullopt;
}

// The header of a text read into `session`: [index, sources, sourceRoot,
// file, ignored indices or null], or a refusal.
BindingResult<napi_value> headerOf(
    napi_env env, Session& session,
    std::expected<core::remap::RemapRecord, core::remap::SyntaxFault> read) {
  if (!read) {
    return refusal(env, kSyntax, read.error().description, read.error().line, read.error().column);
  }
  const core::remap::RemapRecord& r = *read;
  if (auto broken = brokenField(r)) return refusal(env, kBroken, *broken);
  using core::remap::ValueKind;
  if (r.mappings.kind == ValueKind::Array) {
    if (r.segmentsFault) {
      std::string what = "has `mappings` whose ";
      what.append(*r.segmentsFault);
      return refusal(env, kBroken, what);
    }
  } else if (r.mappings.kind != ValueKind::String) {
    return refusal(env, r.sections.truthy ? kSectioned : kInvalid, "");
  }
  const std::size_t index = session.keep(std::move(*read));
  const core::remap::RemapRecord& record = *session.records.back();

  MORLIN_TRY_ASSIGN(napi_value header, makeArray(env, 5));
  MORLIN_TRY_ASSIGN(napi_value indexValue, makeNumber(env, static_cast<double>(index)));
  MORLIN_TRY(setItem(env, header, 0, indexValue));
  MORLIN_TRY_ASSIGN(
      napi_value sources,
      makeList(env, record.sources.items, [&](const std::optional<std::string_view>& source) {
        return source ? makeText(env, *source) : makeNull(env);
      }));
  MORLIN_TRY(setItem(env, header, 1, sources));
  MORLIN_TRY_ASSIGN(
      napi_value root,
      makeText(env, record.sourceRoot.truthy ? record.sourceRoot.string : std::string_view()));
  MORLIN_TRY(setItem(env, header, 2, root));
  if (record.file.truthy) {
    MORLIN_TRY_ASSIGN(napi_value file, makeText(env, record.file.string));
    MORLIN_TRY(setItem(env, header, 3, file));
  }
  const core::remap::IndexList& ignore =
      record.ignoreList.value.truthy ? record.ignoreList : record.googleIgnoreList;
  MORLIN_TRY_ASSIGN(
      napi_value ignored,
      ignore.value.truthy
          ? makeList(env, ignore.indices, [&](std::uint32_t i) { return makeNumber(env, i); })
          : makeNull(env));
  MORLIN_TRY(setItem(env, header, 4, ignored));
  return header;
}

// The header of a text read into `session` as one string where it can be:
// sourceRoot, file and the sources (null as "") joined by U+0000, with
// `numbers` given [index, number of sources, 1 if there is a file, number
// of ignored indices or -1 for none, the ignored indices]. Making that one
// string costs the host less than the arrays of headerOf, which it gives
// where a text holds U+0000 or the numbers do not fit, and for a refusal.
BindingResult<napi_value> joinedHeaderOf(
    napi_env env, Session& session,
    std::expected<core::remap::RemapRecord, core::remap::SyntaxFault> read,
    std::span<std::int32_t> numbers) {
  if (!read || brokenField(*read)) return headerOf(env, session, std::move(read));
  const core::remap::RemapRecord& r = *read;
  const core::remap::IndexList& ignore =
      r.ignoreList.value.truthy ? r.ignoreList : r.googleIgnoreList;
  const std::string_view root = r.sourceRoot.truthy ? r.sourceRoot.string : std::string_view();
  const std::string_view file = r.file.truthy ? r.file.string : std::string_view();
  const auto hasNul = [](std::string_view text) { return text.find('\0') != text.npos; };
  bool joinable = numbers.size() >= 4 &&
                  (!ignore.value.truthy || ignore.indices.size() <= numbers.size() - 4) &&
                  !hasNul(root) && !hasNul(file);
  std::size_t size = root.size() + file.size() + 1;
  for (const auto& source : r.sources.items) {
    if (source && hasNul(*source)) joinable = false;
    size += 1 + (source ? source->size() : 0);
  }
  if (!joinable || r.mappings.kind != core::remap::ValueKind::String) {
    return headerOf(env, session, std::move(read));
  }
  std::string joined;
  joined.reserve(size);
  joined.append(root).push_back('\0');
  joined.append(file);
  for (const auto& source : r.sources.items) {
    joined.push_back('\0');
    if (source) joined.append(*source);
  }
  numbers[1] = static_cast<std::int32_t>(r.sources.items.size());
  numbers[2] = r.file.truthy ? 1 : 0;
  numbers[3] = ignore.value.truthy ? static_cast<std::int32_t>(ignore.indices.size()) : -1;
  if (ignore.value.truthy) {
    for (std::size_t i = 0; i < ignore.indices.size(); ++i) {
      numbers[4 + i] = static_cast<std::int32_t>(ignore.indices[i]);
    }
  }
  numbers[0] = static_cast<std::int32_t>(session.keep(std::move(*read)));
  return makeText(env, joined);
}

// parse(text, numbers): reads a map text into the current session; gives its
// header, as joinedHeaderOf gives it with `numbers` (an Int32Array).
napi_value parse(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto args, arguments<2>(env, info));
    MORLIN_TRY_ASSIGN(Session * session, currentSession());
    MORLIN_TRY_ASSIGN(std::string text, readText(env, args[0]));
    MORLIN_TRY_ASSIGN(const auto numbers, typedArray<std::int32_t>(env, args[1], napi_int32_array,
                                                                   "Expected an Int32Array"));
    return joinedHeaderOf(env, *session, core::remap::readRemapRecord(std::move(text)), numbers);
  });
}

// parseMany(maps): parse() of every text among `maps`, the texts read side by
// side; gives their headers at their places (undefined at the others).
napi_value parseMany(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto args, arguments<1>(env, info));
    MORLIN_TRY_ASSIGN(Session * session, currentSession());
    MORLIN_TRY_ASSIGN(const std::uint32_t count, arrayLength(env, args[0]));
    struct Text {
      std::uint32_t place;
      napi_value value;
      std::size_t units;
    };
    std::vector<Text> texts;
    for (std::uint32_t i = 0; i < count; ++i) {
      MORLIN_TRY_ASSIGN(napi_value entry, item(env, args[0], i));
      MORLIN_TRY_ASSIGN(const napi_valuetype type, typeOf(env, entry));
      if (type != napi_string) continue;
      std::size_t units = 0;
      MORLIN_CHECK(napi_get_value_string_utf16(env, entry, nullptr, 0, &units), kReadFailed);
      texts.push_back({i, entry, units});
    }
    // Each text is read on the pool as soon as the host has copied it, the
    // largest first: the others are copied while it is read.
    std::ranges::stable_sort(texts, std::greater<>{}, &Text::units);
    std::vector<std::string> copies(texts.size());
    std::vector<std::expected<core::remap::RemapRecord, core::remap::SyntaxFault>> records(
        texts.size());
    {
      pool::Background reading;
      for (std::size_t k = 0; k < texts.size(); ++k) {
        MORLIN_TRY_ASSIGN(copies[k], readText(env, texts[k].value));
        const auto read = [&copies, &records, k] {
          records[k] = core::remap::readRemapRecord(std::move(copies[k]));
        };
        if (texts.size() > 1) {
          reading.run(read);
        } else {
          read();
        }
      }
    }
    MORLIN_TRY_ASSIGN(napi_value headers, makeArray(env, count));
    // Kept in the order of the maps, as texts read one by one would be.
    std::vector<std::size_t> byPlace(texts.size());
    for (std::size_t k = 0; k < byPlace.size(); ++k) byPlace[k] = k;
    std::ranges::sort(byPlace, std::less<>{}, [&](std::size_t k) { return texts[k].place; });
    for (const std::size_t k : byPlace) {
      MORLIN_TRY_ASSIGN(napi_value header, headerOf(env, *session, std::move(records[k])));
      MORLIN_TRY(setItem(env, headers, texts[k].place, header));
    }
    return headers;
  });
}

// A parsed text's mappings and names, for the tree.
void fillFromRecord(core::remap::TreeMap& map, const core::remap::RemapRecord& record) {
  core::remap::mapFromRecord(record, map);
}

// The mappings of `kept` as decoded on the pool, for a map with as many
// sources and names as the decode was made for (a transformation map leads
// to one child, whatever its sources; it is decoded again).
void takeDecoded(core::remap::TreeMap& map, Session::Kept& kept) {
  if (kept.decoded && kept.decodedSources == map.children.size() &&
      kept.decodedNames == map.names.size()) {
    map.decoded = &*kept.decoded;
  }
}

// Where an original's content comes from: item `index` of a record's sourcesContent.
struct ContentFrom {
  sourcemap::TreeOriginal* original;
  const core::remap::RemapRecord* record;
  std::size_t index;
};

// core::remap::contentFromRecord for each of `from`. Each content is checked in a pass
// over it: many or large ones are checked on the pool, then the few to decode
// are decoded here.
void contentsFromRecords(std::span<const ContentFrom> from, Session& session) {
  // Only the bytes of contents that the reader did not find in their written
  // form are looked at again.
  std::size_t bytes = 0;
  for (const ContentFrom& c : from) {
    const auto& contents = c.record->sourcesContent;
    if (c.index < contents.items.size() && contents.items[c.index] &&
        (c.index >= contents.stringified.size() || !contents.stringified[c.index])) {
      bytes += contents.items[c.index]->size();
    }
  }
  std::vector<char> decode(from.size(), 0);
  pool::forEach(from.size(), from.size() > 1 && bytes >= pool::kTreeBytes, [&](std::size_t i) {
    decode[i] =
        core::remap::contentAsWritten(*from[i].record, from[i].index, *from[i].original) ? 1 : 0;
  });
  for (std::size_t i = 0; i < from.size(); ++i) {
    sourcemap::TreeOriginal& original = *from[i].original;
    if (decode[i]) {
      original.content =
          session.strings.emplace_back(core::remap::decodeWritten(*original.content));
    }
  }
}

// The names of a map read from an object: given as the array and as its
// items joined by U+0000, which one read takes apart unless a name holds that
// character (then the pieces miscount and the items are read one by one).
BindingResult<void> readNames(napi_env env, napi_value array, napi_value joined,
                              core::remap::TreeMap& map, Session& session) {
  MORLIN_TRY_ASSIGN(const std::uint32_t count, arrayLength(env, array));
  map.names.reserve(count);
  if (count > 0) {
    MORLIN_TRY_ASSIGN(std::string text, readText(env, joined));
    const std::string_view all = session.strings.emplace_back(std::move(text));
    if (static_cast<std::size_t>(std::count(all.begin(), all.end(), '\0')) + 1 == count) {
      for (std::size_t start = 0;;) {
        const std::size_t end = all.find('\0', start);
        map.names.push_back(all.substr(start, end - start));
        if (end == std::string_view::npos) return {};
        start = end + 1;
      }
    }
  }
  for (std::uint32_t n = 0; n < count; ++n) {
    MORLIN_TRY_ASSIGN(napi_value name, item(env, array, n));
    MORLIN_TRY_ASSIGN(std::string text, readText(env, name));
    map.names.push_back(session.strings.emplace_back(std::move(text)));
  }
  return {};
}

// A map read from an object, as JavaScript gives it: [mappings (a string, or
// an Int32Array of flattened segments), names, names joined by U+0000]. The
// segments are borrowed: no JavaScript runs before the call returns, and the
// decode reads them only while the call runs.
BindingResult<void> readObjectMap(napi_env env, napi_value entry, core::remap::TreeMap& map,
                                  Session& session) {
  MORLIN_TRY_ASSIGN(napi_value mappings, item(env, entry, 0));
  MORLIN_TRY_ASSIGN(const napi_valuetype mappingsType, typeOf(env, mappings));
  if (mappingsType == napi_string) {
    MORLIN_TRY_ASSIGN(std::string text, readText(env, mappings));
    map.mappingsText = session.strings.emplace_back(std::move(text));
  } else {
    MORLIN_TRY_ASSIGN(map.segments, int32Array(env, mappings));
  }
  MORLIN_TRY_ASSIGN(napi_value names, item(env, entry, 1));
  MORLIN_TRY_ASSIGN(napi_value joined, item(env, entry, 2));
  return readNames(env, names, joined, map, session);
}

// Original `k` of the lists JavaScript gives: its path, and its content if
// that is a string. Gives the content's type.
BindingResult<napi_valuetype> readOriginal(napi_env env, napi_value sources, napi_value contents,
                                           std::uint32_t k, sourcemap::TreeOriginal& original,
                                           Session& session) {
  MORLIN_TRY_ASSIGN(napi_value source, item(env, sources, k));
  MORLIN_TRY_ASSIGN(std::string sourceText, readText(env, source));
  original.source = session.strings.emplace_back(std::move(sourceText));
  MORLIN_TRY_ASSIGN(napi_value content, item(env, contents, k));
  MORLIN_TRY_ASSIGN(const napi_valuetype contentType, typeOf(env, content));
  if (contentType == napi_string) {
    MORLIN_TRY_ASSIGN(std::string contentText, readText(env, content));
    original.content = session.strings.emplace_back(std::move(contentText));
  }
  return contentType;
}

void finalizeComposed(napi_env env, void* data, void*) {
  std::unique_ptr<Composed> composed(static_cast<Composed*>(data));
  std::int64_t total = 0;
  static_cast<void>(napi_adjust_external_memory(env, -composed->bytes, &total));
}

// Below this many bytes of input in all, compose() writes the result's text
// at once and keeps nothing: a small merge then costs no external, no
// finalizer and no later call.
constexpr std::size_t kSmallResultBytes = 128 * 1024;

// compose(maps, children, sources, contents, fallbacks, ignores, file, flags):
// composes the tree of the current session, which the result takes over.
//   maps[i]      a record index (a parsed text), or [mappings, names, names joined
//                by U+0000] read from an object: mappings a string or an
//                Int32Array of flattened segments
//   children     Int32Array: for each map its number of sources, then each child
//                (a map index, or ~k for original k)
//   sources[k]   the path of original k; contents[k] its content (a string, null,
//                or undefined for content k of record fallbacks[2k] at index
//                fallbacks[2k + 1]); ignores[k] 1 when ignored
//   file         the result's file (a string, or undefined for none)
//   flags        1: excludeContent, 2: decodedMappings
// Gives the result's JSON text for a small merge, else an external holding
// the result; or [map index, description, line, offset] for bad mappings.
napi_value compose(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto args, arguments<8>(env, info));
    MORLIN_TRY(currentSession());
    // The session's storage goes with the result; end() drops what is left.
    std::unique_ptr<Session> session = std::move(sessions.back());

    core::remap::Tree tree;
    MORLIN_TRY_ASSIGN(const std::uint32_t mapCount, arrayLength(env, args[0]));
    MORLIN_TRY_ASSIGN(const auto children, int32Array(env, args[1]));
    tree.maps.resize(mapCount);
    session->finishDecodes();
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < mapCount; ++i) {
      core::remap::TreeMap& map = tree.maps[i];
      Session::Kept* kept = nullptr;  // the record the map is read from, if any
      MORLIN_TRY_ASSIGN(napi_value entry, item(env, args[0], i));
      MORLIN_TRY_ASSIGN(const napi_valuetype type, typeOf(env, entry));
      if (type == napi_number) {
        std::uint32_t index = 0;
        MORLIN_CHECK(napi_get_value_uint32(env, entry, &index), kReadFailed);
        if (index >= session->records.size()) {
          return std::unexpected(bindingError(napi_invalid_arg, "No such record"));
        }
        kept = session->records[index].get();
        fillFromRecord(map, *kept);
      } else {
        MORLIN_TRY(readObjectMap(env, entry, map, *session));
      }
      if (at >= children.size())
        return std::unexpected(bindingError(napi_invalid_arg, "Short tree"));
      const auto count = static_cast<std::size_t>(children[at++]);
      if (count > children.size() - at) {
        return std::unexpected(bindingError(napi_invalid_arg, "Short tree"));
      }
      map.children.assign(children.begin() + static_cast<std::ptrdiff_t>(at),
                          children.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
      if (kept != nullptr) takeDecoded(map, *kept);
    }

    MORLIN_TRY_ASSIGN(const std::uint32_t originalCount, arrayLength(env, args[2]));
    MORLIN_TRY_ASSIGN(const auto fallbacks, int32Array(env, args[4]));
    MORLIN_TRY_ASSIGN(const auto ignores, uint8Array(env, args[5]));
    tree.originals.resize(originalCount);
    std::vector<ContentFrom> contentsFrom;
    for (std::uint32_t k = 0; k < originalCount; ++k) {
      sourcemap::TreeOriginal& original = tree.originals[k];
      MORLIN_TRY_ASSIGN(const napi_valuetype contentType,
                        readOriginal(env, args[2], args[3], k, original, *session));
      if (contentType == napi_undefined) {
        if (2 * std::size_t{k} + 1 >= fallbacks.size()) {
          return std::unexpected(bindingError(napi_invalid_arg, "Short fallbacks"));
        }
        const auto record = static_cast<std::size_t>(fallbacks[2 * k]);
        const auto index = static_cast<std::size_t>(fallbacks[2 * k + 1]);
        if (record >= session->records.size()) {
          return std::unexpected(bindingError(napi_invalid_arg, "No such record"));
        }
        contentsFrom.push_back({&original, session->records[record].get(), index});
      }
      MORLIN_TRY_ASSIGN(const std::uint8_t ignore, uint8Item(ignores, k));
      original.ignore = ignore != 0;
    }

    contentsFromRecords(contentsFrom, *session);

    auto composed = core::remap::composeRemapTree(tree);
    if (!composed) {
      const auto& fault = composed.error();
      MORLIN_TRY_ASSIGN(napi_value array, makeArray(env, 4));
      MORLIN_TRY_ASSIGN(napi_value mapValue, makeNumber(env, static_cast<double>(fault.map)));
      MORLIN_TRY(setItem(env, array, 0, mapValue));
      MORLIN_TRY_ASSIGN(napi_value what,
                        makeText(env, sourcemap::remap::decodeFaultText(fault.fault.kind)));
      MORLIN_TRY(setItem(env, array, 1, what));
      MORLIN_TRY_ASSIGN(napi_value line, makeNumber(env, static_cast<double>(fault.fault.line)));
      MORLIN_TRY(setItem(env, array, 2, line));
      MORLIN_TRY_ASSIGN(napi_value offset,
                        makeNumber(env, static_cast<double>(fault.fault.offset)));
      MORLIN_TRY(setItem(env, array, 3, offset));
      return array;
    }
    std::size_t inputBytes = 0;
    for (const auto& record : session->records) inputBytes += record->text.size();
    for (const auto& text : session->strings) inputBytes += text.size();
    if (inputBytes < kSmallResultBytes) {
      core::remap::WriteOptions options;
      std::string file;
      MORLIN_TRY_ASSIGN(const napi_valuetype fileType, typeOf(env, args[6]));
      if (fileType == napi_string) {
        MORLIN_TRY_ASSIGN(file, readText(env, args[6]));
        options.file = file;
      }
      std::uint32_t flags = 0;
      MORLIN_CHECK(napi_get_value_uint32(env, args[7], &flags), kReadFailed);
      options.excludeContent = (flags & 1) != 0;
      options.decodedMappings = (flags & 2) != 0;
      return makeString(env, core::remap::writeResultJson(*composed, options));
    }
    auto holder = std::make_unique<Composed>();
    holder->session = std::move(session);
    holder->result = std::move(*composed);
    // The maps' decoded lines are gone; what stays is the result and the texts it borrows.
    std::size_t bytes = holder->result.lines.heapBytes();
    for (const auto& record : holder->session->records) bytes += record->text.size();
    for (const auto& text : holder->session->strings) bytes += text.size();
    holder->bytes = static_cast<std::int64_t>(bytes);
    std::int64_t total = 0;
    static_cast<void>(napi_adjust_external_memory(env, holder->bytes, &total));
    napi_value external = nullptr;
    const napi_status status =
        napi_create_external(env, holder.get(), finalizeComposed, nullptr, &external);
    if (status != napi_ok) {
      static_cast<void>(napi_adjust_external_memory(env, -holder->bytes, &total));
      MORLIN_CHECK(status, kMakeFailed);
    }
    holder.release();
    return external;
  });
}

// Where given texts start, and their indices: a result's tables hold views
// of the texts they were made from, so where a view starts tells which. One
// sorted array, no allocation per text.
class GivenTexts {
 public:
  void clear() { entries_.clear(); }
  void emplace(const char* start, std::int32_t index) { entries_.emplace_back(start, index); }

  // The given index of each of `texts` (-1 for none) into `out`, which has
  // room for them; false if one is not given.
  template <class Texts>
  bool indicesInto(const Texts& texts, std::int32_t* out) {
    std::ranges::sort(entries_, std::less<>{}, &Entry::first);
    for (const std::optional<std::string_view> text : texts) {
      if (!text) {
        *out++ = -1;
        continue;
      }
      const auto at =
          std::ranges::lower_bound(entries_, text->data(), std::less<>{}, &Entry::first);
      if (at == entries_.end() || at->first != text->data()) return false;
      *out++ = at->second;
    }
    return true;
  }

  // The same as a list; none if one is not given.
  template <class Texts>
  std::optional<std::vector<std::int32_t>> indicesOf(const Texts& texts) {
    std::vector<std::int32_t> indices(texts.size());
    if (!indicesInto(texts, indices.data())) return std::nullopt;
    return indices;
  }

 private:
  using Entry = std::pair<const char*, std::int32_t>;
  std::vector<Entry> entries_;
};

// For a tree of maps that were all objects: [undefined, mappings (the text,
// or flattened as an Int32Array for decodedMappings), tables]; or null where
// a text is not a view of a given one. `tables` is the Int32Array `given`
// when the tables fit in it, else a larger one made for them (the caller
// keeps it for the next call): the numbers of names, sources, contents and
// ignored indices, then the result's names as (map, index) pairs, its
// sources and its contents as indices of the originals (-1: null), and its
// ignoreList. Writing them into one array the caller keeps spares the host
// four arrays and their buffers a call.
BindingResult<napi_value> givenFields(napi_env env, const core::remap::Tree& tree,
                                      sourcemap::TreeResult& result,
                                      const core::remap::WriteOptions& options, napi_value given) {
  // Kept from call to call, as their room is.
  thread_local GivenTexts names, sources, contents;
  thread_local std::vector<std::int32_t> pairs;  // the (map, index) of each given name
  names.clear();
  sources.clear();
  contents.clear();
  pairs.clear();
  for (std::size_t m = 0; m < tree.maps.size(); ++m) {
    const auto& list = tree.maps[m].names;
    for (std::size_t n = 0; n < list.size(); ++n) {
      names.emplace(list[n].data(), static_cast<std::int32_t>(pairs.size() / 2));
      pairs.push_back(static_cast<std::int32_t>(m));
      pairs.push_back(static_cast<std::int32_t>(n));
    }
  }
  for (std::size_t k = 0; k < tree.originals.size(); ++k) {
    const auto& original = tree.originals[k];
    sources.emplace(original.source.data(), static_cast<std::int32_t>(k));
    if (original.content) contents.emplace(original.content->data(), static_cast<std::int32_t>(k));
  }
  constexpr std::size_t kCounts = 4;
  const std::size_t nameCount = result.names.size();
  const std::size_t sourceCount = result.sources.size();
  const std::size_t contentCount = result.sourcesContent.size();
  const std::size_t ignoreCount = result.ignoreList.size();
  const std::size_t needed = kCounts + 2 * nameCount + sourceCount + contentCount + ignoreCount;
  if (needed > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
  MORLIN_TRY_ASSIGN(
      auto room, typedArray<std::int32_t>(env, given, napi_int32_array, "Expected an Int32Array"));
  napi_value tables = given;
  if (room.size() < needed) {
    const std::size_t length = std::max(needed, 2 * room.size());
    napi_value buffer = nullptr;
    void* data = nullptr;
    MORLIN_CHECK(napi_create_arraybuffer(env, length * 4, &data, &buffer), kMakeFailed);
    MORLIN_CHECK(napi_create_typedarray(env, napi_int32_array, length, buffer, 0, &tables),
                 kMakeFailed);
    room = std::span<std::int32_t>(static_cast<std::int32_t*>(data), length);
  }
  std::int32_t* out = room.data();
  *out++ = static_cast<std::int32_t>(nameCount);
  *out++ = static_cast<std::int32_t>(sourceCount);
  *out++ = static_cast<std::int32_t>(contentCount);
  *out++ = static_cast<std::int32_t>(ignoreCount);
  // The names' given indices are written into the second half of the names'
  // room and replaced by their pairs from the front: the pair of the i-th name
  // takes slots 2i and 2i + 1, where only indices of names up to the i-th stood.
  std::int32_t* const namesAt = out;
  if (!names.indicesInto(result.names, namesAt + nameCount)) return nullptr;
  for (std::size_t i = 0; i < nameCount; ++i) {
    const auto g = static_cast<std::size_t>(namesAt[nameCount + i]);
    namesAt[2 * i] = pairs[2 * g];
    namesAt[2 * i + 1] = pairs[2 * g + 1];
  }
  out += 2 * nameCount;
  if (!sources.indicesInto(result.sources, out)) return nullptr;
  out += sourceCount;
  if (!contents.indicesInto(result.sourcesContent, out)) return nullptr;
  out += contentCount;
  for (const auto index : result.ignoreList) *out++ = static_cast<std::int32_t>(index);

  MORLIN_TRY_ASSIGN(napi_value fields, makeArray(env, 3));
  napi_value mappings = nullptr;
  if (options.decodedMappings) {
    MORLIN_TRY_ASSIGN(mappings, makeInt32Array(env, core::remap::flattenResultMappings(result)));
  } else {
    const std::string text = core::remap::encodeResultMappings(result);
    MORLIN_CHECK(napi_create_string_latin1(env, text.data(), text.size(), &mappings), kMakeFailed);
  }
  MORLIN_TRY(setItem(env, fields, 1, mappings));
  MORLIN_TRY(setItem(env, fields, 2, tables));
  return fields;
}

// Records kept by each thread from one quick() call to the next: a text read
// into a kept record, and the record's lists, reuse the room an earlier call
// made for them.
thread_local std::vector<core::remap::RemapRecord> keptRecords;

// The kept records lent to one call, at least `count` of them (a call made
// while another holds them makes its own), and given back when it ends.
class HeldRecords {
 public:
  explicit HeldRecords(std::size_t count) : records_(std::move(keptRecords)) {
    keptRecords.clear();
    if (records_.size() < count) records_.resize(count);
  }
  HeldRecords(const HeldRecords&) = delete;
  HeldRecords& operator=(const HeldRecords&) = delete;
  ~HeldRecords() {
    // No more is kept than a few small maps take.
    constexpr std::size_t kKeptRecords = 8;
    constexpr std::size_t kKeptTextBytes = 256 * 1024;
    if (records_.size() > kKeptRecords) records_.resize(kKeptRecords);
    for (core::remap::RemapRecord& record : records_) {
      if (record.text.capacity() > kKeptTextBytes) record.text = std::string();
    }
    if (keptRecords.empty()) keptRecords = std::move(records_);
  }

  core::remap::RemapRecord& operator[](std::size_t index) { return records_[index]; }

 private:
  std::vector<core::remap::RemapRecord> records_;
};

// quick(maps, flags, sources, contents, ignores, file, tables): the whole merge of a
// small array of maps in one call, for when the loader turns out to leave
// every source of the last map an original with the context as it was given.
//   maps[i]   a map text, or for a map read from an object [mappings (a string
//             or an Int32Array of flattened segments), names, names joined by
//             U+0000]
//   sources, contents, ignores   when the last map is an object: its resolved
//             sources, their contents (a string or null) and ignore flags
//             (a Uint8Array); else undefined
//   file      the result's file when the first map is an object (a string or
//             undefined)
//   tables    an Int32Array the caller keeps, for givenFields
// Gives [the result's JSON text, the last map's resolved sources (what the
// loader is to be called with), the result's file or undefined, and when the
// last map is an object an Int32Array: for each content of the result, the
// index of the given content it is, or -1 for null; the text then lists no
// contents]; or undefined
// where the walk must be taken: a text it refuses or a map it must refuse, a
// source that needs resolving, bad mappings (the walk reports those after
// the loader calls, as remapping does).
napi_value quick(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto args, arguments<7>(env, info));
    MORLIN_TRY_ASSIGN(napi_value none, makeUndefinedValue(env));
    MORLIN_TRY_ASSIGN(const std::uint32_t count, arrayLength(env, args[0]));
    if (count == 0) return none;
    // What the result borrows until it is written: the records of the texts
    // (one for each map, made at once, so that none moves), the texts read
    // from objects and the decoded contents.
    HeldRecords held(count);
    std::optional<Session> fromObjects;  // made only for a map given as an object
    const auto session = [&]() -> Session& {
      return fromObjects ? *fromObjects : fromObjects.emplace();
    };
    std::forward_list<std::string> kept;
    core::remap::Tree tree;
    tree.maps.resize(count);
    // The records of the maps given as texts, by map index (null for an object).
    std::vector<const core::remap::RemapRecord*> records(count, nullptr);
    for (std::uint32_t i = 0; i < count; ++i) {
      core::remap::TreeMap& map = tree.maps[i];
      // A transformation map's one child is the next map, whatever its sources say.
      if (i + 1 < count) map.children.assign(1, static_cast<sourcemap::TreeChild>(i + 1));
      MORLIN_TRY_ASSIGN(napi_value entry, item(env, args[0], i));
      MORLIN_TRY_ASSIGN(const napi_valuetype type, typeOf(env, entry));
      if (type != napi_string) {
        MORLIN_TRY(readObjectMap(env, entry, map, session()));
        continue;
      }
      core::remap::RemapRecord& read = held[i];
      constexpr StringRules rules{StringRules::Surrogates::Keep, StringRules::Nul::Keep,
                                  kReadFailed};
      MORLIN_TRY(readJsStringInto(env, entry, rules, read.text));
      if (core::remap::readRemapRecordAgain(read) || brokenField(read)) return none;
      using core::remap::ValueKind;
      if (read.mappings.kind == ValueKind::Array ? read.segmentsFault.has_value()
                                                 : read.mappings.kind != ValueKind::String) {
        return none;
      }
      // Every map but the last leads to the next: remapping refuses one with more sources.
      if (i + 1 < count && read.sources.items.size() > 1) return none;
      records[i] = &read;
      fillFromRecord(map, read);
    }

    std::vector<std::string> resolved;
    const core::remap::RemapRecord* last = records.back();
    if (last != nullptr) {
      if (!core::remap::originalsFromRecord(*last, tree.originals, resolved, kept)) {
        return none;
      }
    } else {
      MORLIN_TRY_ASSIGN(const std::uint32_t sourceCount, arrayLength(env, args[2]));
      MORLIN_TRY_ASSIGN(const auto ignores, uint8Array(env, args[4]));
      tree.originals.resize(sourceCount);
      for (std::uint32_t k = 0; k < sourceCount; ++k) {
        sourcemap::TreeOriginal& original = tree.originals[k];
        MORLIN_TRY(readOriginal(env, args[2], args[3], k, original, session()));
        MORLIN_TRY_ASSIGN(const std::uint8_t flag, uint8Item(ignores, k));
        original.ignore = flag != 0;
      }
    }
    auto& root = tree.maps.back();
    root.children.resize(tree.originals.size());
    for (std::size_t k = 0; k < root.children.size(); ++k) {
      root.children[k] = sourcemap::originalChild(static_cast<std::uint32_t>(k));
    }
    std::uint32_t flags = 0;
    MORLIN_CHECK(napi_get_value_uint32(env, args[1], &flags), kReadFailed);
    core::remap::WriteOptions options;
    std::string file;
    if (records.front() != nullptr) {
      if (records.front()->file.truthy) options.file = records.front()->file.string;
    } else {
      MORLIN_TRY_ASSIGN(const napi_valuetype fileType, typeOf(env, args[5]));
      if (fileType == napi_string) {
        MORLIN_TRY_ASSIGN(file, readText(env, args[5]));
        options.file = file;
      }
    }
    options.excludeContent = (flags & 1) != 0;
    options.decodedMappings = (flags & 2) != 0;

    napi_value text = nullptr;
    std::optional<std::vector<std::int32_t>> contentFrom;
    // The last map read as a text and its result written as one: the root's
    // mappings are composed and written as they are read (a tree that way
    // does not serve is composed the general way below).
    thread_local sourcemap::TreeText composedText;
    if (last != nullptr && !options.decodedMappings &&
        core::remap::composeRemapTreeText(tree, composedText)) {
      thread_local std::string json;
      core::remap::writeResultJson(composedText, options, json);
      MORLIN_TRY_ASSIGN(text, makeStringOf(env, json));
      // No more room is kept than a few small results take.
      if (json.capacity() > kSmallResultBytes) json = std::string();
      if (composedText.mappings.capacity() > kSmallResultBytes) composedText = {};
    } else {
      auto composed = core::remap::composeRemapTree(tree);
      if (!composed) return none;
      // Where every map was an object, the result's texts are all strings that
      // JavaScript holds: it is told which, and given the mappings, and makes
      // the result of its own strings; no text is written.
      if (std::all_of(records.begin(), records.end(), [](auto* r) { return r == nullptr; })) {
        MORLIN_TRY_ASSIGN(napi_value fields, givenFields(env, tree, *composed, options, args[6]));
        if (fields != nullptr) return fields;
      }
      // Contents given as strings are the result's: which of them each is lets
      // JavaScript hand out its own strings and write them itself.
      if (last == nullptr) {
        GivenTexts given;
        for (std::size_t k = 0; k < tree.originals.size(); ++k) {
          const auto& content = tree.originals[k].content;
          if (content) given.emplace(content->data(), static_cast<std::int32_t>(k));
        }
        contentFrom = given.indicesOf(composed->sourcesContent);
      }
      if (contentFrom) options.excludeContent = true;
      MORLIN_TRY_ASSIGN(text, makeString(env, core::remap::writeResultJson(*composed, options)));
    }

    MORLIN_TRY_ASSIGN(napi_value result, makeArray(env, 4));
    MORLIN_TRY(setItem(env, result, 0, text));
    if (last != nullptr) {
      MORLIN_TRY_ASSIGN(napi_value sources, makeList(env, resolved, [&](const std::string& path) {
                          return makeText(env, path);
                        }));
      MORLIN_TRY(setItem(env, result, 1, sources));
    } else {
      MORLIN_TRY(setItem(env, result, 1, args[2]));
    }
    if (records.front() == nullptr) {
      MORLIN_TRY(setItem(env, result, 2, args[5]));
    } else if (options.file) {
      MORLIN_TRY_ASSIGN(napi_value fileValue, makeText(env, *options.file));
      MORLIN_TRY(setItem(env, result, 2, fileValue));
    }
    if (contentFrom) {
      MORLIN_TRY_ASSIGN(napi_value contents, makeInt32Array(env, *contentFrom));
      MORLIN_TRY(setItem(env, result, 3, contents));
    }
    return result;
  });
}

BindingResult<Composed*> composedOf(napi_env env, napi_value value) {
  MORLIN_TRY_ASSIGN(const napi_valuetype type, typeOf(env, value));
  if (type != napi_external) {
    return std::unexpected(bindingError(napi_invalid_arg, "Expected a composed map"));
  }
  void* data = nullptr;
  MORLIN_CHECK(napi_get_value_external(env, value, &data), kReadFailed);
  return static_cast<Composed*>(data);
}

BindingResult<bool> readFlag(napi_env env, napi_value value) {
  bool flag = false;
  MORLIN_CHECK(napi_get_value_bool(env, value, &flag), kReadFailed);
  return flag;
}

// json(result, file, excludeContent, decodedMappings): the text of toString().
napi_value json(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto args, arguments<4>(env, info));
    MORLIN_TRY_ASSIGN(Composed * composed, composedOf(env, args[0]));
    core::remap::WriteOptions options;
    std::string file;
    MORLIN_TRY_ASSIGN(const napi_valuetype fileType, typeOf(env, args[1]));
    if (fileType == napi_string) {
      MORLIN_TRY_ASSIGN(file, readText(env, args[1]));
      options.file = file;
    }
    MORLIN_TRY_ASSIGN(options.excludeContent, readFlag(env, args[2]));
    MORLIN_TRY_ASSIGN(options.decodedMappings, readFlag(env, args[3]));
    // A written text is valid UTF-8; a large one is handed over, not copied.
    return makeString(env, core::remap::writeResultJson(composed->result, options));
  });
}

// field(result, which): 0 the mappings text, 1 names, 2 sources,
// 3 sourcesContent, 4 ignoreList, 5 the mappings flattened as an Int32Array.
napi_value field(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto args, arguments<2>(env, info));
    MORLIN_TRY_ASSIGN(Composed * composed, composedOf(env, args[0]));
    std::uint32_t which = 0;
    MORLIN_CHECK(napi_get_value_uint32(env, args[1], &which), kReadFailed);
    sourcemap::TreeResult& result = composed->result;
    const auto text = [&](std::string_view value) { return makeText(env, value); };
    switch (which) {
      case 0: {
        const std::string mappings = core::remap::encodeResultMappings(result);
        napi_value value = nullptr;
        MORLIN_CHECK(napi_create_string_latin1(env, mappings.data(), mappings.size(), &value),
                     kMakeFailed);
        return value;
      }
      case 1:
        return makeList(env, result.names, text);
      case 2:
        return makeList(env, result.sources, text);
      case 3: {
        MORLIN_TRY_ASSIGN(napi_value array, makeArray(env, result.sourcesContent.size()));
        for (std::size_t i = 0; i < result.sourcesContent.size(); ++i) {
          const auto& content = result.sourcesContent[i];
          napi_value value = nullptr;
          if (!content) {
            MORLIN_TRY_ASSIGN(value, makeNull(env));
          } else if (result.contentWritten[i] && content->find('\\') != std::string_view::npos) {
            MORLIN_TRY_ASSIGN(value, makeText(env, core::remap::decodeWritten(*content)));
          } else {
            MORLIN_TRY_ASSIGN(value, makeText(env, *content));
          }
          MORLIN_TRY(setItem(env, array, i, value));
        }
        return array;
      }
      case 4:
        return makeList(env, result.ignoreList,
                        [&](std::uint32_t index) { return makeNumber(env, index); });
      default:
        return makeInt32Array(env, core::remap::flattenResultMappings(result));
    }
  });
}

struct Entry {
  const char* name;
  napi_callback callback;
};
constexpr Entry kEntries[] = {{"begin", begin},         {"end", end},         {"parse", parse},
                              {"parseMany", parseMany}, {"compose", compose}, {"quick", quick},
                              {"json", json},           {"field", field}};

}  // namespace

BindingResult<void> attachRemapping(napi_env env, napi_value sourceMapClass) {
  constexpr std::string_view failed = "Failed to register the remapping entry";
  napi_value entries = nullptr;
  MORLIN_CHECK(napi_create_object(env, &entries), failed);
  for (const Entry& entry : kEntries) {
    napi_value function = nullptr;
    MORLIN_CHECK(
        napi_create_function(env, entry.name, NAPI_AUTO_LENGTH, entry.callback, nullptr, &function),
        failed);
    MORLIN_CHECK(napi_set_named_property(env, entries, entry.name, function), failed);
  }
  // Symbol.for, from the global object: the key JavaScript looks it up by.
  napi_value global = nullptr, symbolClass = nullptr, symbolFor = nullptr, name = nullptr,
             key = nullptr;
  MORLIN_CHECK(napi_get_global(env, &global), failed);
  MORLIN_CHECK(napi_get_named_property(env, global, "Symbol", &symbolClass), failed);
  MORLIN_CHECK(napi_get_named_property(env, symbolClass, "for", &symbolFor), failed);
  MORLIN_CHECK(napi_create_string_utf8(env, "morlin-sourcemap.remapping", NAPI_AUTO_LENGTH, &name),
               failed);
  MORLIN_CHECK(napi_call_function(env, symbolClass, symbolFor, 1, &name, &key), failed);
  const napi_property_descriptor property = {nullptr, key,     nullptr,      nullptr,
                                             nullptr, entries, napi_default, nullptr};
  MORLIN_CHECK(napi_define_properties(env, sourceMapClass, 1, &property), failed);
  return {};
}

}  // namespace binding
