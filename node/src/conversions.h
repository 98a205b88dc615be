#pragma once

#include <node_api.h>

#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "merge.h"

namespace binding {

// A JavaScript string as UTF-8; a string holding U+0000 ends there.
BindingResult<std::string> readString(napi_env env, napi_value value);
// Whether the bytes of Uint8Array elements are borrowed for the call (which
// must then run no JavaScript until it no longer needs them) or copied; either
// way they are taken once every element is read. Bytes that other threads can
// write (a view of a SharedArrayBuffer) are copied either way.
enum class TextBytes { Borrowed, Copied };

// Refuses a value that is not an array, as readTexts does.
BindingResult<void> checkArray(napi_env env, napi_value value);

// Room for the strings of a merge's first texts, kept by a thread from call
// to call: a small merge then reads its texts without an allocation each.
// Only texts up to kTextBytes of room are kept there; a larger one is handed
// to the merge to own.
struct TextRoom {
  static constexpr std::size_t kTexts = 8;
  static constexpr std::size_t kTextBytes = 64 * 1024;
  std::vector<std::string> texts;
};

// Every element of an array: a string read as by readString, or the UTF-8
// bytes of a Uint8Array (a Buffer is one), up to a zero byte. With `room`,
// the first strings are read into it and borrowed by the texts returned,
// which are then valid only while it is left alone.
BindingResult<std::vector<core::MapText>> readTexts(napi_env env, napi_value value, TextBytes bytes,
                                                    TextRoom* room = nullptr);

// A JavaScript string of a UTF-8 text (valid UTF-8: the writer only copies
// validated input and ASCII).
BindingResult<napi_value> makeString(napi_env env, std::string text);
// As above for a text the caller keeps: the host copies it.
BindingResult<napi_value> makeStringOf(napi_env env, std::string_view text);
BindingResult<napi_value> makeUndefined(napi_env env);

}  // namespace binding
