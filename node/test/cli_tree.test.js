'use strict';
// The walk of `resolve` (lib/cli/tree.js) on trees written by hand, and
// `resolve` with another walk in its place (lib/cli/resolve.js).
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { followTree } = require('../../lib/cli/tree.js');
const { resolve } = require('../../lib/cli/resolve.js');
const remapping = require('../../lib/remapping');

const map = (fields) => JSON.stringify({ version: 3, names: [], ...fields });
const inline = (text) => `data:application/json;base64,${Buffer.from(text).toString('base64')}`;

// A chain: a.min.js -> a.min.js.map -> a.js (its comment) -> maps/a.js.map,
// whose root finds src/a.ts.
// A tree: top.js's map has two sources, x.js and y.js, each a built file
// whose map leads to shared.js, whose inline map leads to s.ts (no content
// in its map) and t.ts (content in its map).
const files = {
  'a.min.js': 'a();\n//# sourceMappingURL=a.min.js.map\n',
  'a.min.js.map': map({ sources: ['a.js'], mappings: 'AAAA' }),
  'a.js': 'a ();\n/*# sourceMappingURL=maps/a.js.map */\n',
  'maps/a.js.map': map({ sourceRoot: '../src', sources: ['a.ts'], mappings: 'AAAA' }),
  'src/a.ts': 'a ( );\n',
  'top.js': 'x;\ny;\n//# sourceMappingURL=top.js.map',
  'top.js.map': map({ sources: ['x.js', 'y.js'], mappings: 'AAAA;ACAA' }),
  'x.js': 'x\n//# sourceMappingURL=x.js.map\n',
  'x.js.map': map({ sources: ['shared.js'], mappings: 'AAAA' }),
  'y.js': 'y\n//# sourceMappingURL=y.js.map\n',
  'y.js.map': map({ sources: ['shared.js'], mappings: 'AACA' }),
  'shared.js': `s;\nt;\n//# sourceMappingURL=${inline(map({ sources: ['s.ts', 't.ts'], sourcesContent: [null, 'T'], mappings: 'AAAA;ACAA' }))}\n`,
  's.ts': 's ;\n',
  't.ts': 't ;\n',
};

let work;
let cwd;
before(() => {
  work = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-tree-')));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(work, name)), { recursive: true });
    fs.writeFileSync(path.join(work, name), text);
  }
  cwd = process.cwd();
  process.chdir(work);
});
after(() => {
  process.chdir(cwd);
  fs.rmSync(work, { recursive: true, force: true });
});

const at = (name) => path.join(work, name);
// An entry of the walk, its paths relative to the scratch directory.
const relative = (entry) =>
  Object.fromEntries(
    Object.entries(entry).map(([key, value]) => [
      key,
      ['file', 'mapFile', 'source'].includes(key) && typeof value === 'string' ? path.relative(work, value) : value,
    ]),
  );

describe('followTree', () => {
  test('gives each file met, its depth and map, and the composed map with absolute sources', () => {
    const { files: met, map: composed } = followTree('a.min.js');
    assert.deepEqual(
      met.map(relative).map(({ content, comment, text, ...rest }) => rest),
      [
        { depth: 0, kind: 'built', file: 'a.min.js', mapFile: 'a.min.js.map', name: 'a.min.js.map' },
        { depth: 1, kind: 'built', file: 'a.js', mapFile: 'maps/a.js.map', name: 'maps/a.js.map' },
        // Found beside its map, through its root.
        { depth: 2, kind: 'source', source: 'src/a.ts', file: 'src/a.ts', filled: false },
      ],
    );
    assert.deepEqual(met.slice(0, 2).map((entry) => entry.text), [files['a.min.js.map'], files['maps/a.js.map']]);
    assert.equal(met[0].content, files['a.min.js']);
    assert.equal(met[0].comment.url, 'a.min.js.map');
    assert.deepEqual(composed.sources, [at('src/a.ts')]);
    assert.equal(composed.mappings, 'AAAA');
  });

  test('a file two maps lead to is followed under each, and is no loop', () => {
    const { files: met, map: composed } = followTree('top.js');
    assert.deepEqual(
      met.map(relative).map(({ depth, kind, file }) => [depth, kind, file]),
      [
        [0, 'built', 'top.js'],
        [1, 'built', 'x.js'],
        [2, 'built', 'shared.js'],
        [3, 'source', 's.ts'],
        [3, 'source', 't.ts'],
        [1, 'built', 'y.js'],
        [2, 'built', 'shared.js'],
        [3, 'source', 's.ts'],
        [3, 'source', 't.ts'],
      ],
    );
    assert.equal(met[2].mapFile, null);
    // top.js line 0 -> x.js -> shared.js line 0 -> s.ts; line 1 -> y.js ->
    // shared.js line 1 -> t.ts.
    assert.deepEqual(
      { sources: composed.sources, mappings: composed.mappings, sourcesContent: composed.sourcesContent },
      { sources: [at('s.ts'), at('t.ts')], mappings: 'AAAA;ACAA', sourcesContent: [null, 'T'] },
    );
  });

  test('fillContent gives a source its file\'s text only where its map has none', () => {
    const { files: met, map: composed } = followTree('top.js', { fillContent: true });
    assert.deepEqual(composed.sourcesContent, [files['s.ts'], 'T']);
    assert.deepEqual(
      met.filter((entry) => entry.kind === 'source').map((entry) => [path.relative(work, entry.file), entry.filled]),
      [['s.ts', true], ['t.ts', false], ['s.ts', true], ['t.ts', false]],
    );
    assert.equal('sourcesContent' in followTree('top.js', { excludeContent: true }).map, false);
  });

  // The file named by a path outside, and by a link inside to it.
  test('fillContent reads no file outside the working directory', () => {
    const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-outside-'));
    try {
      fs.writeFileSync(path.join(outside, 'secret.ts'), 'secret\n');
      fs.symlinkSync(path.join(outside, 'secret.ts'), 'link.ts');
      fs.writeFileSync('o.js', 'a;\nb;\nc;\n//# sourceMappingURL=o.js.map\n');
      const sources = [path.join(outside, 'secret.ts'), 'link.ts', 's.ts'];
      fs.writeFileSync('o.js.map', map({ sources, mappings: 'AAAA;ACAA;ACAA' }));
      const { files: met, map: composed } = followTree('o.js', { fillContent: true });
      assert.deepEqual(composed.sourcesContent, [null, null, files['s.ts']]);
      assert.deepEqual(
        met.slice(1).map((entry) => [entry.filled, entry.outside === true]),
        [[false, true], [false, true], [true, false]],
      );
    } finally {
      fs.rmSync(outside, { recursive: true, force: true });
    }
  });

  const loops = [
    {
      name: 'a map that names its own file',
      files: { 'loop.js': '//# sourceMappingURL=loop.js.map\n', 'loop.js.map': map({ sources: ['loop.js'], mappings: 'AAAA' }) },
      start: 'loop.js',
      message: 'loop in the chain: loop.js is met twice (loop.js, loop.js)',
    },
    {
      // The second branch of a tree leads back to its start.
      name: 'a branch that leads back to the start',
      files: {
        'l.js': 'x;\ny;\n//# sourceMappingURL=l.js.map',
        'l.js.map': map({ sources: ['x.js', 'ly.js'], mappings: 'AAAA;ACAA' }),
        'ly.js': 'y\n//# sourceMappingURL=ly.js.map\n',
        'ly.js.map': map({ sources: ['l.js'], mappings: 'AAAA' }),
      },
      start: 'l.js',
      message: 'loop in the chain: l.js is met twice (l.js, ly.js, l.js)',
    },
  ];
  for (const loop of loops) {
    test(`a loop is refused, naming the files from the start: ${loop.name}`, () => {
      for (const [name, text] of Object.entries(loop.files)) fs.writeFileSync(name, text);
      assert.throws(() => followTree(loop.start), { message: loop.message, status: 1 });
    });
  }

  // Each map of level i names the file of level i + 1 twice: the walk meets
  // the last level 2^40 times unless it stops at what it hands over in all.
  // It runs in a process of its own, which must end well within the bound.
  test('a tree whose maps share their subtrees is bounded by all it hands over', () => {
    const levels = 40;
    for (let i = 0; i <= levels; i += 1) {
      const next = i < levels ? [`level${i + 1}.js`, `level${i + 1}.js`] : ['end.ts', 'end.ts'];
      fs.writeFileSync(`level${i}.js`, `a;\nb;\n//# sourceMappingURL=level${i}.js.map\n`);
      fs.writeFileSync(`level${i}.js.map`, map({ sources: next, mappings: 'AAAA;ACAA' }));
    }
    const limit = 1000 * fs.readFileSync('level0.js.map', 'utf8').length;
    const script = `
      const { followTree } = require(${JSON.stringify(require.resolve('../../lib/cli/tree.js'))});
      try { followTree('level0.js', { limit: ${limit} }); console.log('composed'); }
      catch (error) { console.log(JSON.stringify({ message: error.message, status: error.status })); }`;
    const run = spawnSync(process.execPath, ['-e', script], { cwd: work, encoding: 'utf8', timeout: 120000 });
    if (run.error && run.error.code === 'ETIMEDOUT') assert.fail('the walk did not end');
    assert.equal(run.status, 0, run.stderr);
    const { message, status } = JSON.parse(run.stdout);
    assert.match(message, /^the maps of level0\.js come to more than \d+ characters, a map counted each time a source leads to it$/);
    assert.equal(status, 1);
  });
});

describe('resolve with another walk', () => {
  // A walk of one map whose sources are given here, not read from comments.
  const given = [];
  const walk = (start, options) => {
    given.push(options);
    const file = path.resolve(start);
    const text = map({ sources: [at('src/a.ts')], mappings: 'AAAA;AACA' });
    return {
      files: [
        { depth: 0, kind: 'built', file, mapFile: null, name: 'first', text },
        { depth: 1, kind: 'source', source: at('src/a.ts'), file: at('src/a.ts'), filled: false },
      ],
      map: remapping(text, () => null),
    };
  };

  test('writes the map the walk gives, its sources relative to the output, and leaves the file alone', () => {
    fs.mkdirSync('out', { recursive: true });
    given.length = 0;
    resolve(['a.min.js', '-o', 'out/walked.map', '--quiet', '--fill-content'], { walk });
    assert.deepEqual(given, [{ fillContent: true, excludeContent: false }]);
    assert.equal(
      fs.readFileSync('out/walked.map', 'utf8'),
      JSON.stringify({ ...JSON.parse(walk('a.min.js').map.toString()), sources: ['../src/a.ts'] }),
    );
    assert.equal(fs.readFileSync('a.min.js', 'utf8'), files['a.min.js']);
  });

  test('refuses to write over a file the walk names', () => {
    assert.throws(() => resolve(['a.min.js', '-o', 'src/a.ts', '--quiet'], { walk }), {
      message: "-o names src/a.ts, a source of the chain (see 'morlin-sourcemap resolve --help')",
      status: 2,
    });
    assert.equal(fs.readFileSync('src/a.ts', 'utf8'), files['src/a.ts']);
  });
});
