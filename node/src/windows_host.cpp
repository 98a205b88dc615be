// Windows only. The module imports Node-API's functions from "node.exe"
// (the name in node-api-headers' list), loaded late: when the first one is
// called, this hook hands over the executable that is running instead, so
// that a host of another name serves them as well.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs for its types.
#include <delayimp.h>

#include <cstring>

namespace {

FARPROC WINAPI bindToHost(unsigned event, PDelayLoadInfo info) {
  if (event != dliNotePreLoadLibrary || _stricmp(info->szDll, "node.exe") != 0) return nullptr;
  return reinterpret_cast<FARPROC>(GetModuleHandleW(nullptr));
}

}  // namespace

// Declared const by some SDKs and not by others: as the header has it.
extern "C" {
decltype(__pfnDliNotifyHook2) __pfnDliNotifyHook2 = bindToHost;
}
