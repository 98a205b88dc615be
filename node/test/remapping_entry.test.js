'use strict';
// The package entry morlin-sourcemap/remapping, from both module systems, and
// the loader's context as remapping hands it over and reads it back.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { compare } = require('./remapping_oracle');

const root = path.join(__dirname, '..', '..');

test('require gives the function, with .default the same; import gives it as the default export', () => {
  const script = `
    const required = require('morlin-sourcemap/remapping');
    import('morlin-sourcemap/remapping').then((imported) => {
      console.log(JSON.stringify([typeof required, required.default === required, imported.default === required,
        Object.keys(imported).sort(), required.name]));
    });`;
  const out = execFileSync(process.execPath, ['-e', script], { cwd: root, encoding: 'utf8' });
  assert.deepEqual(JSON.parse(out), ['function', true, true, ['default'], 'remapping']);
});

const MAP = (sources, mappings, extra = {}) => ({ version: 3, sources, names: [], mappings, ...extra });

// Each case: an input and a loader; compare() checks the calls and the result.
test('the loader context: what it holds and what changing it does', () => {
  const child = MAP(['inner.ts'], 'AAAA', { sourcesContent: ['inner'] });
  const cases = [
    ['importer and depth of nested maps', MAP(['a.js'], 'AAAA'), (f) => (f === 'a.js' ? child : null)],
    ['content replaced', MAP(['a.js'], 'AAAA', { sourcesContent: ['old'] }), (f, ctx) => void (ctx.content = 'new')],
    ['content set to null', MAP(['a.js'], 'AAAA', { sourcesContent: ['old'] }), (f, ctx) => void (ctx.content = null)],
    ['ignored by the loader', MAP(['a.js', 'b.js'], 'AAAA,CCAA', { ignoreList: [1] }), (f, ctx) => void (ctx.ignore = f === 'a.js')],
    ['source renamed, then a map read at the new place', MAP(['a.js'], 'AAAA'), (f, ctx) => {
      if (f !== 'a.js') return null;
      ctx.source = 'dir/moved.js';
      return MAP(['../src/x.ts'], 'AAAA');
    }],
    ['source renamed to nothing', MAP(['a.js'], 'AAAA'), (f, ctx) => void (ctx.source = '')],
    ['a sourceRoot and a URL', MAP(['a.js', '../b.js'], 'AAAA,CCAA', { sourceRoot: 'http://host/root' }), () => null],
    ['the same source twice with two contents', MAP(['a.js', './a.js'], 'AAAA,CCAA', { sourcesContent: ['one', 'two'] }), () => null],
  ];
  for (const [what, input, loader] of cases) compare(input, () => loader, undefined, what);
});
