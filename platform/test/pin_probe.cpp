#include "platform.h"

// Seen by dlsym in the test: everything else is hidden.
extern "C" __attribute__((visibility("default"))) int morlinPinProbe() {
  return platform::keepLoaded() ? 1 : 0;
}
