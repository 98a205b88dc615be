#include "merge_maps.h"

#include <utility>

#include "conversions.h"
#include "errors.h"
#include "instance.h"
#include "merge.h"
#include "options.h"
#include "receivers.h"

namespace binding {

napi_value mergeMaps(napi_env env, napi_callback_info info) {
  return runMethod(env, [&]() -> BindingResult<napi_value> {
    MORLIN_TRY_ASSIGN(const auto call, readCallInfo<2>(env, info));
    // The options first: reading them may run JavaScript, which must not run
    // once the texts' bytes are borrowed.
    MORLIN_TRY_ASSIGN(const auto options, readMergeOptions(env, call.args[1]));
    MORLIN_TRY_ASSIGN(auto texts, readTexts(env, call.args[0], TextBytes::Borrowed));
    auto merged = core::mergeVlqMaps(std::move(texts), options);
    if (!merged) return std::unexpected(fromServiceError(merged.error()));
    return createInstance(env, call.thisValue,
                          JsSourceMap{std::move(merged->map), std::move(merged->extras)},
                          "mergeMaps");
  });
}

}  // namespace binding
