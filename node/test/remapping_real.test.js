'use strict';
// morlin-sourcemap/remapping against @jridgewell/remapping on maps that real
// build tools make at test time: trees (a bundle whose sources are compiled
// modules, each with its own map on disk, found by the loader) and chains.
// Every input form (JSON text, encoded object, decoded object) and every
// option is compared on each.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { decode } = require('@jridgewell/sourcemap-codec');
const ts = require('typescript');
const esbuild = require('esbuild');
const { minify } = require('terser');
const babel = require('@babel/core');
const { rollup } = require('rollup');
const { compare } = require('./remapping_oracle');

const root = path.join(__dirname, '..', '..');
const tracedSources = path.join(root, 'node_modules', '@jridgewell', 'trace-mapping', 'src');
const OPTIONS = [undefined, true, { excludeContent: true }, { decodedMappings: true }, { excludeContent: false, decodedMappings: true }];

const forms = {
  text: (text) => text,
  encoded: (text) => JSON.parse(text),
  decoded: (text) => {
    const map = JSON.parse(text);
    return { ...map, mappings: decode(map.mappings) };
  },
};

// Every form and option of one input; `maps` is one text or an array of them.
function compareEverywhere(maps, loader, what) {
  let checked = 0;
  for (const [form, make] of Object.entries(forms)) {
    for (const options of OPTIONS) {
      const input = Array.isArray(maps) ? maps.map(make) : make(maps);
      const { expected } = compare(input, () => loader(make), options, `${what}, ${form}, ${JSON.stringify(options)}`);
      assert.ok(expected, `${what}: remapping took the input`);
      checked += 1;
    }
  }
  return checked;
}

// Compiles every .ts file of `from` with tsc into `dir`, each .js beside its .js.map.
function compileModules(from, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const files = fs.readdirSync(from).filter((f) => f.endsWith('.ts') && !f.endsWith('.d.ts'));
  for (const file of files) {
    const source = fs.readFileSync(path.join(from, file), 'utf8');
    const out = ts.transpileModule(source, {
      fileName: file,
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2019, sourceMap: true, inlineSources: true },
    });
    const base = file.replace(/\.ts$/, '');
    // No sourceMappingURL comment: the bundler must not follow the map itself.
    fs.writeFileSync(path.join(dir, `${base}.js`), out.outputText.replace(/^\/\/# sourceMappingURL=.*$/m, ''));
    fs.writeFileSync(path.join(dir, `${base}.js.map`), out.sourceMapText);
  }
  return files.length;
}

// A loader that reads the map beside a compiled module, in the form asked for;
// files are resolved against `base`.
function diskLoader(base) {
  return (make) => (file) => {
    const mapFile = path.resolve(base, `${file}.map`);
    return fs.existsSync(mapFile) ? make(fs.readFileSync(mapFile, 'utf8')) : null;
  };
}

let work;
test.before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-remapping-'));
});
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

test('an esbuild bundle of tsc-compiled modules, minified by terser: a tree through the loader', async () => {
  const modules = path.join(work, 'modules');
  assert.ok(compileModules(tracedSources, modules) > 3);
  const out = path.join(work, 'dist');
  const bundled = await esbuild.build({
    entryPoints: [path.join(modules, 'trace-mapping.js')],
    bundle: true,
    format: 'esm',
    sourcemap: 'external',
    sourcesContent: true,
    outfile: path.join(out, 'bundle.js'),
    external: ['@jridgewell/*'],
    write: false,
    logLevel: 'silent',
  });
  const code = bundled.outputFiles.find((f) => f.path.endsWith('.js')).text;
  const bundleMap = bundled.outputFiles.find((f) => f.path.endsWith('.map')).text;
  const min = await minify({ 'bundle.js': code }, { module: true, sourceMap: { filename: 'bundle.min.js', includeSources: true } });
  const sources = JSON.parse(bundleMap).sources;
  assert.ok(sources.filter((s) => s.endsWith('.js')).length > 3, 'the bundle has several modules with maps');
  // The bundle map sits in dist/: its sources resolve from there.
  const loader = diskLoader(out);
  compareEverywhere([min.map, bundleMap], loader, 'terser over the bundle');
  compareEverywhere(bundleMap, loader, 'the bundle');
  // The result reaches the .ts files.
  const { ours } = require('./remapping_oracle');
  const merged = ours([min.map, bundleMap], loader(forms.text));
  assert.ok(merged.sources.length > 3 && merged.sources.every((s) => s.endsWith('.ts')), merged.sources.join(' '));
});

test('a Babel then esbuild chain', async () => {
  const file = path.join(root, 'node_modules', '@jridgewell', 'resolve-uri', 'dist', 'resolve-uri.mjs');
  const source = fs.readFileSync(file, 'utf8').replace(/^\/\/# sourceMappingURL=.*$/m, '');
  const step1 = babel.transformSync(source, {
    filename: 'resolve-uri.mjs',
    sourceMaps: true,
    babelrc: false,
    configFile: false,
    compact: false,
    retainLines: false,
  });
  const step2 = await esbuild.transform(step1.code, {
    sourcemap: 'external',
    sourcefile: 'resolve-uri.babel.js',
    minify: true,
    sourcesContent: true,
  });
  compareEverywhere([step2.map, JSON.stringify(step1.map)], () => () => null, 'babel → esbuild');
});

test('a rollup bundle of compiled modules: a tree through the loader', async () => {
  const modules = path.join(work, 'rollup-modules');
  compileModules(tracedSources, modules);
  const bundle = await rollup({
    input: path.join(modules, 'trace-mapping.js'),
    external: (id) => id.startsWith('@jridgewell/'),
    onwarn: () => {},
  });
  const { output } = await bundle.generate({ format: 'es', sourcemap: true, file: path.join(work, 'rollup', 'bundle.js') });
  await bundle.close();
  const map = output[0].map.toString();
  assert.ok(JSON.parse(map).sources.length > 3);
  compareEverywhere(map, diskLoader(path.join(work, 'rollup')), 'rollup bundle');
});
