#pragma once

#include <node_api.h>

#include "errors.h"
#include "merge_options.h"

namespace binding {

// The options argument of mergeMaps and mergeMapsAsync: undefined for none,
// else an object whose own keys are all known options, each true, false or
// undefined. Anything else is refused with InvalidArg.
BindingResult<core::MergeOptions> readMergeOptions(napi_env env, napi_value value);

}  // namespace binding
