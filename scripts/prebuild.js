#!/usr/bin/env node
'use strict';
// `npm run prebuild`: builds this machine's platform package, npm/<platform>/
// (for example npm/linux-x64-gnu/), from its package.json and a module with
// oneTBB and the C++ runtime linked in (CMake's MORLIN_PREBUILT). oneTBB is
// built from its source, named by MORLIN_TBB_SOURCE_DIR (or --tbb-source):
// scripts/fetch-tbb-source.sh fetches Debian's on Debian and Ubuntu.
// Builds in build-prebuilt/; downloads nothing.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { buildJobs } = require('./build-jobs.js');
const { PLATFORMS, currentPlatform, packageName } = require('../lib/prebuilt.js');

const root = path.join(__dirname, '..');
const MODULE = 'morlin_sourcemap.node';

function fail(message) {
  process.stderr.write(`prebuild: ${message}\n`);
  process.exit(1);
}

function run(command, args, options = {}) {
  process.stderr.write(`prebuild: ${command} ${args.join(' ')}\n`);
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit', ...options });
  if (result.error) fail(`cannot run ${command}: ${result.error.message}`);
  if (result.status !== 0) fail(`${command} failed (${result.signal ?? `status ${result.status}`})`);
}

function option(name) {
  const at = process.argv.indexOf(name);
  return at === -1 ? undefined : process.argv[at + 1];
}

function main() {
  const platform = currentPlatform();
  if (!PLATFORMS.includes(platform)) fail(`no platform package is made for ${platform}; they are ${PLATFORMS.join(', ')}`);
  const tbbSource = option('--tbb-source') ?? process.env.MORLIN_TBB_SOURCE_DIR;
  if (!tbbSource) {
    fail(
      'oneTBB is built into the module from its source: set MORLIN_TBB_SOURCE_DIR (or pass --tbb-source DIR). ' +
        'On Debian and Ubuntu, `bash scripts/fetch-tbb-source.sh DIR` fetches the source of the distribution\'s own oneTBB.',
    );
  }
  const packageDir = path.join(root, 'npm', platform);
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  if (manifest.name !== packageName(platform) || manifest.version !== version) {
    fail(`npm/${platform}/package.json must be ${packageName(platform)} at ${version}, the main package's version`);
  }

  const build = path.join(root, 'build-prebuilt');
  const configure = [
    '-S', '.', '-B', build, '-DCMAKE_BUILD_TYPE=Release', '-DMORLIN_PREBUILT=ON',
    `-DMORLIN_TBB_SOURCE_DIR=${path.resolve(tbbSource)}`,
  ];
  if (process.platform === 'win32' && !process.env.CMAKE_GENERATOR) configure.push('-T', 'ClangCL');
  run('cmake', configure);
  run('cmake', ['--build', build, '--config', 'Release', '--target', 'morlin_sourcemap', '--parallel', String(buildJobs())]);

  // Multi-config generators (Visual Studio) put it under Release/.
  const built = [path.join(build, MODULE), path.join(build, 'Release', MODULE)].find((file) => fs.existsSync(file));
  if (!built) fail(`the build made no ${MODULE}`);
  const target = path.join(packageDir, MODULE);
  fs.copyFileSync(built, target);

  // It loads and merges, in a Node.js of its own.
  const map = '{"version":3,"sources":["a.js"],"names":[],"mappings":"AAAA"}';
  const smoke = `const { SourceMap } = require(${JSON.stringify(target)});` +
    `process.stdout.write(SourceMap.mergeMaps([${JSON.stringify(map)}, ${JSON.stringify(map)}]).toString());`;
  const loaded = spawnSync(process.execPath, ['-e', smoke], { encoding: 'utf8' });
  if (loaded.status !== 0 || !loaded.stdout.startsWith('{"version":3,')) {
    fail(`the module does not load: ${loaded.stderr || loaded.stdout}`);
  }
  const bytes = fs.statSync(target).size;
  process.stdout.write(`${path.relative(root, target)} (${packageName(platform)} ${version}, ${bytes} bytes)\n`);
}

main();
