'use strict';
// The packages as users install them: the platform packages' manifests, the
// main package and this machine's platform package packed with `npm pack` and
// installed from the tarballs into fresh projects whose PATH holds no build
// tool, the build from source where no platform package is installed, and
// what the prebuilt module needs of the machine that loads it.
//
// The platform package is the one `npm run prebuild` made in npm/<platform>/;
// where there is none, one is packed from the module under test, which shows
// everything but how it is linked (MORLIN_REQUIRE_PREBUILT=1 refuses that).
// npm runs offline throughout: everything comes from the tarballs and npm's
// cache, which `npm ci` filled.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { PLATFORMS, currentPlatform, packageName } = require('../../lib/prebuilt.js');
const { publishedManifest, pack, packMain } = require('../../scripts/pack.js');
const { expectedPositions, actualPositions } = require('./chain_oracle');
const { SourceMap, modulePath } = require('./load.js');

const root = path.join(__dirname, '..', '..');
const mainManifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const platform = currentPlatform();
const prebuiltModule = path.join(root, 'npm', platform, 'morlin_sourcemap.node');
const hasPrebuilt = fs.existsSync(prebuiltModule);
const requirePrebuilt = process.env.MORLIN_REQUIRE_PREBUILT === '1';
const BUILD_TOOLS = ['cmake', 'c++', 'g++', 'gcc', 'cc', 'clang++', 'clang'];

const chainFiles = ['step3.js.map', 'step2.js.map', 'step1.js.map'];
const chain = chainFiles.map((name) => fs.readFileSync(path.join(root, 'examples', 'chain', name), 'utf8'));

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', ...options });
  if (result.error) throw result.error;
  return result;
}

// The npm that runs the tests (else the one beside node, else the one on
// PATH), run by this Node.js, so that it needs no PATH of its own.
function npmCli() {
  const cli = process.env.npm_execpath;
  if (cli && cli.endsWith('.js')) return cli;
  const beside = path.join(path.dirname(process.execPath), 'node_modules', 'npm', 'bin', 'npm-cli.js');
  if (fs.existsSync(beside)) return beside;
  const onPath = findOnPath('npm');
  const real = onPath && fs.realpathSync(onPath);
  if (real && real.endsWith('.js')) return real;
  throw new Error('npm-cli.js not found');
}

function npm(args, options) {
  return run(process.execPath, [npmCli(), ...args], options);
}

// env with PATH set to value (on Windows the variable is spelled Path).
function withPath(env, value) {
  const out = Object.fromEntries(Object.entries(env).filter(([key]) => key.toUpperCase() !== 'PATH'));
  out.PATH = value;
  return out;
}

function findOnPath(name, pathValue = process.env.PATH) {
  for (const dir of (pathValue || '').split(path.delimiter)) {
    if (dir === '') continue;
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      if (fs.statSync(candidate).isFile()) return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

describe('the platform packages', () => {
  test('each is named for its folder, at the main package\'s version, holds only its module and installs only where it fits', () => {
    const folders = fs.readdirSync(path.join(root, 'npm')).sort();
    assert.deepEqual(folders, [...PLATFORMS].sort());
    for (const name of PLATFORMS) {
      const manifest = JSON.parse(fs.readFileSync(path.join(root, 'npm', name, 'package.json'), 'utf8'));
      const [system, cpu, libc] = name.split('-');
      assert.equal(manifest.name, `@morlin-sourcemap/${name}`);
      assert.equal(manifest.version, mainManifest.version, name);
      assert.deepEqual(manifest.os, [system], name);
      assert.deepEqual(manifest.cpu, [cpu], name);
      assert.deepEqual(manifest.libc, libc ? [{ gnu: 'glibc', musl: 'musl' }[libc]] : undefined, name);
      assert.equal(manifest.main, 'morlin_sourcemap.node', name);
      assert.deepEqual(manifest.files, ['morlin_sourcemap.node'], name);
      for (const field of ['scripts', 'dependencies', 'optionalDependencies']) assert.equal(manifest[field], undefined, `${name} ${field}`);
    }
  });

  test('the published main package has each as an optional dependency at its own version; the checkout none, and no os', () => {
    const published = publishedManifest(mainManifest);
    assert.deepEqual(
      published.optionalDependencies,
      Object.fromEntries(PLATFORMS.map((name) => [`@morlin-sourcemap/${name}`, mainManifest.version])),
    );
    assert.deepEqual({ ...published, optionalDependencies: undefined }, { ...mainManifest, optionalDependencies: undefined });
    assert.equal(mainManifest.optionalDependencies, undefined);
    // npm refused the package outright on other systems (EBADPLATFORM).
    assert.equal(mainManifest.os, undefined);
    assert.equal(mainManifest.cpu, undefined);
  });

  test('a machine is named as the packages name platforms', () => {
    const cases = [
      [{ platform: 'linux', arch: 'x64', libc: 'gnu' }, 'linux-x64-gnu'],
      [{ platform: 'linux', arch: 'arm64', libc: 'gnu' }, 'linux-arm64-gnu'],
      [{ platform: 'linux', arch: 'x64', libc: 'musl' }, 'linux-x64-musl'],
      [{ platform: 'darwin', arch: 'arm64' }, 'darwin-arm64'],
      [{ platform: 'darwin', arch: 'x64' }, 'darwin-x64'],
      [{ platform: 'win32', arch: 'x64' }, 'win32-x64'],
      [{ platform: 'freebsd', arch: 'x64' }, 'freebsd-x64'],
    ];
    for (const [machine, name] of cases) assert.equal(currentPlatform(machine), name);
    assert.equal(packageName('darwin-arm64'), '@morlin-sourcemap/darwin-arm64');
    // This machine, as Node.js itself tells its C library.
    const glibc = process.report.getReport().header.glibcVersionRuntime;
    assert.equal(platform, process.platform === 'linux' ? `linux-${process.arch}-${glibc ? 'gnu' : 'musl'}` : `${process.platform}-${process.arch}`);
  });
});

// Packaging, not memory: the sanitizer run (MORLIN_TEST_SANITIZED) leaves it to `npm test`.
const sanitized = Boolean(process.env.MORLIN_TEST_SANITIZED);

describe('installed from the packed tarballs', { skip: sanitized && 'run by npm test, not under the sanitizers' }, () => {
  let scratch;
  let mainTarball;
  let platformTarball;
  let headersTarball;
  let bareBin;

  before(() => {
    if (requirePrebuilt) assert.ok(hasPrebuilt, `${prebuiltModule} is missing: run \`npm run prebuild\` first`);
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-packed-'));
    const tarballs = path.join(scratch, 'tarballs');
    fs.mkdirSync(tarballs);
    mainTarball = packMain(tarballs);
    let platformDir = path.join(root, 'npm', platform);
    if (!hasPrebuilt) {
      platformDir = path.join(scratch, 'platform-package');
      fs.mkdirSync(platformDir);
      fs.copyFileSync(path.join(root, 'npm', platform, 'package.json'), path.join(platformDir, 'package.json'));
      fs.copyFileSync(modulePath, path.join(platformDir, 'morlin_sourcemap.node'));
    }
    platformTarball = pack(platformDir, tarballs);
    // The main package's one dependency, packed from what `npm ci` installed:
    // npm's cache holds its tarball but not always its registry entry, which
    // an offline install would need to resolve the range.
    headersTarball = pack(path.join(root, 'node_modules', 'node-api-headers'), tarballs);

    // A PATH of node and sh alone (npm runs scripts with sh).
    bareBin = path.join(scratch, 'bin');
    fs.mkdirSync(bareBin);
    fs.symlinkSync(process.execPath, path.join(bareBin, path.basename(process.execPath)));
    if (process.platform !== 'win32') fs.symlinkSync(fs.realpathSync('/bin/sh'), path.join(bareBin, 'sh'));
    for (const tool of BUILD_TOOLS) assert.equal(findOnPath(tool, bareBin), null, tool);
  });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  // A project of its own; allowScripts lets npm run the package's install
  // script, which npm 11 otherwise skips for a dependency.
  function freshProject(name, { allowScripts = false } = {}) {
    const dir = path.join(scratch, name);
    fs.mkdirSync(dir);
    const manifest = { name, version: '1.0.0', private: true };
    if (allowScripts) manifest.allowScripts = { 'morlin-sourcemap': true };
    fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify(manifest));
    return dir;
  }

  function install(dir, tarballs, flags, pathValue) {
    const env = withPath(process.env, pathValue);
    // The settings of the npm run that runs these tests are not the project's.
    for (const key of Object.keys(env)) if (/^npm_(config|package|lifecycle)_/i.test(key) && key !== 'npm_config_cache') delete env[key];
    env.npm_config_update_notifier = 'false';
    return npm(['install', '--offline', '--no-audit', '--no-fund', ...flags, ...tarballs], { cwd: dir, env });
  }

  // The chain merged in dir's project through require() and through import,
  // with the native modules each process loaded.
  function mergeInProject(dir) {
    fs.writeFileSync(path.join(dir, 'chain.json'), JSON.stringify(chain));
    fs.writeFileSync(
      path.join(dir, 'merge.cjs'),
      "const { SourceMap } = require('morlin-sourcemap');\n" +
        "const chain = require('./chain.json');\n" +
        'process.stdout.write(JSON.stringify({ merged: SourceMap.mergeMaps(chain).toString(),\n' +
        "  modules: Object.keys(require.cache).filter((file) => file.endsWith('.node')) }));\n",
    );
    fs.writeFileSync(
      path.join(dir, 'merge.mjs'),
      "import { SourceMap } from 'morlin-sourcemap';\n" +
        "import { readFileSync } from 'node:fs';\n" +
        "import { createRequire } from 'node:module';\n" +
        "const chain = JSON.parse(readFileSync(new URL('./chain.json', import.meta.url), 'utf8'));\n" +
        'const merged = (await SourceMap.mergeMapsAsync(chain)).toString();\n' +
        "const cache = createRequire(import.meta.url).cache;\n" +
        "process.stdout.write(JSON.stringify({ merged, modules: Object.keys(cache).filter((file) => file.endsWith('.node')) }));\n",
    );
    const env = withPath(process.env, bareBin);
    return ['merge.cjs', 'merge.mjs'].map((file) => {
      const result = run(process.execPath, [file], { cwd: dir, env });
      assert.equal(result.status, 0, `${file}: ${result.stderr}`);
      return JSON.parse(result.stdout);
    });
  }

  const withPrebuilt = [
    { name: 'with --ignore-scripts', flags: ['--ignore-scripts'] },
    // The install script runs, finds the prebuilt module loads, and builds nothing.
    { name: 'with the install script allowed', flags: ['--foreground-scripts'], allowScripts: true },
  ];
  for (const c of withPrebuilt) {
    test(`with the platform package, no build tool on PATH, ${c.name}: require and import merge a real chain`, () => {
      const dir = freshProject(`prebuilt-${withPrebuilt.indexOf(c)}`, c);
      const installed = install(dir, [mainTarball, platformTarball, headersTarball], c.flags, bareBin);
      assert.equal(installed.status, 0, installed.stdout + installed.stderr);
      if (c.allowScripts) assert.match(installed.stdout + installed.stderr, /> node scripts\/install\.js/);
      const installedPackage = path.join(dir, 'node_modules', 'morlin-sourcemap');
      assert.ok(fs.existsSync(path.join(installedPackage, 'index.js')));
      assert.equal(fs.existsSync(path.join(installedPackage, 'build')), false, 'nothing was built');

      const expectedModule = fs.realpathSync(path.join(dir, 'node_modules', packageName(platform), 'morlin_sourcemap.node'));
      const [required, imported] = mergeInProject(dir);
      assert.deepEqual(required.modules, [expectedModule]);
      assert.deepEqual(imported.modules, [expectedModule]);
      assert.equal(imported.merged, required.merged);
      assert.deepEqual(actualPositions(required.merged), expectedPositions(chain));
      // The same bytes as the module under test.
      assert.equal(required.merged, SourceMap.mergeMaps(chain).toString());
    });
  }

  test('without the platform package and with no build tool on PATH, the install script names what the build from source needs', () => {
    const dir = freshProject('no-prebuilt-no-tools', { allowScripts: true });
    const installed = install(dir, [mainTarball, headersTarball], ['--foreground-scripts'], bareBin);
    assert.notEqual(installed.status, 0);
    const output = installed.stdout + installed.stderr;
    assert.match(
      output,
      new RegExp(`morlin-sourcemap: the prebuilt module for ${platform} is not installed \\(the optional dependency @morlin-sourcemap/${platform}\\); building the native module from source\\.`),
    );
    assert.match(output, /^ {2}- CMake 3\.25 or later \(cmake is not on PATH\)$/m);
  });

  // Where the tools are at hand: the release workflow leaves it to Linux and macOS.
  const sourceBuild = process.env.MORLIN_SKIP_SOURCE_BUILD === '1' && 'MORLIN_SKIP_SOURCE_BUILD=1';
  test('without the platform package, the install script builds the module from source, and the package loads it', { skip: sourceBuild }, () => {
    const dir = freshProject('from-source', { allowScripts: true });
    const installed = install(dir, [mainTarball, headersTarball], [], process.env.PATH);
    assert.equal(installed.status, 0, installed.stdout + installed.stderr);
    const built = path.join(dir, 'node_modules', 'morlin-sourcemap', 'build', 'morlin_sourcemap.node');
    assert.ok(fs.existsSync(built));
    // Node-API's headers came from the node-api-headers package beside it, not from the system.
    const commands = JSON.parse(fs.readFileSync(path.join(path.dirname(built), 'compile_commands.json'), 'utf8'));
    const addon = commands.find((entry) => entry.file.endsWith(path.join('node', 'src', 'addon.cpp')));
    const headers = fs.realpathSync(path.join(dir, 'node_modules', 'node-api-headers', 'include'));
    assert.ok(addon.command.includes(`-I${headers}`), addon.command);
    assert.doesNotMatch(addon.command, /include[\\/]node(\s|$)/);
    const [required, imported] = mergeInProject(dir);
    assert.deepEqual(required.modules, [fs.realpathSync(built)]);
    assert.equal(imported.merged, required.merged);
    assert.equal(required.merged, SourceMap.mergeMaps(chain).toString());
  });
});

// What the dynamic linker needs in order to load the prebuilt module.
describe('the prebuilt module links nothing of the build machine', { skip: process.platform !== 'linux' }, () => {
  before(() => {
    if (requirePrebuilt) assert.ok(hasPrebuilt, `${prebuiltModule} is missing: run \`npm run prebuild\` first`);
  });
  const maybe = (name, fn, otherwise = false) =>
    test(name, { skip: (!hasPrebuilt && 'no prebuilt module: `npm run prebuild` makes one') || otherwise }, fn);

  maybe('it needs only the C library, libm and libgcc_s (which Node.js loads too): no oneTBB, no libstdc++', () => {
    const dynamic = run('readelf', ['-d', prebuiltModule]);
    assert.equal(dynamic.status, 0, dynamic.stderr);
    const needed = [...dynamic.stdout.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
    assert.ok(needed.length > 0, dynamic.stdout);
    for (const library of needed) {
      assert.match(library, /^(libc\.so\.6|libm\.so\.6|libgcc_s\.so\.1|ld-linux-[\w-]+\.so\.\d|libc\.musl-[\w]+\.so\.1)$/, library);
    }
    assert.doesNotMatch(dynamic.stdout, /RPATH|RUNPATH/);

    const resolved = run('ldd', [prebuiltModule]);
    assert.equal(resolved.status, 0, resolved.stderr);
    assert.doesNotMatch(resolved.stdout, /libtbb|libstdc\+\+|not found/);
  });

  const gnu = platform.endsWith('-gnu');
  maybe('its newest glibc symbol is of the version the README names as the minimum, and none is of libstdc++', () => {
    const symbols = run('objdump', ['-T', prebuiltModule]);
    assert.equal(symbols.status, 0, symbols.stderr);
    assert.doesNotMatch(symbols.stdout, /GLIBCXX_|CXXABI_/);
    const versions = [...symbols.stdout.matchAll(/\bGLIBC_(\d+)\.(\d+)(?:\.(\d+))?\b/g)].map((m) => [Number(m[1]), Number(m[2])]);
    const [major, minor] = versions.reduce((a, b) => (a[0] !== b[0] ? (a[0] > b[0] ? a : b) : a[1] >= b[1] ? a : b));
    const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
    const stated = /prebuilt module for linux-x64-gnu needs glibc (\d+)\.(\d+) or later/.exec(readme);
    assert.ok(stated, 'the README states the minimum glibc');
    if (platform === 'linux-x64-gnu') assert.deepEqual([major, minor], [Number(stated[1]), Number(stated[2])]);
    else assert.ok(major * 1000 + minor <= Number(stated[1]) * 1000 + Number(stated[2]), `glibc ${major}.${minor}`);
  }, !gnu && 'a musl build imports no glibc symbols');

  maybe('it exports its registration function and nothing else', () => {
    const symbols = run('objdump', ['-T', prebuiltModule]);
    const defined = symbols.stdout
      .split('\n')
      .filter((line) => /^[0-9a-f]+ /.test(line) && !line.includes('*UND*'))
      .map((line) => line.trim().split(/\s+/).pop());
    assert.deepEqual(defined, ['napi_register_module_v1']);
  });
});
