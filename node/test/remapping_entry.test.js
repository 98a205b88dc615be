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

// A content is copied as written where that is how JSON.stringify writes it,
// else decoded and written again: each body here as text, in a small map (its
// fields read from the text) and in one large enough for fields read natively.
test('contents written with any escapes come out as JSON.stringify writes them', () => {
  const bodies = [
    String.raw`plain`,
    String.raw`line\nbreak\t\"q\"\\ \u0001\u001f`,
    String.raw`slash \/ and \u0041 and \u00e9 and \u00E9`,
    String.raw`upper \u001F, short \u000a and \u0008`,
    String.raw`pair \ud83d\ude00, lone \ud800 and \uDC00`,
    'raw é😀 \u2028',
    'raw lone \ud800 surrogate',
  ];
  const pad = 'x'.repeat(200 * 1024);
  for (const body of bodies) {
    for (const large of [false, true]) {
      const contents = `["${body}"${large ? `,"${pad}"` : ''}]`;
      const input = `{"version":3,"sources":["a.js","b.js"],"names":[],"mappings":"AAAA,CCAA","sourcesContent":${contents}}`;
      compare(input, () => () => null, undefined, `${body}${large ? ' (large)' : ''}`);
      compare([MAP(['x.js'], 'AAAA'), input], () => () => null, undefined, `${body} under a chain`);
    }
  }
});

// Contents of many originals, large in all, are checked side by side: each
// body above once more as one source among many of one map, and of maps the
// loader gives.
test('contents of many large originals come out as JSON.stringify writes them', () => {
  const bodies = [
    String.raw`plain`,
    String.raw`line\nbreak\t\"q\"\\ \u0001\u001f`,
    String.raw`slash \/ and \u0041 and \u00e9 and \u00E9`,
    String.raw`upper \u001F, short \u000a and \u0008`,
    String.raw`pair \ud83d\ude00, lone \ud800 and \uDC00`,
    'raw é😀 \u2028',
    'raw lone \ud800 surrogate',
  ];
  const pad = (i) => `${i}`.repeat(60 * 1024);
  const contents = [];
  for (let i = 0; i < bodies.length; i++) contents.push(bodies[i], `${pad(i)}${bodies[i]}`);
  const sources = contents.map((_, i) => `s${i}.js`);
  const map = (names, mappings) =>
    `{"version":3,"sources":${JSON.stringify(names)},"names":[],"mappings":"${mappings}","sourcesContent":[${contents.map((c) => `"${c}"`).join(',')}]}`;
  // Line i of the root leads to column i of source i; a module's column i
  // leads to its source i.
  const root = sources.map((_, i) => (i === 0 ? 'AAAA' : 'ACAC')).join(';');
  const module = sources.map((_, i) => (i === 0 ? 'AAAA' : 'CCAA')).join(',');
  compare(map(sources, root), () => () => null, undefined, 'one map');
  const modules = Object.fromEntries(sources.map((s) => [s, map(sources.map((n) => `${s}/${n}`), module)]));
  compare(map(sources, root), () => (file) => modules[file] ?? null, undefined, 'a tree');
});

// A large result that is not ASCII is converted in pieces side by side,
// wherever their ends fall among characters of any width.
test('large results of characters of every width come out as remapping writes them', () => {
  const contents = [
    '\u{1F600}'.repeat(300000),
    '\u65e5'.repeat(400000),
    `${'a'.repeat(300001)}${'\u00e9\u0141x'.repeat(120000)}`,
    `${'\ud800a\u{1F600}'.repeat(150000)}\udc00`,
  ];
  for (const content of contents) {
    const map = MAP(['a.js', 'b.js'], 'AAAA,CCAA', { sourcesContent: [content, `${content}b`] });
    compare(map, () => () => null, undefined, content.slice(0, 4));
    compare(JSON.stringify(map), () => () => null, undefined, content.slice(0, 4));
  }
});

// Each map's mappings are read against the sources its place in the tree
// gives it (a transformation map leads to the next map, whatever its own
// sources say), and the first map at fault in the tree's order is named,
// however many maps the walk read.
test('mappings are read for the place of their map in the tree', () => {
  const { ours } = require('./remapping_oracle');
  const MAP = (mappings, extra = {}) => JSON.stringify({ version: 3, sources: ['a.js'], names: [], mappings, ...extra });
  // Mappings of small maps and of maps large enough to be read on the pool
  // while the walk goes on.
  for (const lines of [0, 6000]) {
    const long = (mappings) => mappings + ';AACA'.repeat(lines);
    const modules = {
      'a.js': MAP(long('AAAA;ACAA'), { sources: ['b.js', 'c.js'] }),
      'b.js': MAP(long('AAAA,CAAC'), { sources: ['b.ts'] }),
      'c.js': MAP(long('AAAA;AAAC'), { sources: ['c.ts'] }),
    };
    const loader = () => (file) => modules[file] ?? null;
    const cases = [
      ['a transformation map without sources', [MAP('AAAA;AACA', { sources: [] }), MAP(long('AAAA;AACA'))]],
      ['a transformation map with its source', [MAP('AAAA;AACA'), MAP(long('AAAA;AACA'))]],
      ['a tree alone', MAP(long('AAAA;AACA'))],
    ];
    for (const [what, input] of cases) compare(input, loader, undefined, `${what}, ${lines} more lines`);
    const faults = [
      ['a fault in two of the maps the loader gave', { 'b.js': MAP(long('AA!A'), { sources: ['b.ts'] }), 'c.js': MAP(long('AAAAC'), { sources: ['c.ts'] }) }, /^remapping: the map the loader gave for "b\.js" has bad mappings: a character that is no Base64 digit/],
      ['a fault in the last map the loader gave', { 'c.js': MAP(long('ACAA'), { sources: ['c.ts'] }) }, /^remapping: the map the loader gave for "c\.js" has bad mappings: a source index past/],
    ];
    for (const [what, broken, message] of faults) {
      const calls = [];
      const given = (file) => {
        calls.push(file);
        return broken[file] ?? modules[file] ?? null;
      };
      assert.throws(() => ours(MAP(long('AAAA;AACA')), given), { message }, `${what}, ${lines} more lines`);
      assert.deepEqual(calls, ['a.js', 'b.js', 'b.ts', 'c.js', 'c.ts'], `${what}: loader calls`);
    }
  }
});

// What a text read on the walk tells of its map (its sources, sourceRoot,
// file and ignored sources), in each form it can take; the loader hands over
// the module maps, so that every one is read while the walk runs.
test("a text's sources, sourceRoot, file and ignored sources, read on the walk", () => {
  const many = Array.from({ length: 70 }, (_, i) => `m${i}.ts`);
  const shapes = [
    ['no sources', { sources: [] }],
    ['a null source', { sources: [null, 'b.ts'] }],
    ['an empty source', { sources: ['', 'b.ts'] }],
    ['a sourceRoot', { sourceRoot: 'src/', sources: ['b.ts', 'c.ts'] }],
    ['a file', { file: 'mod.js', sources: ['b.ts'] }],
    ['a file with U+0000', { file: 'mod\0.js', sources: ['b.ts'] }],
    ['an ignoreList', { sources: ['b.ts', 'c.ts', 'd.ts', 'e.ts'], ignoreList: [3, 1] }],
    ['an x_google_ignoreList', { sources: ['b.ts', 'c.ts'], x_google_ignoreList: [1] }],
    ['an empty ignoreList', { sources: ['b.ts'], ignoreList: [] }],
    ['many sources, some ignored', { sources: many, ignoreList: many.slice(20).map((_, i) => i + 7) }],
    ['many sources, 60 ignored', { sources: many, ignoreList: many.slice(10).map((_, i) => i) }],
    ['many sources, 61 ignored', { sources: many, ignoreList: many.slice(9).map((_, i) => i + 9) }],
    ['many sources, all ignored', { sources: many, ignoreList: many.map((_, i) => i) }],
    ['a source with U+0000', { sources: ['b\0.ts', 'c.ts'] }],
    ['a sourceRoot with U+0000', { sourceRoot: 'r\0', sources: ['b.ts'] }],
    ['sources that are not ASCII', { sources: ['é.ts', '😀.ts', '\ud800.ts'] }],
    ['contents', { sources: ['b.ts', 'c.ts'], sourcesContent: ['b', null] }],
  ];
  // Column i of a module leads to its source i; column i of the root's line
  // k to column i of its source k.
  const line = (count, first, next) => Array.from({ length: count }, (_, i) => (i === 0 ? first : next)).join(',');
  for (const [what, fields] of shapes) {
    const count = fields.sources.length;
    const module = JSON.stringify({ version: 3, names: [], mappings: count === 0 ? 'A' : line(count, 'AAAA', 'CCAA'), ...fields });
    const mappings = `${line(count || 1, 'AAAA', 'CAAC')};${line(count || 1, 'ACAA', 'CAAC')}`;
    const root = JSON.stringify({ version: 3, names: [], mappings, ...fields, sources: ['a.js', 'dir/b.js'] });
    const modules = { 'a.js': module, 'dir/b.js': module };
    compare(root, () => (file) => modules[file] ?? null, undefined, what);
    const top = JSON.stringify({ version: 3, names: [], mappings: 'AAAA;AACA', file: fields.file, sources: ['x.js'] });
    compare([top, root], () => (file) => modules[file] ?? null, undefined, `${what}, under a transformation map`);
  }
});

// toString() is JSON.stringify(this) for remapping, so it follows every change
// a caller makes to the result, small or large.
test('toString() follows changes made to the result', () => {
  const { ours, theirs } = require('./remapping_oracle');
  const small = MAP(['a.js'], 'AAAA,CAAC', { sourcesContent: ['x'], file: 'out.js' });
  const large = MAP(['a.js'], 'AAAA,CAAC', { sourcesContent: ['x'.repeat(200 * 1024)] });
  const changes = [
    ['a field set', (m) => (m.sources = ['other.js'])],
    ['an array changed in place', (m) => m.sources.push('pushed.js')],
    ['file cleared', (m) => (m.file = undefined)],
    ['version changed', (m) => (m.version = 4)],
    ['a field added', (m) => (m.extra = 1)],
    ['a field deleted', (m) => delete m.sourcesContent],
    ['sourceRoot set', (m) => (m.sourceRoot = 'root/')],
    ['mappings replaced', (m) => (m.mappings = 'AAAA')],
  ];
  for (const input of [small, large]) {
    for (const [what, change] of changes) {
      const a = ours(input, () => null);
      const b = theirs(input, () => null);
      change(a);
      change(b);
      assert.equal(a.toString(), b.toString(), what);
      assert.equal(a.toString(), JSON.stringify(a), what);
    }
  }
});

// A merge of maps given as objects hands its tables over in one array that the
// entry keeps from call to call: a loader that merges maps of its own, and
// results whose tables outgrow that array, must not change what comes out.
test('maps given as objects: tables of any size, and a loader that merges maps itself', () => {
  const { ours, theirs } = require('./remapping_oracle');
  const many = (n, prefix) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);
  // Segment i of line 0 leads to source i and name i.
  const wide = (n, prefix = 'src/s') => MAP(many(n, prefix), Array.from({ length: n }, (_, i) => (i ? 'CCAAC' : 'AAAAA')).join(','), {
    names: many(n, `${prefix}-name`),
    sourcesContent: many(n, `${prefix} content `),
    ignoreList: [0, n - 1],
  });
  const chain = (n) => [MAP(['bundle.js'], Array.from({ length: n }, (_, i) => (i ? 'CAAC' : 'AAAA')).join(','), { file: 'min.js' }), wide(n)];
  // The loader merges object maps with other tables before it answers.
  const nestedInput = wide(3, 'other/t');
  const nested = [];
  const merging = () => () => {
    nested.push(JSON.stringify(ours(nestedInput, () => null)));
    return null;
  };
  const cases = [
    ['a loader that merges maps of its own', chain(5), merging],
    ['tables larger than the kept array', wide(1500), () => () => null],
    ['the larger array kept, then a small merge', chain(2), () => () => null],
    ['a loader that merges, over large tables', wide(1500), merging],
  ];
  for (const [what, input, loader] of cases) {
    for (const options of [undefined, true, { decodedMappings: true }]) {
      const { actual } = compare(input, loader, options, what);
      assert.ok(actual.sources.length > 1, what);
    }
  }
  const expected = JSON.stringify(theirs(nestedInput, () => null));
  assert.ok(nested.length > 0);
  for (const text of nested) assert.equal(text, expected);
});

// The types, as a CommonJS and an ES module consumer see them, under remapping's names.
test('the types compile for both module systems', () => {
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-remapping-types-'));
  try {
    fs.mkdirSync(path.join(dir, 'node_modules'));
    fs.symlinkSync(root, path.join(dir, 'node_modules', 'morlin-sourcemap'), 'dir');
    const names = 'SourceMapInput, SourceMapLoader, LoaderContext, Options, SourceMapSegment, EncodedSourceMap, RawSourceMap, DecodedSourceMap, SourceMap';
    const body = `
      const loader: SourceMapLoader = (file: string, ctx: LoaderContext) => { ctx.source = file; ctx.ignore = ctx.depth > 1; return null; };
      const options: Options = { excludeContent: true, decodedMappings: false };
      const map: SourceMap = remapping(['{}'] as SourceMapInput[], loader, options);
      const text: string = map.toString() + remapping.default('{}', loader, true).version;
      const segment: SourceMapSegment = [0, 0, 0, 0, 0];
      const maps: (EncodedSourceMap | RawSourceMap | DecodedSourceMap)[] = [];
      export { text, segment, maps };`;
    fs.writeFileSync(path.join(dir, 'a.cts'), `import remapping = require('morlin-sourcemap/remapping');\nimport type { ${names} } from 'morlin-sourcemap/remapping';\n${body}`);
    fs.writeFileSync(path.join(dir, 'b.mts'), `import remapping from 'morlin-sourcemap/remapping';\nimport type { ${names} } from 'morlin-sourcemap/remapping';\n${body}`);
    fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
      compilerOptions: { module: 'nodenext', moduleResolution: 'nodenext', strict: true, noEmit: true },
      files: ['a.cts', 'b.mts'],
    }));
    const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
    const result = require('node:child_process').spawnSync(process.execPath, [tsc, '-p', dir], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stdout + result.stderr);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
