'use strict';
// The morlin-sourcemap command, run as users run it, on the example chain.
// Its results are compared with what the package's API gives for the same
// maps, so these tests hold whatever the merge itself produces.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { SourceMap } = require('../../index.js');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'morlin-sourcemap.js');
const chainDir = path.join(root, 'examples', 'chain');
// Last build step first, as mergeMaps takes them: terser, lowering, bundle.
const chain = ['step3.js.map', 'step2.js.map', 'step1.js.map'];
const read = (file) => fs.readFileSync(path.join(chainDir, file), 'utf8');

let work;
before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-cli-'));
  for (const file of chain) fs.copyFileSync(path.join(chainDir, file), path.join(work, file));
  // Refused by the reader, which names the text's index and the position.
  fs.writeFileSync(path.join(work, 'truncated.map'), '{"version":3,"mappings":"AAAA"');
  // Read fine, refused when its mappings are loaded, without an index.
  fs.writeFileSync(path.join(work, 'bad-mappings.map'), '{"version":3,"sources":["a.js"],"mappings":"A!"}');
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

// Runs in the scratch directory, so messages name the files as given here.
function cli(...args) {
  const result = spawnSync(process.execPath, [bin, ...args], { cwd: work, encoding: 'utf8' });
  if (result.error) throw result.error;
  return result;
}

function assertOneLineError(result, status) {
  assert.equal(result.status, status, `stderr: ${result.stderr}`);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /^morlin-sourcemap: [^\n]+\n$/);
  assert.doesNotMatch(result.stderr, /^\s+at /m);
}

describe('merge', () => {
  const merged = () => SourceMap.mergeMaps(chain.map(read));

  test('the fixture tells the order apart', () => {
    // Otherwise a tool that reversed or sorted its arguments would pass.
    const reversed = SourceMap.mergeMaps([...chain].reverse().map(read)).toString();
    assert.notEqual(reversed, merged().toString());
  });

  const outputs = [
    { name: 'JSON', flags: [], expected: () => merged().toString() },
    { name: 'data URL', flags: ['--url'], expected: () => merged().toUrl() },
  ];
  for (const output of outputs) {
    test(`writes the ${output.name} of the merged chain to stdout`, () => {
      const result = cli('merge', ...chain, ...output.flags);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(result.stdout, `${output.expected()}\n`);
    });

    test(`writes the ${output.name} of the merged chain to the file given with -o`, () => {
      const out = `merged-${output.flags.length}.map`;
      const result = cli('merge', ...chain, ...output.flags, '-o', out);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(result.stdout, '');
      assert.equal(fs.readFileSync(path.join(work, out), 'utf8'), output.expected());
    });
  }

  test('a single map and --output= behave as for a chain', () => {
    const result = cli('merge', '--output=single.map', 'step1.js.map');
    assert.equal(result.status, 0, result.stderr);
    const expected = SourceMap.mergeMaps([read('step1.js.map')]).toString();
    assert.equal(fs.readFileSync(path.join(work, 'single.map'), 'utf8'), expected);
  });
});

describe('failures name the file, in one line, with status 1', () => {
  const cases = [
    {
      name: 'a map that does not exist',
      maps: ['step3.js.map', 'missing.js.map', 'step1.js.map'],
      message: /^morlin-sourcemap: cannot read missing\.js\.map: no such file or directory\n$/,
    },
    {
      name: 'a directory given as a map',
      maps: ['.'],
      message: /^morlin-sourcemap: cannot read \.: /,
    },
    {
      name: 'broken JSON in the middle of the chain',
      maps: ['step3.js.map', 'truncated.map', 'step1.js.map'],
      message: /^morlin-sourcemap: truncated\.map: .* at line 1 column \d+\n$/,
    },
    {
      name: 'broken JSON at the end of the chain',
      maps: ['step3.js.map', 'step2.js.map', 'truncated.map'],
      message: /^morlin-sourcemap: truncated\.map: .* at line 1 column \d+\n$/,
    },
    {
      name: 'mappings that cannot be loaded',
      maps: ['step3.js.map', 'bad-mappings.map', 'step1.js.map'],
      message: /^morlin-sourcemap: bad-mappings\.map: invalid mappings \(Internal SourceMap Error\)\n$/,
    },
    {
      name: 'mappings that cannot be loaded, in a chain of one',
      maps: ['bad-mappings.map'],
      message: /^morlin-sourcemap: bad-mappings\.map: invalid mappings \(Internal SourceMap Error\)\n$/,
    },
  ];
  for (const { name, maps, message } of cases) {
    test(name, () => {
      const result = cli('merge', ...maps, '-o', 'never-written.map');
      assertOneLineError(result, 1);
      assert.match(result.stderr, message);
      // Only the culprit is named, not the good maps around it.
      for (const good of maps.filter((map) => /^step/.test(map))) {
        assert.ok(!result.stderr.includes(good), `${good} named in ${result.stderr}`);
      }
      assert.ok(!fs.existsSync(path.join(work, 'never-written.map')));
    });
  }

  test('an output file that cannot be written', () => {
    const result = cli('merge', 'step1.js.map', '-o', path.join('no-such-dir', 'out.map'));
    assertOneLineError(result, 1);
    assert.match(result.stderr, /cannot write no-such-dir\/out\.map: no such file or directory/);
  });
});

describe('usage errors give a hint and status 2', () => {
  const cases = [
    { args: [], message: /missing command/ },
    { args: ['frobnicate'], message: /unknown command 'frobnicate'/ },
    { args: ['--frobnicate'], message: /unknown option '--frobnicate'/ },
    { args: ['merge'], message: /at least one map/ },
    { args: ['merge', 'step1.js.map', '--minify'], message: /unknown option '--minify'/ },
    { args: ['merge', 'step1.js.map', '-o'], message: /option '-o, --output <value>' argument missing/ },
    { args: ['merge', 'step1.js.map', '--url=yes'], message: /does not take an argument/ },
  ];
  for (const { args, message } of cases) {
    test(`morlin-sourcemap ${args.join(' ')}`.trimEnd(), () => {
      const result = cli(...args);
      assertOneLineError(result, 2);
      assert.match(result.stderr, message);
      assert.match(result.stderr, /\(see 'morlin-sourcemap merge --help'\)\n$/);
    });
  }
});

describe('help', () => {
  for (const args of [['--help'], ['-h'], ['merge', '--help'], ['merge', 'missing.js.map', '-h']]) {
    test(`morlin-sourcemap ${args.join(' ')} explains the order with an example`, () => {
      const result = cli(...args);
      assert.equal(result.status, 0);
      assert.equal(result.stderr, '');
      assert.match(result.stdout, /^Usage: morlin-sourcemap merge <map>\.\.\. \[-o <file>\] \[--url\]\n/);
      assert.match(result.stdout, /last build step first/);
      assert.match(result.stdout, /\n {2}morlin-sourcemap merge app\.min\.js\.map app\.js\.map -o app\.min\.merged\.map\n/);
    });
  }

  test('--version prints the version of the package', () => {
    const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
    const result = cli('--version');
    assert.equal(result.status, 0);
    assert.equal(result.stdout, `${version}\n`);
  });
});
