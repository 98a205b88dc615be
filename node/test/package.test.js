'use strict';
// The package as users get it: its entry points, its load error, its type
// declarations and the files it ships. Loads the real entry files, never the
// module named by MORLIN_SOURCEMAP_MODULE.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const packageJson = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { cwd: root, encoding: 'utf8', ...options });
  if (result.error) throw result.error;
  return result;
}

describe('entry points', () => {
  test('require() and import() of the package name give one and the same class', async () => {
    // Resolved by the package's own name, so through its "exports" map.
    const required = require('morlin-sourcemap');
    const imported = await import('morlin-sourcemap');
    assert.equal(imported.SourceMap, required.SourceMap);
    assert.equal(required.SourceMap, require('../../index.js').SourceMap);
    assert.equal(typeof required.SourceMap.mergeMaps, 'function');
    assert.deepEqual(Object.keys(required), ['SourceMap']);
    // The class is also the default export: `import SourceMap from` works.
    assert.equal(imported.default, required.SourceMap);
    assert.deepEqual(Object.keys(imported).sort(), ['SourceMap', 'default']);
  });

});

const { currentPlatform } = require('../../lib/prebuilt.js');
const { modulePath } = require('./load.js');
const platform = currentPlatform();

// A copy of the package's entry files in dir.
function copyEntries(dir) {
  fs.mkdirSync(path.join(dir, 'lib'));
  for (const file of ['index.js', 'index.mjs', 'lib/prebuilt.js']) {
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
}

// This machine's platform package, installed beside the package in dir,
// holding the given module.
function writePlatformPackage(dir, binary, name = platform) {
  const at = path.join(dir, 'node_modules', '@morlin-sourcemap', name);
  fs.mkdirSync(at, { recursive: true });
  fs.copyFileSync(path.join(root, 'npm', name, 'package.json'), path.join(at, 'package.json'));
  fs.writeFileSync(path.join(at, 'morlin_sourcemap.node'), binary);
}

describe('load failure', () => {
  let scratch;
  before(() => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-load-'));
  });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  // The header of a 32-bit ELF shared object: what a build for another
  // platform looks like to the loader.
  function elf32Header() {
    const header = Buffer.alloc(52);
    header.write('\x7fELF', 0, 'latin1');
    header[4] = 1; // ELFCLASS32
    header[5] = 1; // little-endian
    header[6] = 1; // ELF version
    header.writeUInt16LE(3, 16); // shared object
    header.writeUInt16LE(3, 18); // i386
    return Buffer.concat([header, Buffer.alloc(512)]);
  }

  const notInstalled = new RegExp(
    `^morlin-sourcemap: the prebuilt module for ${platform} is not installed ` +
      `\\(the optional dependency @morlin-sourcemap/${platform}\\), and `,
  );
  const states = [
    { name: 'never built', binary: null, problem: /the native module has not been built/, prebuiltProblem: notInstalled },
    {
      name: 'built for another platform',
      binary: elf32Header,
      problem: /the native module was built for another Node\.js or platform \(this is Node\.js v\d+/,
      prebuiltProblem: notInstalled,
    },
    {
      name: 'never built, its platform package a build for another platform',
      binary: null,
      prebuilt: elf32Header,
      problem: /, and the native module has not been built/,
      prebuiltProblem: new RegExp(
        `^morlin-sourcemap: the prebuilt module @morlin-sourcemap/${platform} did not load \\([^)]*(ELF|elf)[^)]*\\), and `,
      ),
    },
  ];
  // Each entry as its users load it; index.mjs must pass index.js's error on.
  const entries = [
    { file: 'index.js', flags: [], probe: 'require(process.argv[1])' },
    {
      file: 'index.mjs',
      flags: ['--input-type=module'],
      probe: "await import(require('node:url').pathToFileURL(process.argv[1]).href)",
    },
  ];

  for (const state of states) {
    for (const entry of entries) {
      test(`${entry.file}, ${state.name}: the error says what to run`, () => {
        const dir = fs.mkdtempSync(path.join(scratch, 'pkg-'));
        copyEntries(dir);
        if (state.binary) {
          fs.mkdirSync(path.join(dir, 'build'));
          fs.writeFileSync(path.join(dir, 'build', 'morlin_sourcemap.node'), state.binary());
        }
        if (state.prebuilt) writePlatformPackage(dir, state.prebuilt());
        const script = entry.flags.length
          ? `import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);`
          : '';
        const probe =
          `${script} try { ${entry.probe}; console.log('loaded'); } catch (error) {` +
          ' console.log(JSON.stringify({ message: error.message, code: error.code })); }';
        const result = run(process.execPath, [...entry.flags, '-e', probe, path.join(dir, entry.file)]);
        assert.equal(result.status, 0, result.stderr);
        const error = JSON.parse(result.stdout);
        assert.match(error.message, /^morlin-sourcemap: /);
        assert.match(error.message, state.problem);
        assert.match(error.message, state.prebuiltProblem);
        assert.match(error.message, /run `npm rebuild morlin-sourcemap` \(in a checkout: `npm install`\)/);
        assert.ok(!error.message.includes('\n'), `one line: ${error.message}`);
        assert.equal(error.code, 'ERR_MORLIN_SOURCEMAP_LOAD');
      });
    }
  }
});

// Which module the package loads, where several are there: the platform
// package's first, the one built in place where that one is missing or does
// not load. Each is a copy of the module under test, told apart by its path.
describe('the module the package loads', () => {
  let scratch;
  before(() => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-choice-'));
  });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  const real = () => fs.readFileSync(modulePath);
  const broken = () => Buffer.from('not a module');
  // Linux's other C library: npm installs the package of the one that fits,
  // and the package looks for both rather than ask which it is.
  const otherLibc = { gnu: 'musl', musl: 'gnu' }[platform.split('-')[2]];
  const cases = [
    // Found without the process report, which takes milliseconds to make.
    { name: 'the platform package alone', prebuilt: real, built: null, loads: 'prebuilt', noReport: true },
    ...(otherLibc
      ? [{ name: `the ${otherLibc} platform package alone`, prebuilt: real, as: platform.replace(/-\w+$/, `-${otherLibc}`), built: null, loads: 'prebuilt', noReport: true }]
      : []),
    { name: 'the platform package and a build in place', prebuilt: real, built: real, loads: 'prebuilt' },
    { name: 'a platform package that does not load and a build in place', prebuilt: broken, built: real, loads: 'built' },
    { name: 'a build in place alone', prebuilt: null, built: real, loads: 'built' },
  ];
  for (const c of cases) {
    test(`${c.name}: loads the ${c.loads} module`, () => {
      const dir = fs.mkdtempSync(path.join(scratch, 'pkg-'));
      copyEntries(dir);
      if (c.prebuilt) writePlatformPackage(dir, c.prebuilt(), c.as);
      if (c.built) {
        fs.mkdirSync(path.join(dir, 'build'));
        fs.writeFileSync(path.join(dir, 'build', 'morlin_sourcemap.node'), c.built());
      }
      const probe =
        (c.noReport ? "process.report.getReport = () => { throw new Error('the report was asked for'); };" : '') +
        "const { SourceMap } = require(process.argv[1]);" +
        "const map = '{\"version\":3,\"sources\":[\"a.js\"],\"names\":[],\"mappings\":\"AAAA\"}';" +
        'console.log(JSON.stringify({ merged: SourceMap.mergeMaps([map, map]).toString(),' +
        " modules: Object.keys(require.cache).filter((file) => file.endsWith('.node')) }));";
      const result = run(process.execPath, ['-e', probe, path.join(dir, 'index.js')]);
      assert.equal(result.status, 0, result.stderr);
      const { merged, modules } = JSON.parse(result.stdout);
      const expected = {
        prebuilt: path.join(dir, 'node_modules', '@morlin-sourcemap', c.as ?? platform, 'morlin_sourcemap.node'),
        built: path.join(dir, 'build', 'morlin_sourcemap.node'),
      }[c.loads];
      assert.deepEqual(modules, [fs.realpathSync(expected)]);
      assert.match(merged, /^\{"version":3,"mappings":"AAAA"/);
    });
  }
});

// The application of the README's bundling advice, built by esbuild: the
// package left out of the bundle, or its module copied beside it through the
// literal require() of index.js. Each bundle runs from a directory of its own.
describe('bundled into an application', () => {
  const esbuild = require('esbuild');
  const APP = `const { SourceMap } = require('morlin-sourcemap');
const map = '{"version":3,"sources":["a.js"],"names":[],"mappings":"AAAA"}';
process.stdout.write(SourceMap.mergeMaps([map, map]).toString());
`;
  let scratch;
  before(() => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-bundle-'));
    fs.writeFileSync(path.join(scratch, 'app.js'), APP);
    fs.mkdirSync(path.join(scratch, 'node_modules'));
    fs.symlinkSync(root, path.join(scratch, 'node_modules', 'morlin-sourcemap'), 'dir');
  });
  after(() => fs.rmSync(scratch, { recursive: true, force: true }));

  const expected = () => {
    const map = '{"version":3,"sources":["a.js"],"names":[],"mappings":"AAAA"}';
    return require('../../index.js').SourceMap.mergeMaps([map, map]).toString();
  };
  const bundle = (name, options) =>
    esbuild.buildSync({
      absWorkingDir: scratch,
      entryPoints: ['app.js'],
      bundle: true,
      platform: 'node',
      outdir: path.join(scratch, name),
      logLevel: 'silent',
      ...options,
    });

  test('marked external, it is loaded from node_modules beside the application', () => {
    bundle('external', { external: ['morlin-sourcemap'] });
    // The package is not in the bundle: only its name is.
    const code = fs.readFileSync(path.join(scratch, 'external', 'app.js'), 'utf8');
    assert.match(code, /require\("morlin-sourcemap"\)/);
    assert.doesNotMatch(code, /morlin_sourcemap\.node/);
    const result = run(process.execPath, [path.join(scratch, 'external', 'app.js')]);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout, expected());
  });

  test('bundled, the module is seen through its literal path', () => {
    assert.throws(() => bundle('plain', {}), /No loader is configured for "\.node" files/);
    bundle('copied', { loader: { '.node': 'copy' } });
    const moved = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-moved-')), 'app');
    try {
      fs.cpSync(path.join(scratch, 'copied'), moved, { recursive: true });
      assert.ok(fs.readdirSync(moved).some((file) => file.endsWith('.node')), `${fs.readdirSync(moved)}`);
      const result = run(process.execPath, [path.join(moved, 'app.js')], { cwd: moved });
      assert.equal(result.status, 0, result.stderr);
      assert.equal(result.stdout, expected());
    } finally {
      fs.rmSync(path.dirname(moved), { recursive: true, force: true });
    }
  });
});

describe('type declarations', () => {
  const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');

  // --explainFiles prints each file of the program, then, indented, why it
  // is there; that shows which declaration file each consumer resolved to.
  function importersOf(explanation, file) {
    const importers = [];
    let current = null;
    for (const line of explanation.split('\n')) {
      if (!line.startsWith(' ')) current = line.trim();
      else if (current === file) {
        const match = /^\s+Imported via 'morlin-sourcemap' from file '([^']+)'/.exec(line);
        if (match) importers.push(path.basename(match[1]));
      }
    }
    return importers.sort();
  }

  // Both consumers import the package from ESM too (the .cts by a type-only
  // import), so index.d.mts is reached from both; index.d.ts only from the
  // CommonJS consumer's require.
  for (const project of ['tsconfig.json', 'tsconfig.bundler.json']) {
    test(`the consumers type-check under ${project}, each through its own declaration file`, () => {
      const result = run(process.execPath, [
        tsc,
        '--project',
        path.join(__dirname, 'types', project),
        '--explainFiles',
      ]);
      assert.equal(result.status, 0, result.stdout + result.stderr);
      assert.deepEqual(importersOf(result.stdout, 'index.d.ts'), ['consumer.cts']);
      assert.deepEqual(importersOf(result.stdout, 'index.d.mts'), ['consumer.cts', 'consumer.mts']);
    });
  }
});

describe('published files', () => {
  let packed;
  before(() => {
    // Under `npm test` this is the npm that runs the tests.
    const npm = process.env.npm_execpath;
    const [command, args] =
      npm && npm.endsWith('.js') ? [process.execPath, [npm]] : ['npm', []];
    const result = run(command, [...args, 'pack', '--dry-run', '--json', '--ignore-scripts'], {
      env: { ...process.env, npm_config_loglevel: 'silent' },
    });
    assert.equal(result.status, 0, result.stderr);
    packed = JSON.parse(result.stdout)[0].files.map((file) => file.path).sort();
  });

  function filesUnder(dir) {
    return fs
      .readdirSync(path.join(root, dir), { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name)));
  }

  test('the package holds what a build and a user need, and nothing else', () => {
    const expected = [
      'package.json',
      'README.md',
      'LICENSE',
      'index.js',
      'index.mjs',
      'index.d.ts',
      'index.d.mts',
      'bin/morlin-sourcemap.js',
      ...filesUnder('lib'),
      'scripts/check-build-deps.js',
      'scripts/install.js',
      'scripts/build-jobs.js',
      'CMakeLists.txt',
      ...['platform', 'pool', 'sourcemap', 'core', 'node'].flatMap((dir) => [`${dir}/CMakeLists.txt`, ...filesUnder(`${dir}/src`)]),
    ];
    assert.deepEqual(packed, expected.sort());
  });

  test('every file that package.json points at is shipped', () => {
    const targets = [];
    const collect = (value) => {
      if (typeof value === 'string') targets.push(path.normalize(value));
      else if (value && typeof value === 'object') Object.values(value).forEach(collect);
    };
    collect([packageJson.main, packageJson.types, packageJson.exports, packageJson.bin]);
    assert.ok(targets.length >= 7, `entry fields found: ${targets}`);
    for (const target of targets) assert.ok(packed.includes(target), `${target} is not shipped`);
  });
});
