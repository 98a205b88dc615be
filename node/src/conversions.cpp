#include "conversions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "huge_pages.h"
#include "json/ascii.h"
#include "json/utf8.h"
#include "parallel.h"
#include "platform.h"
#include "string_read.h"
#include "thresholds.h"

namespace binding {

namespace {

constexpr std::string_view kReadStringFailed =
    "Failed to convert JavaScript string into a native string";
constexpr std::string_view kMakeStringFailed =
    "Failed to convert native string into a JavaScript string";

}  // namespace

// A lone surrogate is U+FFFD, as the host writes it in UTF-8; a string
// holding U+0000 ends there, as it would for any C string reader.
constexpr StringRules kStringRules{StringRules::Surrogates::Replace, StringRules::Nul::Ends,
                                   kReadStringFailed};

BindingResult<std::string> readString(napi_env env, napi_value value) {
  return readJsString(env, value, kStringRules);
}

namespace {

// The bytes of a Uint8Array (a Buffer is one), and whether other threads can
// write them meanwhile.
struct Uint8Bytes {
  std::string_view bytes;
  bool shared = false;
};

// The bytes of a Uint8Array, or nullopt for any other value.
BindingResult<std::optional<Uint8Bytes>> uint8Bytes(napi_env env, napi_value value) {
  bool typed = false;
  MORLIN_CHECK(napi_is_typedarray(env, value, &typed), kReadStringFailed);
  if (!typed) return std::nullopt;
  napi_typedarray_type type{};
  std::size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  MORLIN_CHECK(napi_get_typedarray_info(env, value, &type, &length, &data, &buffer, nullptr),
               kReadStringFailed);
  if (type != napi_uint8_array) return std::nullopt;
  // The memory under a typed array is an ArrayBuffer, which only this thread
  // can reach while the call runs, or a SharedArrayBuffer, which workers may
  // be writing. Node-API tells the first apart (napi_is_arraybuffer is false
  // for the second); whatever is not one counts as shared.
  bool plain = false;
  MORLIN_CHECK(napi_is_arraybuffer(env, buffer, &plain), kReadStringFailed);
  return Uint8Bytes{std::string_view(static_cast<const char*>(data), data == nullptr ? 0 : length),
                    !plain};
}

// Bytes are read as the string of the same text is: up to a U+0000.
std::string_view upToNul(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

// The text of a Uint8Array's bytes. Bytes that another thread can write are
// copied first, each read once: the merge reads its text more than once, and
// must read the same bytes each time. Others are borrowed when `bytes` says.
core::MapText textOf(const Uint8Bytes& view, TextBytes bytes) {
  if (view.shared) {
    const std::string_view text = upToNul(view.bytes);
    std::string copy;
    // The count the callback is given may exceed the one asked for (libstdc++
    // 12 passes the grown capacity): only the text's own size is read.
    copy.resize_and_overwrite(text.size(), [&](char* buffer, std::size_t) {
      pool::adviseHugePages(buffer, text.size());
      std::memcpy(buffer, text.data(), text.size());
      return text.size();
    });
    // A zero byte may have been written since the search for one.
    if (const auto nul = copy.find('\0'); nul != std::string::npos) copy.resize(nul);
    return core::MapText{std::move(copy), std::nullopt};
  }
  if (bytes == TextBytes::Borrowed) return core::MapText::borrow(upToNul(view.bytes));
  return core::MapText{std::string(upToNul(view.bytes)), std::nullopt};
}

}  // namespace

BindingResult<void> checkArray(napi_env env, napi_value value) {
  bool isArray = false;
  MORLIN_CHECK(napi_is_array(env, value, &isArray), "Failed to check given napi value is array");
  if (!isArray)
    return std::unexpected(bindingError(napi_invalid_arg, "Given napi value is not an array"));
  return {};
}

BindingResult<std::vector<core::MapText>> readTexts(napi_env env, napi_value value, TextBytes bytes,
                                                    TextRoom* room) {
  MORLIN_TRY(checkArray(env, value));

  std::uint32_t length = 0;
  MORLIN_CHECK(napi_get_array_length(env, value, &length), "Failed to get Array length");

  std::vector<core::MapText> texts;
  // Uint8Arrays, whose bytes are taken only once every element is read:
  // reading an element may run JavaScript (a getter), which could change or
  // detach the memory of one read before it. Borrowed or copied, the bytes are
  // then those of one moment, after the last JavaScript of the call.
  std::vector<std::pair<std::size_t, napi_value>> arrays;
  // The length is the caller's to choose (`new Array(1e9)` has one): it only
  // bounds the first reservation, and the elements themselves decide the rest.
  texts.reserve(std::min<std::uint32_t>(length, 1024));
  // Sized before any text is borrowed from it: a short text lives inside its
  // string, which must not move.
  if (room != nullptr) room->texts.resize(TextRoom::kTexts);
  for (std::uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    MORLIN_CHECK(napi_get_element(env, value, i, &element),
                 [i] { return "Failed to get element with index `" + std::to_string(i) + "`"; });
    MORLIN_TRY_ASSIGN(const auto view, uint8Bytes(env, element));
    if (!view && room != nullptr && i < TextRoom::kTexts) {
      std::string& text = room->texts[i];
      MORLIN_TRY(readJsStringInto(env, element, kStringRules, text));
      if (text.capacity() <= TextRoom::kTextBytes) {
        texts.push_back(core::MapText::borrow(text));
      } else {
        // A large text is the merge's to free as soon as it is read.
        texts.push_back(core::MapText{std::exchange(text, {}), std::nullopt});
      }
    } else if (!view) {
      MORLIN_TRY_ASSIGN(std::string text, readString(env, element));
      texts.push_back(core::MapText{std::move(text), std::nullopt});
    } else {
      arrays.emplace_back(texts.size(), element);
      texts.emplace_back();
    }
  }
  for (const auto& [index, element] : arrays) {
    MORLIN_TRY_ASSIGN(const auto view, uint8Bytes(env, element));
    texts[index] = textOf(view.value_or(Uint8Bytes{}), bytes);
  }
  return texts;
}

namespace {

// The longest string the host can hold, in UTF-16 code units
// (v8::String::kMaxLength on 64-bit hosts).
constexpr std::size_t kMaxStringLength = (std::size_t{1} << 29) - 24;

// Steps `p` past the ASCII bytes at its front, 16 at a time, handing each
// block of 16 to `write`; what is left (fewer than 16 bytes, or a block with
// another byte) is the caller's. A result is mostly ASCII.
template <class Write>
void forAsciiBlocks(const char*& p, const char* end, Write&& write) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(block) != 0) return;
    write(block);
  }
#else
  static_cast<void>(p);
  static_cast<void>(end);
  static_cast<void>(write);
#endif
}

// Whether a text is ASCII; a large one is looked at in pieces on the pool.
bool isAsciiText(std::string_view text) {
  if (text.size() < pool::kCopyBytes) return core::json::isAscii(text);
  std::atomic<bool> other{false};
  pool::forRanges(text.size(), pool::kCopyPieceBytes, [&](std::size_t first, std::size_t last) {
    if (!core::json::isAscii(text.substr(first, last - first))) {
      other.store(true, std::memory_order_relaxed);
    }
  });
  return !other.load(std::memory_order_relaxed);
}

// Rewrites a text whose characters are all below U+0100 as Latin-1, in place:
// Latin-1 is never longer than UTF-8.
void toLatin1(std::string& text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  char* out = text.data();
  while (p != end) {
#if defined(__SSE2__)
    forAsciiBlocks(p, end, [&](__m128i block) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      out += 16;
    });
    if (p == end) break;
#endif
    *out++ = static_cast<char>(core::json::decodeUtf8(p, end));
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
}

// Strings that borrow their characters from the module, where the running
// Node.js offers them (Node-API's external strings, experimental in Node 20):
// a large result is handed over instead of copied. Looked up at run time, so
// a host without them still loads the module and copies instead.
template <class Unit>
using CreateExternal = napi_status (*)(napi_env, Unit*, std::size_t,
                                       void (*)(napi_env, void*, void*), void*, napi_value*, bool*);

template <class Unit>
CreateExternal<Unit> externalStringFunction() {
  static const auto function = reinterpret_cast<CreateExternal<Unit>>(platform::findHostFunction(
      std::is_same_v<Unit, char> ? "node_api_create_external_string_latin1"
                                 : "node_api_create_external_string_utf16"));
  return function;
}

// Below this size a copy costs less than an external string's own upkeep.
constexpr std::size_t kExternalStringBytes = 256 * 1024;

// The memory a handed-over text holds, told to the host, which would not
// weigh it otherwise: a loop of writes would keep every dead result alive.
template <class Text>
std::int64_t textBytes(const Text& text) {
  return static_cast<std::int64_t>((text.capacity() + 1) * sizeof(typename Text::value_type));
}

// The host passes the characters and the hint, which is the text that holds
// them. Runs during collection: frees memory and calls nothing else.
template <class Text>
void freeText(napi_env env, void* /*characters*/, void* hint) {
  auto* text = static_cast<Text*>(hint);
  const std::int64_t bytes = textBytes(*text);
  delete text;
  std::int64_t total = 0;
  static_cast<void>(napi_adjust_external_memory(env, -bytes, &total));
}

// Hands `text` to the host as the characters of a new string, if it can
// take them; nullptr (and `text` unchanged) if it cannot.
template <class Text>
napi_value externalString(napi_env env, Text& text) {
  using Unit = typename Text::value_type;
  const CreateExternal<Unit> create = externalStringFunction<Unit>();
  if (create == nullptr || text.size() * sizeof(Unit) < kExternalStringBytes) return nullptr;
  auto owned = std::make_unique<Text>(std::move(text));
  napi_value result = nullptr;
  bool copied = false;
  if (create(env, owned->data(), owned->size(), freeText<Text>, owned.get(), &result, &copied) !=
      napi_ok) {
    text = std::move(*owned);
    return nullptr;
  }
  // A host that copied after all leaves the text to us.
  if (!copied) {
    std::int64_t total = 0;
    static_cast<void>(napi_adjust_external_memory(env, textBytes(*owned), &total));
    static_cast<void>(owned.release());
  }
  return result;
}

BindingResult<napi_value> makeLatin1(napi_env env, std::string& text) {
  if (napi_value external = externalString(env, text)) return external;
  napi_value result = nullptr;
  MORLIN_CHECK(napi_create_string_latin1(env, text.data(), text.size(), &result),
               kMakeStringFailed);
  return result;
}

BindingResult<napi_value> makeFromUtf8(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  MORLIN_CHECK(napi_create_string_utf8(env, text.data(), text.size(), &result), kMakeStringFailed);
  return result;
}

BindingResult<napi_value> makeTwoByte(napi_env env, std::string_view text, std::size_t length) {
  std::u16string units;
  units.resize_and_overwrite(length, [&](char16_t* out, std::size_t) {
    // Fresh pages are made on the pool rather than one by one below.
    if (length * sizeof(char16_t) >= pool::kCopyBytes) {
      pool::touchPages(reinterpret_cast<char*>(out), length * sizeof(char16_t));
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
#if defined(__SSE2__)
      forAsciiBlocks(p, end, [&](__m128i block) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
        out += 16;
      });
      if (p == end) break;
#endif
      const char32_t cp = core::json::decodeUtf8(p, end);
      if (cp >= 0x10000) {
        *out++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        *out++ = static_cast<char16_t>(cp);
      }
    }
    return length;
  });
  if (napi_value external = externalString(env, units)) return external;
  napi_value result = nullptr;
  MORLIN_CHECK(napi_create_string_utf16(env, units.data(), units.size(), &result),
               kMakeStringFailed);
  return result;
}

}  // namespace

BindingResult<napi_value> makeString(napi_env env, std::string text) {
  // An ASCII text reads the same as Latin-1, which the host copies without
  // decoding; most results are ASCII (a data URL always is). The host refuses
  // UTF-8 longer than its string limit, but holds strings as one or two bytes
  // per character: a longer text is measured in characters and converted here,
  // so that a result fails only where the host truly cannot hold it.
  // A large text that is not ASCII is converted here too: the host's UTF-8
  // decoder takes several times longer, and the converted text is handed
  // over as it is, not copied again.
  const bool ascii = isAsciiText(text);
  if (!ascii && text.size() < kExternalStringBytes) return makeFromUtf8(env, text);
  const core::json::Utf16Length measure =
      ascii ? core::json::Utf16Length{text.size(), true} : core::json::measureUtf16(text);
  if (measure.units > kMaxStringLength) {
    return std::unexpected(bindingError(
        napi_generic_failure, std::string(kMakeStringFailed) + ": the text has " +
                                  std::to_string(measure.units) + " characters, more than the " +
                                  std::to_string(kMaxStringLength) +
                                  " a JavaScript string can hold"));
  }
  if (!measure.oneByte) return makeTwoByte(env, text, measure.units);
  if (!ascii) toLatin1(text);
  return makeLatin1(env, text);
}

BindingResult<napi_value> makeStringOf(napi_env env, std::string_view text) {
  // An ASCII text small enough to be copied is copied as Latin-1 straight
  // from where it is; any other takes makeString's way.
  if (text.size() >= kExternalStringBytes || !core::json::isAscii(text)) {
    return makeString(env, std::string(text));
  }
  napi_value result = nullptr;
  MORLIN_CHECK(napi_create_string_latin1(env, text.data(), text.size(), &result),
               kMakeStringFailed);
  return result;
}

BindingResult<napi_value> makeUndefined(napi_env env) {
  napi_value result = nullptr;
  MORLIN_CHECK(napi_get_undefined(env, &result), "Failed to create napi null value");
  return result;
}

}  // namespace binding
