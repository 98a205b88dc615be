#pragma once

#include <node_api.h>

#include "errors.h"

namespace binding {

// The native side of the remapping entry (lib/remapping): an object of
// functions that the class carries under Symbol.for("morlin-sourcemap.remapping"),
// hidden from enumeration, so the module's exports stay the class alone.
BindingResult<void> attachRemapping(napi_env env, napi_value sourceMapClass);

}  // namespace binding
