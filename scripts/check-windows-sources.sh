#!/usr/bin/env bash
# Compiles every source of the module as for Windows, syntax only, with
# MinGW-w64's g++ (Debian's g++-mingw-w64-x86-64-posix): the code written for
# Windows (the platform unit, the delay-load hook) is otherwise compiled only
# by the release workflow. oneTBB's headers are this machine's.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
headers=$(node -p "require('node-api-headers').include_dir")

# Only oneTBB from the system's include folder, not the rest of it.
tbb=$(mktemp -d)
trap 'rm -rf "$tbb"' EXIT
ln -s /usr/include/tbb "$tbb/tbb"
ln -s /usr/include/oneapi "$tbb/oneapi"

# Four compilers at once, each file on its own.
export cxx headers tbb
if printf '%s\n' platform/src/*.cpp pool/src/*.cpp sourcemap/src/*.cpp core/src/*.cpp core/src/json/*.cpp node/src/*.cpp |
  xargs -P 4 -n 1 sh -c '"$cxx" -std=c++23 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -DNAPI_VERSION=8 \
    -Iplatform/src -Ipool/src -Isourcemap/src -Icore/src -Inode/src -I"$headers" -isystem "$tbb" "$1" ||
    { echo "check-windows-sources: $1 does not compile for Windows" >&2; exit 255; }' sh; then
  echo "check-windows-sources: every source compiles for Windows"
else
  exit 1
fi
