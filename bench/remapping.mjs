// morlin-sourcemap/remapping against @jridgewell/remapping, side by side in
// one process, every repeat after a full collection (the process restarts
// itself with --expose-gc). Rows:
//   typescript     the typescript chain (bench/chains.mjs), texts in, toString() out
//   tree           a real tree: rxjs's src/internal modules compiled one by one by
//                  tsc (each with its own map), bundled by esbuild, minified by
//                  terser; the loader hands over each module's map (texts in memory)
//   modules-text   the per-module rxjs chains, texts in, toString() out
//   modules-object the same chains as objects (parsed beforehand), every field read
// Peak RSS of the typescript row is measured per library in a fresh process.
//
//   node bench/remapping.mjs [--quick] [--no-rss] [--child LIB]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { minify } from 'terser';
import { ensureChains, generatedDir, readMap } from './chains.mjs';
import { settle } from './timing.mjs';

const require = createRequire(import.meta.url);
const script = fileURLToPath(import.meta.url);
const here = path.dirname(script);
const args = process.argv.slice(2);
if (typeof globalThis.gc !== 'function') {
  const child = spawnSync(process.execPath, ['--expose-gc', '--max-old-space-size=16384', script, ...args], { stdio: 'inherit' });
  process.exit(child.status ?? 1);
}
const quick = args.includes('--quick');
const ours = require(path.join(here, '..', 'lib', 'remapping'));
const theirs = require('@jridgewell/remapping');
const ts = require('typescript');

// The tree, made once and kept in bench/generated/remapping-tree/.
async function makeTree() {
  const dir = path.join(generatedDir, 'remapping-tree');
  const manifest = path.join(dir, 'tree.json');
  if (fs.existsSync(manifest)) return JSON.parse(fs.readFileSync(manifest, 'utf8'));
  const src = path.join(here, '..', 'node_modules', 'rxjs', 'src');
  const out = path.join(dir, 'modules');
  const files = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const full = path.join(d, e.name);
      if (e.isDirectory()) walk(full);
      else if (e.name.endsWith('.ts') && !e.name.endsWith('.d.ts') && e.name !== 'umd.ts') files.push(full);
    }
  };
  walk(path.join(src, 'internal'));
  const maps = {};
  for (const file of files) {
    const rel = path.relative(src, file).replace(/\.ts$/, '.js');
    const result = ts.transpileModule(fs.readFileSync(file, 'utf8'), {
      fileName: path.basename(file),
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2017, sourceMap: true, inlineSources: true },
    });
    const target = path.join(out, rel);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, result.outputText.replace(/^\/\/# sourceMappingURL=.*$/m, ''));
    maps[`modules/${rel.split(path.sep).join('/')}`] = result.sourceMapText;
  }
  const entry = Object.keys(maps).map((m, i) => `export * as m${i} from './${m}';`).join('\n');
  const bundled = await build({
    stdin: { contents: entry, resolveDir: dir, sourcefile: 'entry.js' },
    bundle: true, format: 'esm', sourcemap: 'external', sourcesContent: true,
    outfile: path.join(dir, 'bundle.js'), write: false, logLevel: 'silent', external: ['tslib'],
  });
  const code = bundled.outputFiles.find((f) => f.path.endsWith('.js')).text;
  const bundleMap = bundled.outputFiles.find((f) => f.path.endsWith('.map')).text;
  const min = await minify({ 'bundle.js': code }, { module: true, sourceMap: { filename: 'bundle.min.js', includeSources: true } });
  const tree = { maps: [min.map, bundleMap], modules: maps };
  fs.writeFileSync(manifest, JSON.stringify(tree));
  return tree;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
async function time(run, repeats) {
  run();
  const times = [];
  for (let i = 0; i < repeats; i++) {
    await settle();
    const t0 = performance.now();
    run();
    times.push(performance.now() - t0);
  }
  return median(times);
}

const entries = await ensureChains();
const entry = (name) => entries.find((e) => e.name === name);
const tsChain = entry('typescript').chains[0].map(readMap);
const moduleChains = entry('rxjs-modules').chains.map((c) => c.map(readMap));
const moduleObjects = moduleChains.map((c) => c.map((t) => JSON.parse(t)));
const tree = await makeTree();
const treeLoader = (file) => tree.modules[file] ?? null;
const none = () => null;
const readAll = (map) => map.mappings.length + map.sources.length + map.names.length + (map.sourcesContent?.length ?? 0);

const ROWS = {
  typescript: (lib) => () => lib(tsChain, none).toString(),
  tree: (lib) => () => lib(tree.maps, treeLoader).toString(),
  'modules-text': (lib) => () => {
    for (const chain of moduleChains) lib(chain, none).toString();
  },
  'modules-object': (lib) => () => {
    for (const chain of moduleObjects) readAll(lib(chain, none));
  },
};

const childIndex = args.indexOf('--child');
if (childIndex >= 0) {
  const lib = args[childIndex + 1];
  if (lib !== 'load') ROWS.typescript(lib === 'ours' ? ours : theirs)();
  const hwm = /^VmHWM:\s*(\d+) kB$/m.exec(fs.readFileSync('/proc/self/status', 'utf8'));
  process.stdout.write(String(Number(hwm[1]) * 1024));
  process.exit(0);
}

// Every row's outputs agree before anything is timed.
for (const [name, row] of Object.entries(ROWS)) {
  if (name === 'modules-object') continue;
  const outputs = [];
  for (const lib of [ours, theirs]) {
    const texts = [];
    const orig = lib;
    if (name === 'modules-text') for (const chain of moduleChains) texts.push(orig(chain, none).toString());
    else texts.push(row((i, l) => orig(i, l))());
    outputs.push(texts);
  }
  if (outputs[0].some((t, i) => t !== outputs[1][i])) throw new Error(`${name}: the outputs differ`);
}

const lines = ['| row | ours ms | remapping ms | remapping / ours |', '|---|--:|--:|--:|'];
for (const [name, row] of Object.entries(ROWS)) {
  const repeats = quick ? 3 : name === 'typescript' ? 7 : 15;
  const a = await time(row(ours), repeats);
  const b = await time(row(theirs), quick ? 2 : name === 'typescript' ? 5 : 15);
  lines.push(`| ${name} | ${a.toFixed(2)} | ${b.toFixed(2)} | ${(b / a).toFixed(1)}x |`);
  console.error(lines.at(-1));
}
if (!args.includes('--no-rss')) {
  const rss = (lib) => Number(spawnSync(process.execPath, ['--expose-gc', '--max-old-space-size=16384', script, '--child', lib], { encoding: 'utf8' }).stdout);
  const [load, o, t] = ['load', 'ours', 'theirs'].map(rss);
  lines.push('', `peak RSS on the typescript chain: texts loaded ${(load / 1e6).toFixed(0)} MB; growth above that: ours +${((o - load) / 1e6).toFixed(0)} MB, remapping +${((t - load) / 1e6).toFixed(0)} MB (${((t - load) / Math.max(o - load, 1)).toFixed(1)}x)`);
}
console.log(lines.join('\n'));
