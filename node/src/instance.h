#pragma once

#include <node_api.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"
#include "merge_options.h"
#include "source_map.h"

namespace binding {

// The native object behind one JavaScript SourceMap instance.
struct JsSourceMap {
  sourcemap::SourceMap map;
  // What the merge's options add to the written map.
  core::MapExtras extras;
  // The map's JSON text, for a small map: written once when the instance is
  // made, the map and extras then dropped. Every method reads only the text
  // (a copy is the same text), and one block is all the instance holds.
  std::optional<std::string> json = std::nullopt;
};

// An instance's share of its native object (held by its ShareShell). External
// handles hold further shares, so the object lives while any of them does.
using NativeShare = std::shared_ptr<JsSourceMap>;

// Writes a small map's text into `object` and drops the map, as a new instance
// holds it; leaves any other as it is. Calls no Node-API: a worker may run it.
void holdTextIfSmall(JsSourceMap& object);

// Wraps `object` into a new instance made by `constructor`, the `this` of the
// static method `method`. A constructor that throws leaves its exception
// pending, reported as a PendingException error so that nothing new is thrown.
BindingResult<napi_value> createInstance(napi_env env, napi_value constructor, JsSourceMap object,
                                         std::string_view method);

// The class's constructor callback: it lets through only the construction that
// createInstance runs, and refuses every `new` from JavaScript.
napi_value defaultConstructor(napi_env env, napi_callback_info info);

}  // namespace binding
