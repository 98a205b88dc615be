#!/usr/bin/env bash
# Fetches the source of the distribution's own oneTBB (Debian's or Ubuntu's
# onetbb source package, with its patches applied) into DIR, for
# `npm run prebuild` (MORLIN_TBB_SOURCE_DIR=DIR). The source comes from the
# mirrors this machine's apt already uses, checked against their signed
# indexes; apt's own configuration is left as it is (the source indexes go to
# a scratch folder). Needs apt-get and dpkg-source (dpkg-dev).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
target=$1
if [ -e "$target" ]; then
  echo "$target exists already" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/parts" "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/src"
: > "$scratch/empty.list"

# The configured binary archives, as source archives: deb822 files with their
# Types line changed, one-line entries with their first word changed.
shopt -s nullglob
for file in /etc/apt/sources.list.d/*.sources; do
  sed -E 's/^Types:.*$/Types: deb-src/' "$file" > "$scratch/parts/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -nE 's/^deb[[:space:]]+/deb-src /p' "$file" > "$scratch/parts/$(basename "$file")"
done

apt=(apt-get -q
  -o "Dir::Etc::SourceList=$scratch/empty.list"
  -o "Dir::Etc::SourceParts=$scratch/parts"
  -o "Dir::State::Lists=$scratch/lists"
  -o "Dir::Cache=$scratch/cache")
"${apt[@]}" update >&2
(cd "$scratch/src" && "${apt[@]}" source onetbb >&2)

unpacked=$(find "$scratch/src" -mindepth 1 -maxdepth 1 -type d -name 'onetbb-*' | head -n 1)
if [ -z "$unpacked" ] || [ ! -f "$unpacked/src/tbb/CMakeLists.txt" ]; then
  echo "apt-get source onetbb left no oneTBB source" >&2
  exit 1
fi
mv "$unpacked" "$target"
echo "$target"
