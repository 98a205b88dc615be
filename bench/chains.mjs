// Builds the benchmark's map chains with real build tools and keeps them in
// bench/generated/ (git-ignored). Every chain is stored as one map file per
// build step; the manifest lists each chain's maps last build step first, the
// order SourceMap.mergeMaps takes them in.
//
//   typescript     the typescript package's lib/typescript.js, lowered to ES2015
//                  by esbuild, then minified by terser (about 28 MB of map text)
//   project        a TypeScript project (the .ts sources of the @jridgewell
//                  source-map packages) bundled by esbuild, lowered to ES2015 by
//                  esbuild, then minified by terser
//   rxjs           rxjs bundled by esbuild from its ES2015 modules, whose own maps
//                  esbuild follows back to rxjs's TypeScript sources, then lowered
//                  to ES2015 by esbuild, then minified by terser: 3 maps
//   zod            zod bundled by esbuild from its TypeScript sources, then
//                  minified by terser: 2 maps
//   rxjs-modules   one small chain per rxjs module (src/internal, 245 of them):
//                  each .ts file compiled to ES2015 by esbuild, then terser
//   mixed-modules  a few hundred small chains, one per module: every module that
//                  typescript.js was bundled from, plus the plain-JS modules of
//                  the build tools and peers, each lowered by esbuild and
//                  minified by terser (the set measured before rxjs came in)
//
// Each entry of the manifest is made on its own and remade only when its
// generator or a package it is made from changes, or with --regenerate.
import { build, transform } from 'esbuild';
import { minify } from 'terser';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const require = createRequire(import.meta.url);

export const generatedDir = path.join(here, 'generated');
const manifestPath = path.join(generatedDir, 'manifest.json');

// Bump when the manifest's layout changes; each generator below has a version
// of its own for changes of one chain.
const FORMAT = 2;

// Small chains are modules of this size range; smaller ones are mostly
// one-line re-exports, bigger ones are no longer "small".
const MODULE_MIN_BYTES = 512;
const MODULE_MAX_BYTES = 32 * 1024;

const log = (...args) => console.error('[bench:generate]', ...args);

function write(rel, text) {
  const file = path.join(generatedDir, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return rel;
}

// A map comment left in an input would make esbuild chain the old map in by
// itself; every step here must leave only its own map.
const stripMapComment = (code) => code.replace(/^\/\/# sourceMappingURL=.*$/gm, '');

async function lower(code, sourcefile, loader = 'js') {
  const result = await transform(stripMapComment(code), {
    loader,
    target: 'es2015',
    sourcemap: 'external',
    sourcesContent: true,
    sourcefile,
    logLevel: 'silent',
  });
  return result;
}

async function minifyStep(code, inputName, outputName, module) {
  const result = await minify(
    { [inputName]: code },
    { module, sourceMap: { filename: outputName, includeSources: true } },
  );
  return { code: result.code, map: result.map };
}

async function makeTypescriptChain() {
  const input = path.join(path.dirname(require.resolve('typescript')), 'typescript.js');
  log('typescript: lowering', path.relative(root, input));
  const source = fs.readFileSync(input, 'utf8');
  const lowered = await lower(source, 'typescript.js');
  write('typescript/typescript.es2015.js', lowered.code);
  const loweredMap = write('typescript/typescript.es2015.js.map', lowered.map);
  log('typescript: minifying with terser (takes a minute or two)');
  const min = await minifyStep(lowered.code, 'typescript.es2015.js', 'typescript.min.js', false);
  write('typescript/typescript.min.js', min.code);
  const minMap = write('typescript/typescript.min.js.map', min.map);
  return { title: 'typescript.js → esbuild ES2015 → terser', chains: [[minMap, loweredMap]] };
}

async function makeProjectChain() {
  const dir = path.join(generatedDir, 'project');
  fs.mkdirSync(dir, { recursive: true });
  const pkg = (name) => path.join(root, 'node_modules', '@jridgewell', name, 'src');
  const alias = {
    '@jridgewell/sourcemap-codec': path.join(pkg('sourcemap-codec'), 'sourcemap-codec.ts'),
    '@jridgewell/trace-mapping': path.join(pkg('trace-mapping'), 'trace-mapping.ts'),
    '@jridgewell/gen-mapping': path.join(pkg('gen-mapping'), 'gen-mapping.ts'),
    '@jridgewell/remapping': path.join(pkg('remapping'), 'remapping.ts'),
    '@jridgewell/source-map': path.join(pkg('source-map'), 'source-map.ts'),
  };
  const entry = Object.entries(alias)
    .map(([name], i) => `export * as p${i} from '${name}';`)
    .concat(`export * as example from '${path.join(root, 'examples', 'src', 'main.ts')}';`)
    .join('\n');
  log('project: bundling the TypeScript sources');
  const bundled = await build({
    stdin: { contents: entry, loader: 'ts', resolveDir: dir, sourcefile: 'entry.ts' },
    bundle: true,
    format: 'esm',
    target: 'es2022',
    platform: 'neutral',
    alias,
    sourcemap: 'external',
    sourcesContent: true,
    outfile: path.join(dir, 'bundle.js'),
    absWorkingDir: dir,
    write: false,
    logLevel: 'silent',
  });
  const bundle = bundled.outputFiles.find((f) => f.path.endsWith('.js')).text;
  const bundleMap = bundled.outputFiles.find((f) => f.path.endsWith('.map')).text;
  write('project/bundle.js', bundle);
  const step1 = write('project/bundle.js.map', bundleMap);
  const lowered = await lower(bundle, 'bundle.js');
  write('project/bundle.es2015.js', lowered.code);
  const step2 = write('project/bundle.es2015.js.map', lowered.map);
  const min = await minifyStep(lowered.code, 'bundle.es2015.js', 'bundle.min.js', true);
  write('project/bundle.min.js', min.code);
  const step3 = write('project/bundle.min.js.map', min.map);
  return { title: 'TypeScript project → esbuild bundle → esbuild ES2015 → terser', chains: [[step3, step2, step1]] };
}

// typescript.js is an esbuild bundle that marks where each of its modules
// starts with a "// src/..." line; the text between two marks is that module.
function typescriptModules() {
  const file = path.join(path.dirname(require.resolve('typescript')), 'typescript.js');
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const modules = [];
  let current = null;
  for (const line of lines) {
    const mark = /^\/\/ (src\/\S+)\.ts$/.exec(line);
    if (mark) {
      current = { name: `typescript/${mark[1]}.js`, lines: [] };
      modules.push(current);
    } else if (current) {
      current.lines.push(line);
    }
  }
  return modules.map((m) => ({ name: m.name, code: m.lines.join('\n') }));
}

// typescript.js comes in through its own modules above; the benchmark's input
// packages (and tslib, which rxjs brings) are left out so that this set stays
// the one measured before they were added.
const WALK_SKIPS = new Set(['typescript', '.bin', 'rxjs', 'zod', 'tslib'].map((p) => `node_modules/${p}`));

function dependencyModules() {
  const modules = [];
  const walk = (dir, rel) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const name = `${rel}/${entry.name}`;
      if (entry.isDirectory()) {
        if (!WALK_SKIPS.has(name)) walk(full, name);
      } else if (/\.(c|m)?js$/.test(entry.name)) {
        modules.push({ name, code: fs.readFileSync(full, 'utf8') });
      }
    }
  };
  walk(path.join(root, 'node_modules'), 'node_modules');
  return modules;
}

async function makeMixedModuleChains() {
  const candidates = [...typescriptModules(), ...dependencyModules()].filter((m) => {
    const size = Buffer.byteLength(m.code);
    return size >= MODULE_MIN_BYTES && size <= MODULE_MAX_BYTES;
  });
  log(`mixed-modules: lowering and minifying ${candidates.length} modules`);
  const chains = [];
  let skipped = 0;
  for (const m of candidates) {
    const id = `m${String(chains.length).padStart(3, '0')}`;
    const base = path.basename(m.name).replace(/\.(c|m)?js$/, '');
    const loweredName = `${base}.es2015.js`;
    const minName = `${base}.min.js`;
    let lowered;
    let min;
    try {
      lowered = await lower(m.code, m.name);
      // Most modules are scripts; ES modules need terser's module mode.
      min = await minifyStep(lowered.code, loweredName, minName, false).catch(() =>
        minifyStep(lowered.code, loweredName, minName, true),
      );
    } catch {
      skipped += 1;
      continue;
    }
    const step1 = write(`mixed-modules/${id}/${loweredName}.map`, lowered.map);
    const step2 = write(`mixed-modules/${id}/${minName}.map`, min.map);
    chains.push([step2, step1]);
  }
  if (skipped) log(`mixed-modules: skipped ${skipped} that esbuild or terser would not take`);
  return { title: `${chains.length} per-module chains of typescript.js and the tools (esbuild ES2015 → terser)`, chains };
}

// One esbuild bundle with its map, nothing written by esbuild itself; the
// bundle's folder is its working directory, so the map's sources are relative
// to it.
async function bundleStep(dir, outName, options) {
  const result = await build({
    bundle: true,
    format: 'esm',
    platform: 'neutral',
    sourcemap: 'external',
    sourcesContent: true,
    outfile: path.join(dir, outName),
    absWorkingDir: dir,
    write: false,
    logLevel: 'silent',
    ...options,
  });
  return {
    code: result.outputFiles.find((f) => f.path.endsWith('.js')).text,
    map: result.outputFiles.find((f) => f.path.endsWith('.map')).text,
  };
}

const packageDir = (name) => path.join(root, 'node_modules', ...name.split('/'));

function packageVersion(name) {
  return JSON.parse(fs.readFileSync(path.join(packageDir(name), 'package.json'), 'utf8')).version;
}

// rxjs ships its ES2015 modules in dist/esm with a map beside each file back
// to its TypeScript sources in src/; esbuild follows those maps when it
// bundles, so the first map of the chain leads to the .ts files.
async function makeRxjsChain() {
  const dir = path.join(generatedDir, 'rxjs');
  fs.mkdirSync(dir, { recursive: true });
  log('rxjs: bundling dist/esm (following its own maps to src/)');
  const bundled = await bundleStep(dir, 'rxjs.bundle.js', {
    entryPoints: [path.join(packageDir('rxjs'), 'dist', 'esm', 'index.js')],
    target: 'esnext',
  });
  write('rxjs/rxjs.bundle.js', bundled.code);
  const step1 = write('rxjs/rxjs.bundle.js.map', bundled.map);
  const lowered = await lower(bundled.code, 'rxjs.bundle.js');
  write('rxjs/rxjs.es2015.js', lowered.code);
  const step2 = write('rxjs/rxjs.es2015.js.map', lowered.map);
  const min = await minifyStep(lowered.code, 'rxjs.es2015.js', 'rxjs.min.js', true);
  write('rxjs/rxjs.min.js', min.code);
  const step3 = write('rxjs/rxjs.min.js.map', min.map);
  return { title: 'rxjs dist/esm (with its maps to src/*.ts) → esbuild bundle → esbuild ES2015 → terser', chains: [[step3, step2, step1]] };
}

// zod ships its TypeScript sources (src/); the bundle is made from them.
async function makeZodChain() {
  const dir = path.join(generatedDir, 'zod');
  fs.mkdirSync(dir, { recursive: true });
  log('zod: bundling src/index.ts');
  const bundled = await bundleStep(dir, 'zod.bundle.js', {
    entryPoints: [path.join(packageDir('zod'), 'src', 'index.ts')],
    target: 'es2020',
  });
  write('zod/zod.bundle.js', bundled.code);
  const step1 = write('zod/zod.bundle.js.map', bundled.map);
  const min = await minifyStep(bundled.code, 'zod.bundle.js', 'zod.min.js', true);
  write('zod/zod.min.js', min.code);
  const step2 = write('zod/zod.min.js.map', min.map);
  return { title: 'zod src/*.ts → esbuild bundle → terser', chains: [[step2, step1]] };
}

function filesUnder(dir, test) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(full, test));
    else if (test(entry.name)) found.push(full);
  }
  return found.sort();
}

// Every module of rxjs's src/internal (its index files, which only re-export,
// are outside that folder), one chain each, as a build that compiles and
// minifies file by file would leave them: esbuild turns each TypeScript file
// into ES2015, terser minifies the result.
async function makeRxjsModuleChains() {
  const src = path.join(packageDir('rxjs'), 'src');
  const files = filesUnder(path.join(src, 'internal'), (name) => name.endsWith('.ts') && !name.endsWith('.d.ts'));
  log(`rxjs-modules: compiling and minifying ${files.length} modules`);
  const chains = [];
  for (const file of files) {
    const id = `m${String(chains.length).padStart(3, '0')}`;
    const name = path.relative(src, file).split(path.sep).join('/');
    const base = path.basename(name, '.ts');
    const loweredName = `${base}.js`;
    const minName = `${base}.min.js`;
    const lowered = await lower(fs.readFileSync(file, 'utf8'), name, 'ts');
    const min = await minifyStep(lowered.code, loweredName, minName, true);
    const step1 = write(`rxjs-modules/${id}/${loweredName}.map`, lowered.map);
    const step2 = write(`rxjs-modules/${id}/${minName}.map`, min.map);
    chains.push([step2, step1]);
  }
  return { title: `${chains.length} rxjs modules, one chain each (src/*.ts → esbuild ES2015 → terser)`, chains };
}

// Each generator owns the folder of its name. `from` lists the packages its
// output depends on: a different installed version remakes the entry.
const GENERATORS = [
  { name: 'typescript', version: 1, from: ['typescript', 'esbuild', 'terser'], make: makeTypescriptChain },
  {
    name: 'project',
    version: 1,
    from: ['esbuild', 'terser', '@jridgewell/remapping', '@jridgewell/trace-mapping', '@jridgewell/gen-mapping', '@jridgewell/sourcemap-codec'],
    make: makeProjectChain,
  },
  { name: 'rxjs', version: 1, from: ['rxjs', 'tslib', 'esbuild', 'terser'], make: makeRxjsChain },
  { name: 'zod', version: 1, from: ['zod', 'esbuild', 'terser'], make: makeZodChain },
  { name: 'rxjs-modules', version: 2, from: ['rxjs', 'esbuild', 'terser'], make: makeRxjsModuleChains },
  { name: 'mixed-modules', version: 1, from: ['typescript', 'esbuild', 'terser', 'source-map', '@jridgewell/remapping'], make: makeMixedModuleChains },
];

export const CHAIN_NAMES = GENERATORS.map((g) => g.name);

function readManifest() {
  try {
    const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
    return manifest.format === FORMAT ? manifest : null;
  } catch {
    return null;
  }
}

const sameFrom = (a = {}, b) => Object.keys(b).length === Object.keys(a).length && Object.entries(b).every(([k, v]) => a[k] === v);

// Returns the entries of the manifest in a fixed order, each { name, title,
// chains: [[map, ...], ...] }, making those that are missing or out of date
// first (all of them when asked to).
export async function ensureChains({ regenerate = false } = {}) {
  let manifest = regenerate ? null : readManifest();
  if (!manifest) {
    // The layout before entries had versions kept the small chains here.
    fs.rmSync(path.join(generatedDir, 'modules'), { recursive: true, force: true });
    manifest = { format: FORMAT, entries: {} };
  }
  fs.mkdirSync(generatedDir, { recursive: true });
  const started = Date.now();
  let made = 0;
  for (const g of GENERATORS) {
    const from = Object.fromEntries(g.from.map((p) => [p, packageVersion(p)]));
    const entry = manifest.entries[g.name];
    if (entry && entry.version === g.version && sameFrom(entry.from, from)) continue;
    // Only this generator's own folder: others keep their inputs here too.
    fs.rmSync(path.join(generatedDir, g.name), { recursive: true, force: true });
    const t0 = Date.now();
    const { title, chains } = await g.make();
    manifest.entries[g.name] = { version: g.version, from, title, chains };
    // Written after every entry, so an interrupted run keeps what it made.
    fs.writeFileSync(manifestPath, `${JSON.stringify(manifest, null, 2)}\n`);
    log(`${g.name}: made in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
    made += 1;
  }
  if (made) log(`done in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  return GENERATORS.map((g) => ({ name: g.name, ...manifest.entries[g.name] }));
}

export function readMap(rel) {
  return fs.readFileSync(path.join(generatedDir, rel), 'utf8');
}

export function readMapBuffer(rel) {
  return fs.readFileSync(path.join(generatedDir, rel));
}
