#!/usr/bin/env node
'use strict';
// The package's install script. Where the platform package's prebuilt module
// loads, there is nothing to do: no build tools are looked for or run. Only
// where none does is the module built from source, as `npm rebuild` does:
// the build check first (scripts/check-build-deps.js), then CMake, with one
// compiler per CPU this process may use.

const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { buildJobs } = require('./build-jobs.js');

const root = path.join(__dirname, '..');

// In a child process, so that a module that crashes as it loads (one built
// for another machine) fails only the probe; the result comes back as JSON.
function probePrebuilt() {
  const probe =
    `const p = require(${JSON.stringify(path.join(root, 'lib', 'prebuilt.js'))}).loadPrebuilt();` +
    'process.stdout.write(JSON.stringify({ loaded: Boolean(p.binding), name: p.name, problem: p.problem }));';
  const result = spawnSync(process.execPath, ['-e', probe], { cwd: root, encoding: 'utf8' });
  try {
    return JSON.parse(result.stdout);
  } catch {
    return { loaded: false, problem: `the prebuilt module's probe ended with ${result.signal ?? `status ${result.status}`}` };
  }
}

// No shell: each argument is passed as it is.
function step(command, args) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (result.error) {
    process.stderr.write(`morlin-sourcemap: cannot run ${command}: ${result.error.message}\n`);
    return 1;
  }
  return result.status ?? 1;
}

function buildFromSource() {
  const checked = step(process.execPath, [path.join(__dirname, 'check-build-deps.js')]);
  if (checked !== 0) return checked;
  const configure = ['-S', '.', '-B', 'build', '-DCMAKE_BUILD_TYPE=Release'];
  // Visual Studio's own compiler lacks the GCC builtins the sources use; its clang-cl has them.
  if (process.platform === 'win32' && !process.env.CMAKE_GENERATOR) configure.push('-T', 'ClangCL');
  const configured = step('cmake', configure);
  if (configured !== 0) return configured;
  return step('cmake', [
    '--build', 'build', '--config', 'Release', '--target', 'morlin_sourcemap', '--parallel', String(buildJobs()),
  ]);
}

function main() {
  const prebuilt = probePrebuilt();
  if (prebuilt.loaded) return 0;
  process.stderr.write(`morlin-sourcemap: ${prebuilt.problem}; building the native module from source.\n`);
  return buildFromSource();
}

if (require.main === module) process.exitCode = main();
