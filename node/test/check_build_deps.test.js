'use strict';
// scripts/check-build-deps.js, which the install script runs before CMake:
// silent where the build can run, and naming what to install where it cannot.
// Missing or old tools are stood for by a PATH of a scratch directory that
// holds node and, per case, real tools or small shell scripts in their place.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const script = path.join(root, 'scripts', 'check-build-deps.js');
const { compilerIdentity, isDebianLike, report } = require(script);

const SKIP = 'MORLIN_SOURCEMAP_SKIP_BUILD_CHECK';

// The machine's environment without what would change the checks' choices.
function baseEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  delete env.CXX;
  if (!(SKIP in extra)) delete env[SKIP];
  return env;
}

function check(env) {
  const result = spawnSync(process.execPath, [script], { cwd: root, encoding: 'utf8', env });
  if (result.error) throw result.error;
  return result;
}

function which(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return fs.realpathSync(candidate);
    } catch {
      // not in this directory
    }
  }
  throw new Error(`${name} is not on PATH`);
}

const osRelease = (() => {
  try {
    return fs.readFileSync('/etc/os-release', 'utf8');
  } catch {
    return '';
  }
})();
// The install hint is an apt-get line where the machine is Debian or Ubuntu.
const hintOf = (packages) =>
  isDebianLike(osRelease)
    ? new RegExp(`^ {2}(?:sudo )?apt-get install ${packages.replace(/\+/g, '\\+')}$`, 'm')
    : /^To install:$/m;

let scratch;
before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-deps-'));
});
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

let dirs = 0;
// A directory for PATH with node and the given tools: a string is the real
// tool of that name, found on this PATH; an object is a shell script.
function pathDir(tools = {}) {
  dirs += 1;
  const dir = path.join(scratch, `bin-${dirs}`);
  fs.mkdirSync(dir);
  fs.symlinkSync(process.execPath, path.join(dir, 'node'));
  for (const [name, tool] of Object.entries(tools)) {
    const file = path.join(dir, name);
    if (typeof tool === 'string') fs.symlinkSync(which(tool), file);
    else fs.writeFileSync(file, `#!/bin/sh\n${tool.sh}\n`, { mode: 0o755 });
  }
  return dir;
}

describe('the build check on this machine', () => {
  test('passes silently', () => {
    const result = check(baseEnv());
    assert.deepEqual([result.status, result.stdout, result.stderr], [0, '', '']);
  });
});

describe('the build check names what is missing and what to install', () => {
  const realCmake = 'cmake';
  const realCompiler = 'c++';
  // Each stands for a tool of the given --version; it compiles nothing.
  const fakeCmake = (version, probe = '') => ({
    sh: `if [ "$1" = --version ]; then echo "cmake version ${version}"; else ${probe || 'exit 1'}; fi`,
  });
  const fakeCompiler = (versionLine, compile = 'exit 0') => ({
    sh: `if [ "$1" = --version ]; then echo '${versionLine}'; else ${compile}; fi`,
  });

  const cases = [
    {
      name: 'no cmake and no compiler on PATH',
      tools: {},
      lines: [/^ {2}- CMake 3\.25 or later \(cmake is not on PATH\)$/m, /^ {2}- a C\+\+23 compiler: .*\(no c\+\+, g\+\+ or clang\+\+ on PATH\)$/m],
      install: 'cmake g++',
    },
    {
      name: 'no cmake, a working compiler',
      tools: { 'c++': realCompiler },
      lines: [/\(cmake is not on PATH\)/],
      absent: [/C\+\+23 compiler/, /oneTBB/],
      install: 'cmake',
    },
    {
      name: 'a cmake too old',
      tools: { cmake: fakeCmake('3.22.1'), 'c++': realCompiler },
      lines: [/^ {2}- CMake 3\.25 or later \(cmake is 3\.22\.1\)$/m],
      absent: [/C\+\+23 compiler/],
      install: 'cmake',
    },
    {
      name: 'a g++ too old, as Ubuntu 22.04 has',
      tools: { cmake: realCmake, 'c++': fakeCompiler('c++ (Ubuntu 11.4.0-1ubuntu1~22.04) 11.4.0') },
      lines: [/^ {2}- a C\+\+23 compiler: g\+\+ 12 or later, or clang 16 or later \(c\+\+ is g\+\+ 11\.4\.0\)$/m, /CXX=g\+\+-12/],
      absent: [/CMake 3\.25/],
      install: 'g++',
    },
    {
      name: 'a clang too old',
      tools: { cmake: realCmake, 'clang++': fakeCompiler('Ubuntu clang version 14.0.0-1ubuntu1.1') },
      lines: [/\(clang\+\+ is clang 14\.0\.0\)$/m],
      install: 'g++',
    },
    {
      name: 'a compiler new enough by its version that cannot compile the C++23 used',
      tools: {
        cmake: realCmake,
        'g++': fakeCompiler('g++ (GCC) 13.2.0', 'echo "$3:1:10: fatal error: expected: No such file or directory" >&2; exit 1'),
      },
      lines: [/\(g\+\+ is g\+\+ 13\.2\.0, which cannot compile C\+\+23 with <expected>: cxx23\.cpp:1:10: fatal error: expected: No such file or directory\)$/m],
      install: 'g++',
    },
    {
      name: 'a CXX that is not on PATH',
      tools: { cmake: realCmake, 'c++': realCompiler },
      env: { CXX: 'g++-99 -O2' },
      lines: [/\(CXX is g\+\+-99 -O2, which is not on PATH\)$/m],
      install: 'g++',
    },
    {
      name: 'oneTBB not found by CMake',
      tools: {
        cmake: fakeCmake('3.28.3', 'echo "-- morlin-probe TBB_HEADER=tbb_header-NOTFOUND"'),
        'c++': realCompiler,
      },
      lines: [/^ {2}- oneTBB, with its headers and CMake config \(tbb\/parallel_for\.h and its CMake config \(TBBConfig\.cmake\) not found\)$/m],
      absent: [/CMake 3\.25/, /C\+\+23 compiler/],
      install: 'libtbb-dev',
    },
  ];

  for (const { name, tools, env = {}, lines, absent = [], install } of cases) {
    test(name, () => {
      const result = check({ ...baseEnv(), PATH: pathDir(tools), ...env });
      assert.equal(result.status, 1, result.stderr);
      assert.equal(result.stdout, '');
      assert.match(result.stderr, /^morlin-sourcemap: the native module cannot be built here; missing:\n/);
      for (const line of lines) assert.match(result.stderr, line);
      for (const line of absent) assert.doesNotMatch(result.stderr, line);
      assert.match(result.stderr, hintOf(install));
      assert.match(result.stderr, /^Then run `npm rebuild morlin-sourcemap` \(in a checkout: `npm install`\)\.$/m);
    });
  }

  test('the install script stops before CMake with the report', () => {
    const { install } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).scripts;
    const result = spawnSync('/bin/sh', ['-c', install], {
      cwd: root,
      encoding: 'utf8',
      env: { ...baseEnv(), PATH: pathDir() },
    });
    assert.equal(result.status, 1, result.stderr);
    // First why it builds at all: no prebuilt module loads here.
    assert.match(
      result.stderr,
      /^morlin-sourcemap: the prebuilt module for [\w-]+ is not installed \(the optional dependency @morlin-sourcemap\/[\w-]+\); building the native module from source\.\nmorlin-sourcemap: the native module cannot be built here; missing:\n/,
    );
    assert.match(result.stderr, hintOf('cmake g++'));
  });

  test(`${SKIP} lets the build go on, silently`, () => {
    const result = check({ ...baseEnv({ [SKIP]: '1' }), PATH: pathDir() });
    assert.deepEqual([result.status, result.stdout, result.stderr], [0, '', '']);
  });
});

describe('the report', () => {
  const missing = {
    cmake: { found: 'cmake is not on PATH' },
    compiler: { found: 'c++ is g++ 11.4.0', present: true },
    tbb: { found: 'tbb/parallel_for.h not found' },
  };
  const cases = [
    { name: 'Debian, as root', osRelease: 'ID=debian\n', root: true, has: [/^ {2}apt-get install cmake g\+\+ libtbb-dev$/m] },
    { name: 'Ubuntu, not root', osRelease: 'ID=ubuntu\nID_LIKE=debian\n', root: false, has: [/^ {2}sudo apt-get install cmake g\+\+ libtbb-dev$/m] },
    {
      name: 'another system',
      osRelease: 'ID="fedora"\n',
      root: true,
      has: [/^To install:$/m, /^ {2}- CMake 3\.25 or later: /m, /^ {2}- GCC 12 or later, or Clang 16 or later/m, /^ {2}- oneTBB with its CMake config/m],
      hasNot: [/apt-get/],
    },
  ];
  for (const { name, osRelease: release, root: isRoot, has, hasNot = [] } of cases) {
    test(name, () => {
      const text = report(missing, { osRelease: release, root: isRoot });
      for (const line of has) assert.match(text, line);
      for (const line of hasNot) assert.doesNotMatch(text, line);
      assert.match(text, /^ {2}- CMake 3\.25 or later \(cmake is not on PATH\)$/m);
    });
  }

  test('names only what is missing', () => {
    const text = report({ tbb: missing.tbb }, { osRelease: 'ID=debian\n', root: true });
    assert.match(text, /^ {2}apt-get install libtbb-dev$/m);
    assert.doesNotMatch(text, /CMake 3\.25|C\+\+23 compiler|CXX=/);
  });
});

describe('os-release', () => {
  const cases = [
    ['ID=debian', true],
    ['ID=ubuntu', true],
    ['ID=linuxmint\nID_LIKE="ubuntu debian"', true],
    ["ID='raspbian'\nID_LIKE=debian", true],
    ['ID=fedora\nID_LIKE="rhel centos"', false],
    ['ID=debianish', false],
    ['', false],
  ];
  for (const [text, expected] of cases) {
    test(`${JSON.stringify(text)} is ${expected ? '' : 'not '}Debian-like`, () => {
      assert.equal(isDebianLike(text), expected);
    });
  }
});

describe('compiler --version lines', () => {
  const cases = [
    ['c++ (Debian 12.2.0-14+deb12u1) 12.2.0', 'gcc', [12, 2, 0]],
    ['g++ (Ubuntu 11.4.0-1ubuntu1~22.04) 11.4.0', 'gcc', [11, 4, 0]],
    ['g++-12 (Ubuntu 12.3.0-1ubuntu1~22.04) 12.3.0', 'gcc', [12, 3, 0]],
    ['x86_64-linux-gnu-g++-13 (Debian 13.2.0-25) 13.2.0', 'gcc', [13, 2, 0]],
    ['g++ (GCC) 13.2.1 20231205 (Red Hat 13.2.1-6)', 'gcc', [13, 2, 1]],
    ['Debian clang version 16.0.6 (15~deb12u1)', 'clang', [16, 0, 6]],
    ['Ubuntu clang version 14.0.0-1ubuntu1.1', 'clang', [14, 0, 0]],
    ['clang version 18.1.8', 'clang', [18, 1, 8]],
    ['icpx (Intel(R) oneAPI DPC++/C++ Compiler) 2024.0.0', null, null],
    ['', null, null],
  ];
  for (const [line, family, version] of cases) {
    test(JSON.stringify(line), () => {
      assert.deepEqual(compilerIdentity(`${line}\nCopyright (C) 2022\n`), { family, version });
    });
  }
});
