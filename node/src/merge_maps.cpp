#include "merge_maps.h"

#include <utility>

#include "conversions.h"
#include "errors.h"
#include "instance.h"
#include "merge.h"
#include "options.h"
#include "receivers.h"
#include "thread_scratch.h"

namespace binding {

BindingResult<MergeArguments> readMergeArguments(napi_env env, napi_value texts, napi_value options,
                                                 TextBytes bytes, TextRoom* room) {
  MergeArguments read;
  // The first argument is the one a call without the array gets wrong.
  MORLIN_TRY(checkArray(env, texts));
  // The options before the elements: reading them may run JavaScript, which
  // must not run once the texts' bytes are borrowed.
  MORLIN_TRY_ASSIGN(read.options, readMergeOptions(env, options));
  MORLIN_TRY_ASSIGN(read.texts, readTexts(env, texts, bytes, room));
  return read;
}

napi_value mergeMaps(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<2>(env, info));
    // The texts are read into the thread's room and borrowed from it until
    // the merge returns; a call made meanwhile (by a getter of the array)
    // reads into its own.
    pool::ThreadScratch<TextRoom, TextRoom> room;
    MORLIN_TRY_ASSIGN(auto read, readMergeArguments(env, call.args[0], call.args[1],
                                                    TextBytes::Borrowed, &*room));
    auto merged = core::mergeVlqMaps(std::move(read.texts), read.options);
    if (!merged) return std::unexpected(fromServiceError(merged.error()));
    return createInstance(env, call.thisValue,
                          JsSourceMap{std::move(merged->map), std::move(merged->extras)},
                          "mergeMaps");
  });
}

}  // namespace binding
