'use strict';
// The walk of `resolve` (lib/cli/chain.js) on a chain written by hand, and
// `resolve` with another walk in its place (lib/cli/resolve.js).
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { followChain, sourcesOnDisk } = require('../../lib/cli/chain.js');
const { resolve } = require('../../lib/cli/resolve.js');
const { SourceMap } = require('../../index.js');

// a.min.js -> a.min.js.map -> a.js (its comment) -> maps/a.js.map, whose
// root finds src/a.ts.
const files = {
  'a.min.js': 'a();\n//# sourceMappingURL=a.min.js.map\n',
  'a.min.js.map': '{"version":3,"sources":["a.js"],"names":[],"mappings":"AAAA"}',
  'a.js': 'a ();\n/*# sourceMappingURL=maps/a.js.map */\n',
  'maps/a.js.map': '{"version":3,"sourceRoot":"../src","sources":["a.ts"],"names":[],"mappings":"AAAA"}',
  'src/a.ts': 'a ( );\n',
};

let work;
let cwd;
before(() => {
  work = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-chain-')));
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

describe('followChain', () => {
  test('gives each step its file, comment and map, and the source where the chain ends', () => {
    const { steps, end } = followChain('a.min.js');
    assert.deepEqual(
      steps.map((step) => [path.relative(work, step.file), path.relative(work, step.mapFile), step.name, step.comment.url]),
      [
        ['a.min.js', 'a.min.js.map', 'a.min.js.map', 'a.min.js.map'],
        ['a.js', 'maps/a.js.map', 'maps/a.js.map', 'maps/a.js.map'],
      ],
    );
    assert.deepEqual(steps.map((step) => step.text), [files['a.min.js.map'], files['maps/a.js.map']]);
    assert.deepEqual(steps[1].map, JSON.parse(files['maps/a.js.map']));
    assert.equal(end, path.join(work, 'src/a.ts'));
    // Sources found as the walk finds them: beside the map, through its root.
    assert.deepEqual(steps.map(sourcesOnDisk), [[path.join(work, 'a.js')], [path.join(work, 'src/a.ts')]]);
  });

  test('a loop is refused, naming the files in the order met', () => {
    fs.writeFileSync('loop.js', '//# sourceMappingURL=loop.js.map\n');
    fs.writeFileSync('loop.js.map', '{"version":3,"sources":["loop.js"],"names":[],"mappings":"AAAA"}');
    assert.throws(() => followChain('loop.js'), {
      message: 'loop in the chain: loop.js is met twice (loop.js, loop.js)',
      status: 1,
    });
  });
});

describe('resolve with another walk', () => {
  // A walk of two steps whose maps are given here, not read from comments:
  // what a walk of a tree hands to resolve.
  const walk = (start) => {
    const file = path.resolve(start);
    const step = (map, name) => ({ file, mapFile: null, name, text: JSON.stringify(map), map });
    return {
      steps: [
        step({ version: 3, sources: ['b.js'], names: [], mappings: 'AACA' }, 'first'),
        step({ version: 3, sources: ['src/a.ts'], names: [], mappings: 'AAAA;AACA' }, 'second'),
      ],
      end: path.join(work, 'src/a.ts'),
    };
  };

  test('merges the maps the walk gives and leaves the file alone', () => {
    resolve(['a.min.js', '-o', 'walked.map', '--quiet'], { walk });
    const [first, second] = walk('a.min.js').steps;
    assert.equal(fs.readFileSync('walked.map', 'utf8'), SourceMap.mergeMaps([first.text, second.text]).toString());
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
