// Two or more builds of the module side by side in one process, through
// morlin-sourcemap/remapping: the rows of bench/remapping.mjs, every repeat
// after a full collection and a turn of the event loop, the builds taking
// turns. This machine's speed drifts by a third between runs; a change shows
// here, within one run, long before it shows in ratios of separate runs.
//
//   node bench/ab.mjs [--repeats N] [--rows tree,modules-text] A B ...
//
// Each build is a checkout with its module built (its lib/remapping and
// build/morlin_sourcemap.node, for example one made by git worktree), or a
// morlin_sourcemap.node alone, loaded with a fresh copy of this checkout's
// drop-in JavaScript (for a change to native code only: a copy of the module
// made before it). The outputs of all builds must agree.
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { ensureChains, generatedDir, readMap } from './chains.mjs';
import { settle } from './timing.mjs';

const require = createRequire(import.meta.url);
const script = fileURLToPath(import.meta.url);
const here = path.dirname(script);
if (typeof globalThis.gc !== 'function') {
  const child = spawnSync(process.execPath, ['--expose-gc', script, ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(child.status ?? 1);
}

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [value] = args.splice(at, 2).slice(1);
  return value;
};
const repeats = Number(option('--repeats', '31'));
const rows = option('--rows', 'tree,modules-text,modules-object').split(',');
const builds = args;
if (builds.length < 2) {
  console.error('usage: node bench/ab.mjs [--repeats N] [--rows a,b] A B ... (checkouts or .node files)');
  process.exit(2);
}

// The drop-in over one build: its JavaScript loaded afresh, so that each build
// has an entry of its own.
const entryFiles = ['index.js', 'resolve.js'].map((f) => path.join(here, '..', 'lib', 'remapping', f));
function entryOver(build) {
  if (fs.statSync(build).isDirectory()) return require(path.resolve(build, 'lib', 'remapping'));
  for (const file of entryFiles) delete require.cache[file];
  const { SourceMap } = require(path.resolve(build));
  return require(entryFiles[0]).withModule(SourceMap);
}
const entries = builds.map(entryOver);

const treeFile = path.join(generatedDir, 'remapping-tree', 'tree.json');
const chains = await ensureChains();
const moduleChains = chains.find((e) => e.name === 'rxjs-modules').chains.map((c) => c.map(readMap));
const moduleObjects = moduleChains.map((c) => c.map((t) => JSON.parse(t)));
const none = () => null;
const readAll = (map) => map.mappings.length + map.sources.length + map.names.length + (map.sourcesContent?.length ?? 0);
const ROWS = {
  tree: () => {
    if (!fs.existsSync(treeFile)) throw new Error('no tree yet: run node bench/remapping.mjs once');
    const tree = JSON.parse(fs.readFileSync(treeFile, 'utf8'));
    const loader = (file) => tree.modules[file] ?? null;
    return (lib) => lib(tree.maps, loader).toString();
  },
  'modules-text': () => (lib) => moduleChains.map((chain) => lib(chain, none).toString()).join('\n'),
  'modules-object': () => (lib) => {
    let read = 0;
    for (const chain of moduleObjects) read += readAll(lib(chain, none));
    return read;
  },
};

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const lines = [`| row | ${builds.map((b) => `${b} ms`).join(' | ')} | ${builds.slice(1).map((_, i) => `${i + 2} / 1`).join(' | ')} |`,
  `|---|${builds.map(() => '--:').join('|')}|${builds.slice(1).map(() => '--:').join('|')}|`];
for (const name of rows) {
  if (!ROWS[name]) throw new Error(`no row ${name}; rows: ${Object.keys(ROWS).join(', ')}`);
  const run = ROWS[name]();
  const outputs = entries.map((lib) => run(lib));
  if (outputs.some((o) => o !== outputs[0])) throw new Error(`${name}: the builds' outputs differ`);
  const times = entries.map(() => []);
  for (let r = 0; r < repeats; r++) {
    for (let k = 0; k < entries.length; k++) {
      await settle();
      const t0 = performance.now();
      run(entries[k]);
      times[k].push(performance.now() - t0);
    }
  }
  const medians = times.map(median);
  lines.push(`| ${name} | ${medians.map((m) => m.toFixed(3)).join(' | ')} | ${medians.slice(1).map((m) => (m / medians[0]).toFixed(2)).join(' | ')} |`);
  console.error(lines.at(-1));
}
console.log(lines.join('\n'));
