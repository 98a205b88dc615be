#!/usr/bin/env node
'use strict';
// Runs before CMake in the package's install script. A machine without the
// build tools otherwise meets a CMake or compiler error halfway through the
// build; this names what is missing and what to install instead, then fails
// so that CMake never starts. Silent when everything is there.
//
// Only looks: runs cmake and the compiler on throwaway files in a temporary
// directory, reads /etc/os-release, installs nothing.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const CMAKE_MINIMUM = [3, 25];
const COMPILER_MINIMUM = { gcc: 12, clang: 16 };
// Lets a machine whose tools are where this script cannot see them build anyway.
const SKIP_VARIABLE = 'MORLIN_SOURCEMAP_SKIP_BUILD_CHECK';

// The C++23 the sources use most: std::expected.
const CXX23_PROBE = `#include <expected>
std::expected<int, int> half(int value) {
  if (value % 2 != 0) return std::unexpected(value);
  return value / 2;
}
int main() { return half(4).value_or(1) == 2 ? 0 : 1; }
`;

// Finds TBB as the build does (find_package in core/CMakeLists.txt, with
// the compiler CMake picks, which sets the library directories searched),
// and its header where that config says.
const CMAKE_PROBE = `cmake_minimum_required(VERSION 3.25)
project(morlin_sourcemap_probe CXX)
set(include_dirs "")
find_package(TBB CONFIG QUIET)
if(TBB_FOUND)
  message(STATUS "morlin-probe TBB_DIR=\${TBB_DIR}")
  get_target_property(include_dirs TBB::tbb INTERFACE_INCLUDE_DIRECTORIES)
endif()
find_path(tbb_header tbb/parallel_for.h HINTS \${include_dirs} NO_CACHE)
message(STATUS "morlin-probe TBB_HEADER=\${tbb_header}")
`;

// No shell: the command and each argument are passed as they are.
function run(command, args) {
  try {
    const stdout = execFileSync(command, args, {
      encoding: 'utf8',
      timeout: 120_000,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    return { ok: true, stdout, stderr: '' };
  } catch (error) {
    return { ok: false, stdout: String(error.stdout ?? ''), stderr: String(error.stderr ?? '') };
  }
}

function findOnPath(name, env = process.env) {
  if (name.includes('/')) return isExecutable(name) ? path.resolve(name) : null;
  for (const dir of (env.PATH || '').split(path.delimiter)) {
    if (dir === '') continue;
    const candidate = path.join(dir, name);
    if (isExecutable(candidate)) return candidate;
  }
  return null;
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function atLeast(version, minimum) {
  for (let i = 0; i < minimum.length; i += 1) {
    if ((version[i] ?? 0) !== minimum[i]) return (version[i] ?? 0) > minimum[i];
  }
  return true;
}

function checkCmake() {
  const cmake = findOnPath('cmake');
  if (cmake === null) return { ok: false, found: 'cmake is not on PATH' };
  const result = run(cmake, ['--version']);
  const match = /cmake version (\d+)\.(\d+)(?:\.(\d+))?/.exec(result.stdout);
  if (!match) return { ok: false, found: `${cmake} --version does not say its version` };
  const version = match.slice(1).filter(Boolean).map(Number);
  if (!atLeast(version, CMAKE_MINIMUM)) return { ok: false, found: `cmake is ${version.join('.')}` };
  return { ok: true, path: cmake };
}

// Which compiler and version a `--version` text describes. GCC prints
// "NAME (PACKAGE VERSION) VERSION [DATE]", NAME being what it was run as
// (c++, g++-12, x86_64-linux-gnu-g++); clang "[VENDOR] clang version X.Y.Z".
function compilerIdentity(text) {
  const line = text.split('\n', 1)[0];
  const clang = /clang version (\d+)\.(\d+)(?:\.(\d+))?/.exec(line);
  if (clang) return { family: 'clang', version: clang.slice(1).filter(Boolean).map(Number) };
  if (/^\S*(?:g\+\+|gcc|c\+\+)(?:-[\d.]+)?\s|\(GCC\)/.test(line)) {
    const afterPackage = /\)\s+(\d+)\.(\d+)(?:\.(\d+))?/.exec(line);
    const numbers = afterPackage ? [afterPackage] : [...line.matchAll(/(\d+)\.(\d+)(?:\.(\d+))?/g)];
    if (numbers.length > 0) {
      return { family: 'gcc', version: numbers[numbers.length - 1].slice(1).filter(Boolean).map(Number) };
    }
  }
  return { family: null, version: null };
}

function compileProbe(compiler, source, dir, name) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, source);
  let last;
  // clang before 17 knows C++23 only as c++2b.
  for (const standard of ['-std=c++23', '-std=c++2b']) {
    last = run(compiler.path, [...compiler.args, standard, '-fsyntax-only', file]);
    if (last.ok) return { ok: true };
  }
  const firstError = (last.stderr.split('\n').find((line) => /error/i.test(line)) || last.stderr.split('\n', 1)[0] || '')
    .replace(file, path.basename(file))
    .trim();
  return { ok: false, error: firstError };
}

// The compiler CMake would pick: CXX (a command, perhaps with flags), else
// the first of c++, g++ and clang++ on PATH.
function checkCompiler(dir) {
  const fromEnv = (process.env.CXX || '').trim();
  let name;
  let args = [];
  if (fromEnv !== '') {
    [name, ...args] = fromEnv.split(/\s+/);
    const found = findOnPath(name);
    if (found === null) return { ok: false, found: `CXX is ${fromEnv}, which is not on PATH`, present: false };
    name = found;
  } else {
    name = ['c++', 'g++', 'clang++'].map((candidate) => findOnPath(candidate)).find(Boolean);
    if (!name) return { ok: false, found: 'no c++, g++ or clang++ on PATH', present: false };
  }
  const shown = fromEnv !== '' ? 'CXX' : path.basename(name);
  const identity = compilerIdentity(run(name, [...args, '--version']).stdout);
  const compiler = { path: name, args };
  const described = identity.family
    ? `${shown} is ${identity.family === 'gcc' ? 'g++' : 'clang'} ${identity.version.join('.')}`
    : shown;
  if (identity.family && !atLeast(identity.version, [COMPILER_MINIMUM[identity.family]])) {
    return { ok: false, found: described, present: true };
  }
  const probe = compileProbe(compiler, CXX23_PROBE, dir, 'cxx23.cpp');
  if (!probe.ok) {
    return { ok: false, found: `${described}, which cannot compile C++23 with <expected>: ${probe.error}`, present: true };
  }
  return { ok: true };
}

function usualPrefixes() {
  const fromEnv = [process.env.CMAKE_PREFIX_PATH, process.env.TBB_ROOT, process.env.TBBROOT]
    .filter(Boolean)
    .flatMap((value) => value.split(path.delimiter))
    .filter(Boolean);
  return [...fromEnv, '/usr/local', '/usr'];
}

// Debian's directory for the libraries of this machine's architecture.
function multiarch() {
  return { x64: 'x86_64-linux-gnu', arm64: 'aarch64-linux-gnu' }[process.arch] ?? 'unknown-linux-gnu';
}

function cmakeFindsTbb(cmake, dir) {
  const source = path.join(dir, 'cmake-probe');
  fs.mkdirSync(source);
  fs.writeFileSync(path.join(source, 'CMakeLists.txt'), CMAKE_PROBE);
  const result = run(cmake.path, ['-S', source, '-B', path.join(source, 'build')]);
  const header = /morlin-probe TBB_HEADER=(.*)/.exec(result.stdout);
  // A probe that stopped early says nothing about TBB.
  if (!header) return tbbInUsualPlaces();
  return {
    config: /morlin-probe TBB_DIR=/.test(result.stdout),
    header: Boolean(header) && header[1] !== '' && !header[1].endsWith('NOTFOUND'),
  };
}

// Where oneTBB usually is, for when CMake or the compiler cannot be asked.
function tbbInUsualPlaces() {
  const configDirs = ['lib/cmake/TBB', 'lib64/cmake/TBB', `lib/${multiarch()}/cmake/TBB`, 'share/cmake/TBB'];
  const prefixes = usualPrefixes();
  const config =
    prefixes.some((prefix) =>
      configDirs.some((dir) =>
        ['TBBConfig.cmake', 'tbb-config.cmake'].some((name) => fs.existsSync(path.join(prefix, dir, name))),
      ),
    ) || Boolean(process.env.TBB_DIR && fs.existsSync(path.join(process.env.TBB_DIR, 'TBBConfig.cmake')));
  const header = prefixes.some((prefix) => fs.existsSync(path.join(prefix, 'include', 'tbb', 'parallel_for.h')));
  return { config, header };
}

function checkTbb(cmake, compiler, dir) {
  const { config, header } = cmake.ok && compiler.ok ? cmakeFindsTbb(cmake, dir) : tbbInUsualPlaces();
  if (config && header) return { ok: true };
  const missing = [!header && 'tbb/parallel_for.h', !config && 'its CMake config (TBBConfig.cmake)'].filter(Boolean);
  return { ok: false, found: `${missing.join(' and ')} not found` };
}

function readOsRelease(file = '/etc/os-release') {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return '';
  }
}

function isDebianLike(osRelease) {
  const field = (name) => {
    const match = new RegExp(`^${name}=(.*)$`, 'm').exec(osRelease);
    return match ? match[1].replace(/^["']|["']$/g, '').toLowerCase().split(/\s+/) : [];
  };
  return [...field('ID'), ...field('ID_LIKE')].some((id) => id === 'debian' || id === 'ubuntu');
}

// The report for what is missing. missing: the failed checks by name
// (cmake, compiler, tbb), each with what was found.
function report(missing, { osRelease = readOsRelease(), root = process.getuid?.() === 0 } = {}) {
  const needs = {
    cmake: 'CMake 3.25 or later',
    compiler: 'a C++23 compiler: g++ 12 or later, or clang 16 or later',
    tbb: 'oneTBB, with its headers and CMake config',
  };
  const lines = ['morlin-sourcemap: the native module cannot be built here; missing:'];
  for (const [name, check] of Object.entries(missing)) lines.push(`  - ${needs[name]} (${check.found})`);

  const compilerPresent = missing.compiler && missing.compiler.present;
  if (isDebianLike(osRelease)) {
    const packages = { cmake: 'cmake', compiler: 'g++', tbb: 'libtbb-dev' };
    const names = Object.keys(missing).map((name) => packages[name]);
    lines.push('Install with:', `  ${root ? '' : 'sudo '}apt-get install ${names.join(' ')}`);
    if (compilerPresent) {
      lines.push('and build with a new enough g++ through CXX, e.g. CXX=g++ (CXX=g++-12 where g++ is older, as on Ubuntu 22.04).');
    }
  } else {
    const hints = {
      cmake: 'CMake 3.25 or later: the cmake package of your system, or https://cmake.org/download/',
      compiler: 'GCC 12 or later, or Clang 16 or later, with its C++ standard library',
      tbb: 'oneTBB with its CMake config: e.g. libtbb-dev, tbb-devel or onetbb (if it is somewhere unusual, set CMAKE_PREFIX_PATH)',
    };
    lines.push('To install:');
    for (const name of Object.keys(missing)) lines.push(`  - ${hints[name]}`);
    if (compilerPresent) lines.push('and choose the compiler for the build through CXX, e.g. CXX=g++-12.');
  }
  lines.push(
    'Then run `npm rebuild morlin-sourcemap` (in a checkout: `npm install`).',
    `To build anyway, set ${SKIP_VARIABLE}=1.`,
  );
  return `${lines.join('\n')}\n`;
}

function main() {
  if (process.env[SKIP_VARIABLE]) return 0;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-check-'));
  try {
    const cmake = checkCmake();
    const compiler = checkCompiler(dir);
    const tbb = checkTbb(cmake, compiler, dir);
    const missing = Object.fromEntries(
      Object.entries({ cmake, compiler, tbb }).filter(([, check]) => !check.ok),
    );
    if (Object.keys(missing).length === 0) return 0;
    process.stderr.write(report(missing));
    return 1;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

if (require.main === module) {
  process.exitCode = main();
}

module.exports = { compilerIdentity, isDebianLike, report };
