#pragma once

#include <node_api.h>

#include <vector>

#include "conversions.h"
#include "errors.h"
#include "merge.h"
#include "merge_options.h"

namespace binding {

struct MergeArguments {
  std::vector<core::MapText> texts;
  core::MergeOptions options;
};

// The two arguments of mergeMaps and mergeMapsAsync, read in the same order
// by both, so that both fail alike: the array first, then the options, then
// the array's elements (with `room`, read into it as readTexts says).
BindingResult<MergeArguments> readMergeArguments(napi_env env, napi_value texts, napi_value options,
                                                 TextBytes bytes, TextRoom* room = nullptr);

// SourceMap.mergeMaps: the texts are read and merged on the calling thread,
// into a new instance of the class it was called on.
napi_value mergeMaps(napi_env env, napi_callback_info info);

}  // namespace binding
