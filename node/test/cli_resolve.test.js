'use strict';
// `morlin-sourcemap resolve` on real chains: a TypeScript file bundled by
// esbuild with a linked map, then minified by terser with its map and a
// sourceMappingURL comment. Each test works on its own copy of the files, as
// the command rewrites maps and comments in place. What it writes is compared
// with what @jridgewell/remapping gives for the same files (resolve_oracle.js).
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const esbuild = require('esbuild');
const { minify } = require('terser');
const ts = require('typescript');
const { SourceMapConsumer } = require('source-map');
const { MAX_STRING_LENGTH } = require('node:buffer').constants;
const { expectedMap } = require('./resolve_oracle.js');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'morlin-sourcemap.js');

// The marker is a string literal that survives minification; its place in
// the source is what the merged map must lead back to.
const APP_TS = `interface Greeting { text: string }
export function greet(name: string): Greeting {
  const text = 'hello-marker ' + name;
  return { text };
}
console.log(greet('world').text);
`;
const MARKER = { line: 3, column: APP_TS.split('\n')[2].indexOf("'hello-marker") };

let scratch;
let templates;

// A package of TypeScript modules: tsc compiles each into build/ with its own
// map (util.ts with an inline map that holds its source), esbuild bundles
// them into dist/bundle.js, terser minifies that into dist/bundle.min.js.
const MODULES = {
  'main.ts': `import { area, type Shape } from './shapes';
import { label } from './format';
import { clamp } from './util';
const shapes: Shape[] = [{ kind: 'square', side: 2 }, { kind: 'circle', radius: 1 }];
for (const shape of shapes) console.log(label(shape.kind, clamp(area(shape), 0, 100)));
`,
  'shapes.ts': `export type Shape = { kind: 'square'; side: number } | { kind: 'circle'; radius: number };
export function area(shape: Shape): number {
  switch (shape.kind) {
    case 'square':
      return shape.side * shape.side;
    case 'circle':
      return Math.PI * shape.radius ** 2;
  }
}
`,
  'format.ts': `export function label(kind: string, value: number): string {
  const unit: string = 'units';
  return 'shape-marker ' + kind + ': ' + value.toFixed(2) + ' ' + unit;
}
`,
  'util.ts': `export const clamp = (value: number, low: number, high: number): number => {
  if (value < low) console.warn('clamp-marker', value);
  return Math.min(high, Math.max(low, value));
};
`,
};
// Where each marker, a string literal that survives minification, starts in
// its module (line from 1, column from 0).
const TREE_MARKERS = [
  { text: 'shape-marker ', source: 'src/format.ts' },
  { text: 'clamp-marker', source: 'src/util.ts' },
].map((marker) => {
  const lines = MODULES[path.basename(marker.source)].split('\n');
  const line = lines.findIndex((text) => text.includes(marker.text));
  return { ...marker, line: line + 1, column: lines[line].indexOf(marker.text) - 1 };
});

async function makeTree(dir) {
  const src = path.join(dir, 'src');
  fs.mkdirSync(src, { recursive: true });
  for (const [name, text] of Object.entries(MODULES)) fs.writeFileSync(path.join(src, name), text);
  const compile = (names, options) => {
    const program = ts.createProgram(
      names.map((name) => path.join(src, name)),
      { target: ts.ScriptTarget.ES2020, module: ts.ModuleKind.ESNext, strict: true, rootDir: src, outDir: path.join(dir, 'build'), ...options },
    );
    const { emitSkipped, diagnostics } = program.emit();
    assert.ok(!emitSkipped && diagnostics.length === 0, ts.formatDiagnostics(diagnostics, ts.createCompilerHost({})));
  };
  compile(['main.ts', 'shapes.ts', 'format.ts'], { sourceMap: true });
  compile(['util.ts'], { inlineSourceMap: true, inlineSources: true });
  // esbuild would follow each module's map itself: it reads them without
  // their comments, which stay in the files on disk.
  const withoutComments = {
    name: 'without-comments',
    setup(build) {
      build.onLoad({ filter: /\.js$/ }, (args) => ({
        contents: fs.readFileSync(args.path, 'utf8').replace(/^\/\/# sourceMappingURL=.*$/m, ''),
        loader: 'js',
      }));
    },
  };
  await esbuild.build({
    absWorkingDir: dir,
    entryPoints: ['build/main.js'],
    bundle: true,
    format: 'esm',
    sourcemap: 'linked',
    outfile: 'dist/bundle.js',
    plugins: [withoutComments],
    logLevel: 'silent',
  });
  const minified = await minify(
    { 'bundle.js': fs.readFileSync(path.join(dir, 'dist/bundle.js'), 'utf8') },
    { module: true, sourceMap: { url: 'bundle.min.js.map' } },
  );
  fs.writeFileSync(path.join(dir, 'dist/bundle.min.js'), minified.code);
  fs.writeFileSync(path.join(dir, 'dist/bundle.min.js.map'), minified.map);
}

// src/app.ts -> <bundleDir>/app.js (esbuild, linked map) -> dist/app.min.js
// (terser). mapUrl: where terser's comment points ('inline' for a data URL).
async function makeChain(dir, { entry = 'src/app.ts', bundleDir = 'dist', mapUrl = 'app.min.js.map' } = {}) {
  esbuild.buildSync({
    absWorkingDir: dir,
    entryPoints: [entry],
    bundle: true,
    format: 'esm',
    sourcemap: 'linked',
    outfile: path.join(bundleDir, 'app.js'),
    logLevel: 'silent',
  });
  const bundle = path.join(dir, bundleDir, 'app.js');
  const minified = await minify(
    { 'app.js': fs.readFileSync(bundle, 'utf8') },
    { module: true, sourceMap: { url: mapUrl, includeSources: true } },
  );
  fs.mkdirSync(path.join(dir, 'dist'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'dist', 'app.min.js'), minified.code);
  if (mapUrl !== 'inline') fs.writeFileSync(path.join(dir, 'dist', 'app.min.js.map'), minified.map);
  return minified.map;
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-resolve-'));
  const template = (name) => {
    const dir = path.join(scratch, `template-${name}`);
    fs.mkdirSync(path.join(dir, 'src'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'src', 'app.ts'), APP_TS);
    return dir;
  };
  templates = { linked: template('linked'), inline: template('inline'), split: template('split'), two: template('two') };
  templates.tree = path.join(scratch, 'template-tree');
  await makeTree(templates.tree);
  await makeChain(templates.linked);
  await makeChain(templates.inline, { mapUrl: 'inline' });
  // The bundle in build/, terser's map in dist/maps/, which finds the bundle
  // through its sourceRoot.
  const terserMap = JSON.parse(await makeChain(templates.split, { bundleDir: 'build', mapUrl: 'maps/app.min.js.map' }));
  fs.mkdirSync(path.join(templates.split, 'dist', 'maps'));
  fs.writeFileSync(
    path.join(templates.split, 'dist', 'maps', 'app.min.js.map'),
    JSON.stringify({ ...terserMap, sourceRoot: '../../build' }),
  );
  fs.rmSync(path.join(templates.split, 'dist', 'app.min.js.map'));
  // A bundle of two sources, each an original.
  fs.writeFileSync(
    path.join(templates.two, 'src', 'main.ts'),
    "import { greet } from './app';\nconsole.log(greet('two').text);\n",
  );
  await makeChain(templates.two, { entry: 'src/main.ts' });
});
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

let copies = 0;
function copyOf(template) {
  copies += 1;
  const dir = path.join(scratch, `case-${copies}`);
  fs.cpSync(templates[template], dir, { recursive: true });
  return dir;
}

function cli(dir, ...args) {
  return cliWithin(undefined, dir, ...args);
}

// timeout: a bound on a run that must end, in ms.
function cliWithin(timeout, dir, ...args) {
  const result = spawnSync(process.execPath, [bin, ...args], { cwd: dir, encoding: 'utf8', timeout });
  if (result.error && result.error.code === 'ETIMEDOUT') assert.fail(`morlin-sourcemap ${args.join(' ')} did not end`);
  if (result.error) throw result.error;
  return result;
}

// Every file under dir with its content (a file too large for a text, its
// size and time), to show what a command changed.
function snapshot(dir) {
  const files = {};
  for (const entry of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    const { size, mtimeMs } = fs.statSync(file);
    files[path.relative(dir, file)] = size > 1 << 24 ? `${size} bytes at ${mtimeMs}` : fs.readFileSync(file, 'latin1');
  }
  return files;
}

function changedFiles(before, after) {
  const names = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...names].filter((name) => before[name] !== after[name]).sort();
}

const read = (dir, file) => fs.readFileSync(path.join(dir, file), 'utf8');

function lastComment(code) {
  const comments = [...code.matchAll(/(?:\/\/|\/\*)# sourceMappingURL=(\S+?)(?: \*\/)?\s*$/gm)];
  return comments.length ? comments[comments.length - 1][1] : null;
}

function decodeDataUrl(url) {
  const match = /^data:application\/json;charset=utf-8;base64,(.*)$/.exec(url);
  assert.ok(match, `a base64 data URL: ${url.slice(0, 60)}`);
  return Buffer.from(match[1], 'base64').toString('utf8');
}

// The merged map, read from mapDir, leads the marker in dist/app.min.js back
// to its place in src/app.ts; and each of its sources is a file on disk.
async function assertLeadsToSource(dir, mapText, mapDir) {
  const map = JSON.parse(mapText);
  for (const source of map.sources) {
    assert.ok(fs.existsSync(path.resolve(mapDir, source)), `source ${source} from ${path.relative(dir, mapDir)}`);
  }
  assert.ok(
    map.sources.some((source) => path.resolve(mapDir, source) === path.join(dir, 'src', 'app.ts')),
    `src/app.ts among ${map.sources}`,
  );
  const code = read(dir, 'dist/app.min.js');
  const index = code.indexOf('"hello-marker');
  assert.ok(index >= 0);
  const line = code.slice(0, index).split('\n').length;
  const column = index - code.lastIndexOf('\n', index - 1) - 1;
  const consumer = await new SourceMapConsumer(mapText);
  try {
    const original = consumer.originalPositionFor({ line, column });
    assert.equal(path.resolve(mapDir, original.source), path.join(dir, 'src', 'app.ts'));
    assert.deepEqual({ line: original.line, column: original.column }, MARKER);
  } finally {
    consumer.destroy();
  }
}

const CHAIN_OUTPUT = 'dist/app.min.js (map dist/app.min.js.map)\n  dist/app.js (map dist/app.js.map)\n    src/app.ts\n';

// What resolve must write for dist/app.min.js, read from outDir (dist/ by
// default), computed before the command changes anything.
const expected = (dir, options, outDir = 'dist') =>
  expectedMap(path.join(dir, 'dist/app.min.js'), path.join(dir, outDir), options);

describe('resolve follows the chain and merges it', () => {
  test('the merged map replaces the file\'s own map, which its comment names already', async () => {
    const dir = copyOf('linked');
    const before = snapshot(dir);
    const map = expected(dir);
    const result = cli(dir, 'resolve', 'dist/app.min.js');
    assert.equal(result.stderr, '');
    assert.equal(result.status, 0);
    assert.equal(result.stdout, CHAIN_OUTPUT);
    assert.deepEqual(changedFiles(before, snapshot(dir)), ['dist/app.min.js.map']);
    assert.equal(read(dir, 'dist/app.min.js.map'), map);
    // remapping keeps only the sources the mappings reach.
    assert.deepEqual(JSON.parse(map).sources, ['../src/app.ts']);
    await assertLeadsToSource(dir, map, path.join(dir, 'dist'));
  });

  // remapping's map always lists only the sources and names it uses,
  // applies each sourceRoot and keeps the ignoreList and the file: those
  // flags change nothing; --exclude-content leaves the contents out.
  test('merge flags: --exclude-content is remapping\'s, the others are what its map always is', async () => {
    const flags = [[], ['--prune'], ['--source-root'], ['--ignore-list'], ['--file'], ['--standard'], ['--exclude-content']];
    const plain = expected(copyOf('linked'));
    for (const given of flags) {
      const dir = copyOf('linked');
      const excludeContent = given.includes('--exclude-content');
      const map = expected(dir, { excludeContent });
      if (excludeContent) assert.notEqual(map, plain);
      const result = cli(dir, 'resolve', 'dist/app.min.js', ...given);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(read(dir, 'dist/app.min.js.map'), map, given.join(' '));
      assert.equal('sourcesContent' in JSON.parse(map), !excludeContent);
      await assertLeadsToSource(dir, map, path.join(dir, 'dist'));
    }
  });

  test('--quiet prints nothing and writes the same map', () => {
    const [loud, quiet] = [copyOf('linked'), copyOf('linked')];
    assert.equal(cli(loud, 'resolve', 'dist/app.min.js').status, 0);
    const result = cli(quiet, 'resolve', '--quiet', 'dist/app.min.js');
    assert.deepEqual([result.status, result.stdout, result.stderr], [0, '', '']);
    assert.equal(read(quiet, 'dist/app.min.js.map'), read(loud, 'dist/app.min.js.map'));
  });

  // The built file changes only with --update-comment.
  const comments = [
    { flags: [], changed: ['out/merged.map'], comment: 'app.min.js.map' },
    { flags: ['--update-comment'], changed: ['dist/app.min.js', 'out/merged.map'], comment: '../out/merged.map' },
  ];
  for (const { flags, changed, comment } of comments) {
    test(`-o writes elsewhere, with sources relative to it${flags.length ? `; ${flags} makes the comment name it` : ''}`, async () => {
      const dir = copyOf('linked');
      fs.mkdirSync(path.join(dir, 'out'));
      const before = snapshot(dir);
      const result = cli(dir, 'resolve', 'dist/app.min.js', '-o', 'out/merged.map', ...flags);
      assert.equal(result.status, 0, result.stderr);
      assert.equal(result.stdout, CHAIN_OUTPUT);
      assert.deepEqual(changedFiles(before, snapshot(dir)), changed);
      const code = read(dir, 'dist/app.min.js');
      assert.equal(code, before['dist/app.min.js'].replace('=app.min.js.map', `=${comment}`));
      assert.equal(read(dir, 'out/merged.map'), expected(dir, {}, 'out'));
      await assertLeadsToSource(dir, read(dir, 'out/merged.map'), path.join(dir, 'out'));
    });
  }

  test('-o - writes the merged map to stdout and the chain to stderr, and changes no file', async () => {
    for (const flags of [[], ['--quiet']]) {
      const dir = copyOf('linked');
      const before = snapshot(dir);
      // The map that the command writes beside the file without -o.
      const map = expected(dir);
      const result = cli(dir, 'resolve', 'dist/app.min.js', '-o', '-', ...flags);
      assert.equal(result.status, 0, result.stderr);
      assert.equal(result.stderr, flags.length ? '' : CHAIN_OUTPUT);
      assert.equal(result.stdout, `${map}\n`);
      assert.deepEqual(changedFiles(before, snapshot(dir)), []);
      await assertLeadsToSource(dir, map, path.join(dir, 'dist'));
    }
  });

  test('--inline puts the merged map into the comment and writes no map', async () => {
    const dir = copyOf('linked');
    const before = snapshot(dir);
    const map = expected(dir);
    const result = cli(dir, 'resolve', 'dist/app.min.js', '--inline');
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout, CHAIN_OUTPUT);
    assert.deepEqual(changedFiles(before, snapshot(dir)), ['dist/app.min.js']);
    const code = read(dir, 'dist/app.min.js');
    const url = lastComment(code);
    assert.equal(url, `data:application/json;charset=utf-8;base64,${Buffer.from(map).toString('base64')}`);
    // Only the URL changed.
    assert.equal(code.replace(url, 'app.min.js.map'), before['dist/app.min.js']);
    await assertLeadsToSource(dir, decodeDataUrl(url), path.join(dir, 'dist'));
  });

  // terser's inline map, and the same map percent-encoded instead.
  const inlineMaps = [
    { name: 'base64', rewrite: (url) => url },
    {
      name: 'percent-encoded',
      rewrite: (url) => `data:application/json,${encodeURIComponent(decodeDataUrl(url))}`,
    },
  ];
  for (const { name, rewrite } of inlineMaps) {
    test(`a ${name} inline map is followed; with --update-comment the comment then names the map written`, async () => {
      for (const update of [false, true]) {
        const dir = copyOf('inline');
        const file = path.join(dir, 'dist', 'app.min.js');
        const original = fs.readFileSync(file, 'utf8');
        const url = lastComment(original);
        fs.writeFileSync(file, original.replace(url, rewrite(url)));
        const map = expected(dir);
        const result = cli(dir, 'resolve', 'dist/app.min.js', ...(update ? ['--update-comment'] : []));
        assert.equal(result.status, 0, result.stderr);
        assert.equal(result.stdout, 'dist/app.min.js (inline map)\n  dist/app.js (map dist/app.js.map)\n    src/app.ts\n');
        assert.equal(read(dir, 'dist/app.min.js'), original.replace(url, update ? 'app.min.js.map' : rewrite(url)));
        assert.equal(read(dir, 'dist/app.min.js.map'), map);
        await assertLeadsToSource(dir, map, path.join(dir, 'dist'));
      }
    });
  }

  test('maps in other directories, found through a sourceRoot, give sources relative to the result', async () => {
    for (const update of [false, true]) {
      const dir = copyOf('split');
      const before = snapshot(dir);
      const map = expected(dir);
      const result = cli(dir, 'resolve', 'dist/app.min.js', ...(update ? ['--update-comment'] : []));
      assert.equal(result.status, 0, result.stderr);
      assert.equal(
        result.stdout,
        'dist/app.min.js (map dist/maps/app.min.js.map)\n  build/app.js (map build/app.js.map)\n    src/app.ts\n',
      );
      assert.deepEqual(
        changedFiles(before, snapshot(dir)),
        update ? ['dist/app.min.js', 'dist/app.min.js.map'] : ['dist/app.min.js.map'],
      );
      assert.equal(lastComment(read(dir, 'dist/app.min.js')), update ? 'app.min.js.map' : 'maps/app.min.js.map');
      const merged = read(dir, 'dist/app.min.js.map');
      assert.equal(merged, map);
      assert.deepEqual(JSON.parse(merged).sources, ['../src/app.ts']);
      await assertLeadsToSource(dir, merged, path.join(dir, 'dist'));
    }
  });

  // Changes to the linked chain, and what resolve follows then.
  const variants = [
    {
      name: 'a URL-encoded path in a block comment',
      prepare(dir) {
        fs.renameSync(path.join(dir, 'dist/app.min.js.map'), path.join(dir, 'dist/app min.js.map'));
        const file = path.join(dir, 'dist/app.min.js');
        const code = fs.readFileSync(file, 'utf8').replace(/\/\/# sourceMappingURL=.*/, '/*# sourceMappingURL=app%20min.js.map */');
        fs.writeFileSync(file, code);
      },
      stdout: 'dist/app.min.js (map dist/app min.js.map)\n  dist/app.js (map dist/app.js.map)\n    src/app.ts\n',
      comment: '/*# sourceMappingURL=app.min.js.map */',
    },
    {
      name: 'a path written in UTF-8, not encoded',
      prepare(dir) {
        fs.renameSync(path.join(dir, 'dist/app.min.js.map'), path.join(dir, 'dist/app-ü.js.map'));
        const file = path.join(dir, 'dist/app.min.js');
        fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace('=app.min.js.map', '=app-ü.js.map'));
      },
      stdout: 'dist/app.min.js (map dist/app-ü.js.map)\n  dist/app.js (map dist/app.js.map)\n    src/app.ts\n',
    },
    {
      name: 'an original source that is not on disk ends the chain',
      prepare: (dir) => fs.rmSync(path.join(dir, 'src/app.ts')),
      stdout: 'dist/app.min.js (map dist/app.min.js.map)\n  dist/app.js (map dist/app.js.map)\n    src/app.ts (not a file on disk)\n',
    },
    {
      name: 'a source that is a URL is an original source, named as its map names it',
      prepare(dir) {
        const file = path.join(dir, 'dist/app.js.map');
        const map = JSON.parse(fs.readFileSync(file, 'utf8'));
        fs.writeFileSync(file, JSON.stringify({ ...map, sources: ['webpack://app/src/app.ts'] }));
      },
      stdout: 'dist/app.min.js (map dist/app.min.js.map)\n  dist/app.js (map dist/app.js.map)\n    webpack://app/src/app.ts\n',
    },
    {
      name: 'a source whose comment is not at its end is an original source',
      prepare: (dir) => fs.appendFileSync(path.join(dir, 'dist/app.js'), 'console.log(2);\n'),
      stdout: 'dist/app.min.js (map dist/app.min.js.map)\n  dist/app.js\n',
    },
  ];
  // comment: how the file ends with --update-comment; without it the file
  // is left as it is.
  for (const { name, prepare, stdout, comment = '//# sourceMappingURL=app.min.js.map' } of variants) {
    test(name, () => {
      for (const update of [false, true]) {
        const dir = copyOf('linked');
        prepare(dir);
        const map = expected(dir);
        const code = read(dir, 'dist/app.min.js');
        const result = cli(dir, 'resolve', 'dist/app.min.js', ...(update ? ['--update-comment'] : []));
        assert.equal(result.status, 0, result.stderr);
        assert.equal(result.stdout, stdout);
        if (update) assert.ok(read(dir, 'dist/app.min.js').trimEnd().endsWith(comment));
        else assert.equal(read(dir, 'dist/app.min.js'), code);
        assert.equal(read(dir, 'dist/app.min.js.map'), map);
      }
    });
  }

  // The bundle's map names src/app.ts by an absolute path or a file: URL,
  // which the merged map must turn into a path relative to itself.
  const absoluteSources = [
    { name: 'an absolute path', source: (file) => file },
    { name: 'a file: URL', source: (file) => require('node:url').pathToFileURL(file).href },
  ];
  for (const { name, source } of absoluteSources) {
    test(`a source given as ${name} is followed and made relative to the result`, async () => {
      const dir = copyOf('linked');
      const mapFile = path.join(dir, 'dist/app.js.map');
      const map = JSON.parse(fs.readFileSync(mapFile, 'utf8'));
      fs.writeFileSync(mapFile, JSON.stringify({ ...map, sources: [source(path.join(dir, 'src/app.ts'))] }));
      const result = cli(dir, 'resolve', 'dist/app.min.js');
      assert.equal(result.status, 0, result.stderr);
      assert.equal(result.stdout, CHAIN_OUTPUT);
      const merged = read(dir, 'dist/app.min.js.map');
      assert.equal(merged, expected(dir));
      assert.deepEqual(JSON.parse(merged).sources, ['../src/app.ts']);
      await assertLeadsToSource(dir, merged, path.join(dir, 'dist'));
    });
  }

  // 200,000 comments (4 MB) whose URLs all run to the line's end, where each
  // fails: a scan that starts over at every comment reads the line once per
  // comment, for hours; one pass takes far less than the bound.
  test('a long line of comments that all fail, before the file\'s own', () => {
    const dir = copyOf('linked');
    const file = path.join(dir, 'dist/app.min.js');
    const code = fs.readFileSync(file, 'utf8');
    const at = code.lastIndexOf('//# sourceMappingURL=');
    fs.writeFileSync(file, `${code.slice(0, at)}${'//#sourceMappingURL='.repeat(200000)}'\n${code.slice(at)}`);
    const map = expected(dir);
    const result = cliWithin(120000, dir, 'resolve', 'dist/app.min.js');
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout, CHAIN_OUTPUT);
    assert.equal(read(dir, 'dist/app.min.js.map'), map);
  });

  test('a map of two sources leads to both', async () => {
    const dir = copyOf('two');
    assert.equal(JSON.parse(read(dir, 'dist/app.js.map')).sources.length, 2);
    const map = expected(dir);
    const result = cli(dir, 'resolve', 'dist/app.min.js');
    assert.equal(result.status, 0, result.stderr);
    assert.equal(
      result.stdout,
      'dist/app.min.js (map dist/app.min.js.map)\n  dist/app.js (map dist/app.js.map)\n    src/app.ts\n    src/main.ts\n',
    );
    assert.equal(read(dir, 'dist/app.min.js.map'), map);
    assert.deepEqual(JSON.parse(map).sources.sort(), ['../src/app.ts', '../src/main.ts']);
    await assertLeadsToSource(dir, map, path.join(dir, 'dist'));
  });
});

// The place in the original source that the map, read from mapDir, gives for
// the string literal in `file` that holds `text` first.
async function originalOf(dir, mapText, mapDir, file, text) {
  const code = read(dir, file);
  const index = code.indexOf(text) - 1;
  assert.ok(index >= 0 && `'"`.includes(code[index]), `${text} in ${file}`);
  const line = code.slice(0, index).split('\n').length;
  const column = index - code.lastIndexOf('\n', index - 1) - 1;
  const consumer = await new SourceMapConsumer(mapText);
  try {
    const original = consumer.originalPositionFor({ line, column });
    return { source: path.relative(dir, path.resolve(mapDir, original.source)), line: original.line, column: original.column };
  } finally {
    consumer.destroy();
  }
}

describe('resolve follows a tree: a bundle of tsc outputs, minified', () => {
  // The bundle's modules in the order of its map, each under the bundle.
  const treeOutput = (dir, { filled = false } = {}) => {
    const modules = JSON.parse(read(dir, 'dist/bundle.js.map')).sources.map((source) => path.basename(source, '.js'));
    assert.deepEqual([...modules].sort(), ['format', 'main', 'shapes', 'util']);
    return [
      'dist/bundle.min.js (map dist/bundle.min.js.map)',
      '  dist/bundle.js (map dist/bundle.js.map)',
      ...modules.flatMap((name) => [
        `    build/${name}.js (${name === 'util' ? 'inline map' : `map build/${name}.js.map`})`,
        `      src/${name}.ts${filled && name !== 'util' ? ' (content read)' : ''}`,
      ]),
    ].join('\n') + '\n';
  };

  const outputs = [
    { name: 'beside the file', args: [], mapFile: 'dist/bundle.min.js.map', outDir: 'dist' },
    { name: 'with -o in another directory', args: ['-o', 'out/tree.map'], mapFile: 'out/tree.map', outDir: 'out' },
    { name: 'to standard output', args: ['-o', '-'], outDir: 'dist' },
  ];
  for (const { name, args, mapFile, outDir } of outputs) {
    test(`reaches the .ts files, as remapping does: ${name}`, async () => {
      const dir = copyOf('tree');
      fs.mkdirSync(path.join(dir, 'out'));
      const map = expectedMap(path.join(dir, 'dist/bundle.min.js'), path.join(dir, outDir));
      const before = snapshot(dir);
      const result = cli(dir, 'resolve', 'dist/bundle.min.js', ...args);
      assert.equal(result.status, 0, result.stderr);
      const text = mapFile === undefined ? result.stdout.replace(/\n$/, '') : read(dir, mapFile);
      assert.equal(mapFile === undefined ? result.stderr : result.stdout, treeOutput(dir));
      assert.deepEqual(changedFiles(before, snapshot(dir)), mapFile === undefined ? [] : [mapFile]);
      assert.equal(text, map);
      const sources = JSON.parse(text).sources.map((source) => path.relative(dir, path.resolve(dir, outDir, source)));
      assert.deepEqual(sources.sort(), ['src/format.ts', 'src/main.ts', 'src/shapes.ts', 'src/util.ts']);
      for (const { text: marker, source, line, column } of TREE_MARKERS) {
        assert.deepEqual(
          await originalOf(dir, text, path.join(dir, outDir), 'dist/bundle.min.js', marker),
          { source, line, column },
        );
      }
    });
  }

  // Its sources are found from where the map is, through its root, not from
  // where the module is.
  test('a module whose map is in another directory', async () => {
    const dir = copyOf('tree');
    const mapFile = path.join(dir, 'build/maps/shapes.js.map');
    fs.mkdirSync(path.dirname(mapFile));
    const map = JSON.parse(read(dir, 'build/shapes.js.map'));
    fs.writeFileSync(mapFile, JSON.stringify({ ...map, sourceRoot: '..' }));
    fs.rmSync(path.join(dir, 'build/shapes.js.map'));
    const module = path.join(dir, 'build/shapes.js');
    fs.writeFileSync(module, fs.readFileSync(module, 'utf8').replace('=shapes.js.map', '=maps/shapes.js.map'));
    const expected = expectedMap(path.join(dir, 'dist/bundle.min.js'), path.join(dir, 'dist'));
    const result = cli(dir, 'resolve', 'dist/bundle.min.js');
    assert.equal(result.status, 0, result.stderr);
    assert.equal(
      result.stdout,
      treeOutput(dir).replace('build/shapes.js (map build/shapes.js.map)', 'build/shapes.js (map build/maps/shapes.js.map)'),
    );
    const written = read(dir, 'dist/bundle.min.js.map');
    assert.equal(written, expected);
    assert.deepEqual(JSON.parse(written).sources.sort(), ['../src/format.ts', '../src/main.ts', '../src/shapes.ts', '../src/util.ts']);
  });

  test('--fill-content gives the sources their files\' text where their maps have none', () => {
    const dir = copyOf('tree');
    // util.ts's map holds the text it was compiled from, which stays.
    const compiled = read(dir, 'src/util.ts');
    fs.appendFileSync(path.join(dir, 'src/util.ts'), '// edited after the build\n');
    const contents = (text) => {
      const map = JSON.parse(text);
      return Object.fromEntries(map.sources.map((source, i) => [source, map.sourcesContent[i]]));
    };
    const plain = cli(dir, 'resolve', 'dist/bundle.min.js', '-o', '-', '--quiet');
    assert.equal(plain.status, 0, plain.stderr);
    assert.deepEqual(contents(plain.stdout), {
      '../src/format.ts': null,
      '../src/main.ts': null,
      '../src/shapes.ts': null,
      '../src/util.ts': compiled,
    });
    const map = expectedMap(path.join(dir, 'dist/bundle.min.js'), path.join(dir, 'dist'), { fillContent: true });
    const result = cli(dir, 'resolve', 'dist/bundle.min.js', '--fill-content');
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout, treeOutput(dir, { filled: true }));
    assert.equal(read(dir, 'dist/bundle.min.js.map'), map);
    assert.deepEqual(contents(map), {
      '../src/format.ts': MODULES['format.ts'],
      '../src/main.ts': MODULES['main.ts'],
      '../src/shapes.ts': MODULES['shapes.ts'],
      '../src/util.ts': compiled,
    });
  });

  const refusals = [
    {
      name: 'a loop: a module\'s map names the bundle',
      prepare(dir) {
        const file = path.join(dir, 'build/format.js.map');
        fs.writeFileSync(file, JSON.stringify({ ...JSON.parse(fs.readFileSync(file, 'utf8')), sources: ['../dist/bundle.js'] }));
      },
      stderr:
        'morlin-sourcemap: loop in the chain: dist/bundle.js is met twice (dist/bundle.min.js, dist/bundle.js, build/format.js, dist/bundle.js)\n',
      status: 1,
    },
    {
      name: 'a source larger than a text can hold',
      prepare: (dir) => fs.truncateSync(path.join(dir, 'src/shapes.ts'), MAX_STRING_LENGTH + 1),
      stderr: `morlin-sourcemap: cannot read src/shapes.ts: larger than the ${MAX_STRING_LENGTH} bytes a text can hold\n`,
      status: 1,
    },
    ...[
      ['build/shapes.js', 'a built file of the chain'],
      ['build/format.js.map', 'a map of the chain'],
      ['src/util.ts', 'a source of the chain'],
      ['src/main.ts', 'a source of the chain'],
    ].map(([output, role]) => ({
      name: `an output that is ${output}, ${role}`,
      args: ['-o', output],
      stderr: `morlin-sourcemap: -o names ${output}, ${role} (see 'morlin-sourcemap resolve --help')\n`,
      status: 2,
    })),
    {
      name: 'an output that is a link to a module\'s map',
      prepare: (dir) => fs.symlinkSync(path.join('build', 'shapes.js.map'), path.join(dir, 'out.map')),
      args: ['-o', 'out.map'],
      stderr: "morlin-sourcemap: -o names out.map, which is build/shapes.js.map, a map of the chain (see 'morlin-sourcemap resolve --help')\n",
      status: 2,
    },
  ];
  for (const { name, prepare, args = [], stderr, status } of refusals) {
    test(`refuses, in one line, and changes nothing: ${name}`, () => {
      const dir = copyOf('tree');
      if (prepare) prepare(dir);
      const before = snapshot(dir);
      const result = cli(dir, 'resolve', 'dist/bundle.min.js', ...args);
      assert.equal(result.stderr, stderr);
      assert.equal(result.status, status);
      assert.equal(result.stdout, '');
      assert.deepEqual(changedFiles(before, snapshot(dir)), []);
    });
  }
});

describe('resolve refuses, in one line, and changes nothing', () => {
  const setComment = (dir, url) => {
    const file = path.join(dir, 'dist/app.min.js');
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace(/=app\.min\.js\.map/, `=${url}`));
  };
  const editMap = (dir, file, edit, indent) => {
    const map = JSON.parse(read(dir, file));
    fs.writeFileSync(path.join(dir, file), JSON.stringify(edit(map), null, indent));
  };
  const cases = [
    {
      name: 'a file with no comment',
      args: ['src/app.ts'],
      stderr: 'morlin-sourcemap: src/app.ts: no sourceMappingURL comment\n',
    },
    {
      name: 'a file that does not exist',
      args: ['dist/nope.js'],
      stderr: 'morlin-sourcemap: cannot read dist/nope.js: no such file or directory\n',
    },
    {
      name: 'the file\'s map missing',
      prepare: (dir) => fs.rmSync(path.join(dir, 'dist/app.min.js.map')),
      stderr: 'morlin-sourcemap: cannot read dist/app.min.js.map (named by dist/app.min.js): no such file or directory\n',
    },
    {
      name: 'a map further down missing',
      prepare: (dir) => fs.rmSync(path.join(dir, 'dist/app.js.map')),
      stderr: 'morlin-sourcemap: cannot read dist/app.js.map (named by dist/app.js): no such file or directory\n',
    },
    {
      name: 'a comment that names a directory',
      prepare: (dir) => setComment(dir, '.'),
      stderr: 'morlin-sourcemap: cannot read dist (named by dist/app.min.js): not a regular file\n',
    },
    {
      name: 'a loop: the bundle\'s map names the minified file',
      prepare: (dir) => editMap(dir, 'dist/app.js.map', (map) => ({ ...map, sources: ['app.min.js'] })),
      stderr:
        'morlin-sourcemap: loop in the chain: dist/app.min.js is met twice (dist/app.min.js, dist/app.js, dist/app.min.js)\n',
    },
    {
      // Named by its file, with the place in the file.
      name: 'a map that is not JSON',
      prepare: (dir) => fs.writeFileSync(path.join(dir, 'dist/app.js.map'), '{\n  "version": 3,\n  "sources": ['),
      stderr: /^morlin-sourcemap: dist\/app\.js\.map [^\n]*JSON[^\n]* line 3\b[^\n]*\n$/,
    },
    {
      name: 'a map whose mappings are broken',
      prepare: (dir) => editMap(dir, 'dist/app.js.map', (map) => ({ ...map, mappings: 'AAAA;A!' })),
      stderr: /^morlin-sourcemap: dist\/app\.js\.map [^\n]*mappings[^\n]* line 1\b[^\n]*\n$/,
    },
    {
      name: 'an inline map that is not JSON',
      prepare: (dir) => setComment(dir, `data:application/json;base64,${Buffer.from('{"version":').toString('base64')}`),
      stderr: /^morlin-sourcemap: the inline map of dist\/app\.min\.js [^\n]*JSON[^\n]* line 1\b[^\n]*\n$/,
    },
    {
      name: 'a map that is a script',
      prepare: (dir) => fs.writeFileSync(path.join(dir, 'dist/app.js.map'), 'const x = 1;\n'),
      stderr:
        "morlin-sourcemap: dist/app.js.map: looks like JavaScript, not a source map; give its map instead, or for a file that ends in a sourceMappingURL comment run: morlin-sourcemap resolve dist/app.js.map\n",
    },
    {
      name: 'an index map in the chain',
      prepare: (dir) =>
        editMap(dir, 'dist/app.js.map', (map) => ({ version: 3, sections: [{ offset: { line: 0, column: 0 }, map }] })),
      stderr: 'morlin-sourcemap: dist/app.js.map: an index map (sections), which resolve does not follow; merge --index-maps reads it\n',
    },
    {
      name: 'an inline map that is not base64',
      prepare: (dir) => setComment(dir, 'data:application/json;base64,e30@'),
      stderr: 'morlin-sourcemap: dist/app.min.js: its inline map is not valid base64\n',
    },
    {
      name: 'an inline map with a broken percent escape',
      prepare: (dir) => setComment(dir, 'data:application/json,%7B%ZZ'),
      stderr: 'morlin-sourcemap: dist/app.min.js: its inline map is not valid percent-encoded text\n',
    },
    {
      name: 'a map named by a URL that is not a file',
      prepare: (dir) => setComment(dir, 'https://example.com/app.min.js.map'),
      stderr:
        'morlin-sourcemap: dist/app.min.js: its sourceMappingURL is https://example.com/app.min.js.map, not a file; resolve reads only files and data: URLs\n',
    },
    {
      name: 'a map in another directory, named by its file',
      template: 'split',
      prepare: (dir) =>
        editMap(dir, 'dist/maps/app.min.js.map', (map) => ({ ...map, names: [...map.names, 5] }), 2),
      stderr: /^morlin-sourcemap: dist\/maps\/app\.min\.js\.map [^\n]*`names\[\d+\]`[^\n]*\n$/,
    },
    {
      name: 'an output that cannot be written',
      args: ['dist/app.min.js', '-o', 'no-such-dir/out.map'],
      stderr: 'morlin-sourcemap: cannot write no-such-dir/out.map: no such file or directory\n',
    },
  ];
  for (const { name, template = 'linked', prepare, args = ['dist/app.min.js'], stderr } of cases) {
    test(name, () => {
      const dir = copyOf(template);
      if (prepare) prepare(dir);
      const before = snapshot(dir);
      const result = cli(dir, 'resolve', ...args);
      assert.equal(result.status, 1, result.stderr);
      assert.equal(result.stdout, '');
      if (typeof stderr === 'function') assert.equal(result.stderr, stderr(dir));
      else if (typeof stderr === 'string') assert.equal(result.stderr, stderr);
      else assert.match(result.stderr, stderr);
      assert.deepEqual(changedFiles(before, snapshot(dir)), []);
    });
  }
});

describe('resolve refuses to write over a file of the chain, and changes nothing', () => {
  const hint = " (see 'morlin-sourcemap resolve --help')\n";
  const cases = [
    { name: 'the original source', output: 'src/app.ts', stderr: '-o names src/app.ts, a source of the chain' },
    { name: 'the bundle', output: 'dist/app.js', stderr: '-o names dist/app.js, a built file of the chain' },
    { name: 'the bundle\'s map', output: 'dist/app.js.map', stderr: '-o names dist/app.js.map, a map of the chain' },
    {
      name: 'a link to the source',
      prepare: (dir) => fs.symlinkSync(path.join('src', 'app.ts'), path.join(dir, 'out.map')),
      output: 'out.map',
      stderr: '-o names out.map, which is src/app.ts, a source of the chain',
    },
    {
      name: 'a hard link to the source',
      prepare: (dir) => fs.linkSync(path.join(dir, 'src', 'app.ts'), path.join(dir, 'out.map')),
      output: 'out.map',
      stderr: '-o names out.map, which is src/app.ts, a source of the chain',
    },
    {
      name: 'a source of a map of two sources, where the chain ends',
      template: 'two',
      output: 'src/main.ts',
      stderr: '-o names src/main.ts, a source of the chain',
    },
    {
      // The file's map is inline, so <file.js>.map is free to take, unless
      // the bundle's map has that name.
      name: 'the map written by default',
      template: 'inline',
      prepare(dir) {
        fs.renameSync(path.join(dir, 'dist/app.js.map'), path.join(dir, 'dist/app.min.js.map'));
        const bundle = path.join(dir, 'dist/app.js');
        fs.writeFileSync(bundle, fs.readFileSync(bundle, 'utf8').replace('=app.js.map', '=app.min.js.map'));
      },
      stderr: 'the merged map would be written to dist/app.min.js.map, a map of the chain; give another file with -o',
    },
  ];
  for (const { name, template = 'linked', prepare, output, stderr } of cases) {
    test(name, () => {
      const dir = copyOf(template);
      if (prepare) prepare(dir);
      const before = snapshot(dir);
      const result = cli(dir, 'resolve', 'dist/app.min.js', ...(output === undefined ? [] : ['-o', output]));
      assert.equal(result.stderr, `morlin-sourcemap: ${stderr}${hint}`);
      assert.equal(result.status, 2);
      assert.equal(result.stdout, '');
      assert.deepEqual(changedFiles(before, snapshot(dir)), []);
    });
  }

  test('the file\'s own map is replaced, by default or named with -o', () => {
    for (const args of [[], ['-o', 'dist/app.min.js.map']]) {
      const dir = copyOf('linked');
      const map = expected(dir);
      const result = cli(dir, 'resolve', 'dist/app.min.js', ...args);
      assert.equal(result.status, 0, result.stderr);
      assert.equal(read(dir, 'dist/app.min.js.map'), map);
    }
  });
});

describe('resolve: usage errors give a hint and status 2', () => {
  const cases = [
    { args: [], message: /resolve needs the file to start from/ },
    { args: ['a.js', 'b.js'], message: /resolve takes one file, not 2/ },
    { args: ['dist/app.min.js', '--inline', '-o', 'x.map'], message: /--inline writes no map file, so it takes no -o/ },
    { args: ['dist/app.min.js', '-o', 'dist/app.min.js'], message: /-o names dist\/app\.min\.js itself/ },
    { args: ['dist/app.min.js', '-o', '-', '--update-comment'], message: /-o - writes no map file for the comment to name/ },
    { args: ['dist/app.min.js', '-o'], message: /argument missing/ },
    { args: ['dist/app.min.js', '--url'], message: /unknown option '--url'/ },
    { args: ['dist/app.min.js', '--index-maps'], message: /resolve follows no index maps/ },
    { args: ['dist/app.min.js', '--fill-content', '--exclude-content'], message: /--fill-content reads the contents that --exclude-content leaves out/ },
  ];
  for (const { args, message } of cases) {
    test(`morlin-sourcemap resolve ${args.join(' ')}`.trimEnd(), () => {
      const dir = copyOf('linked');
      const before = snapshot(dir);
      const result = cli(dir, 'resolve', ...args);
      assert.equal(result.status, 2, result.stderr);
      assert.equal(result.stdout, '');
      assert.match(result.stderr, /^morlin-sourcemap: [^\n]+ \(see 'morlin-sourcemap resolve --help'\)\n$/);
      assert.match(result.stderr, message);
      assert.deepEqual(changedFiles(before, snapshot(dir)), []);
    });
  }
});

describe('resolve --help', () => {
  for (const args of [['resolve', '--help'], ['resolve', '-h'], ['resolve', 'dist/app.min.js', '--help']]) {
    test(`morlin-sourcemap ${args.join(' ')}`, () => {
      const result = cli(scratch, ...args);
      assert.equal(result.status, 0);
      assert.equal(result.stderr, '');
      assert.match(result.stdout, /^Usage: morlin-sourcemap resolve <file\.js> \[-o <map>\] \[--inline\] \[--quiet\]\n/);
      assert.match(result.stdout, /\n {2}morlin-sourcemap resolve app\.min\.js\n/);
    });
  }

  test('the top-level help shows both commands', () => {
    const result = cli(scratch, '--help');
    assert.match(result.stdout, /^Usage: morlin-sourcemap merge .*\n {7}morlin-sourcemap resolve <file\.js> /);
  });
});
