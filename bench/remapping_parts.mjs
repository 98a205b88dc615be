// Where one small chain's time goes in morlin-sourcemap/remapping: the 245
// per-module rxjs chains (bench/chains.mjs), texts and objects in, each
// repeat after a full collection (the process restarts itself with
// --expose-gc). Rows, in microseconds per chain:
//   call        the whole call and its use (toString() for texts, every
//               field read for objects)
//   native      the one native call alone, with the arguments the call gave it
//   JavaScript  the rest: reading objects, the loader calls, the result object
//
//   node bench/remapping_parts.mjs [--repeats N]
// With a malloc counter preloaded that prints "MALLOCS <n>" at exit, run it
// twice with different --repeats to get allocations per chain.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { ensureChains, readMap } from './chains.mjs';
import { settle } from './timing.mjs';

const script = fileURLToPath(import.meta.url);
const args = process.argv.slice(2);
if (typeof globalThis.gc !== 'function') {
  const child = spawnSync(process.execPath, ['--expose-gc', script, ...args], { stdio: 'inherit' });
  process.exit(child.status ?? 1);
}
const require = createRequire(import.meta.url);
const here = path.dirname(script);
const remapping = require(path.join(here, '..', 'lib', 'remapping'));
const { SourceMap } = require(path.join(here, '..', 'index.js'));
const native = SourceMap[Symbol.for('morlin-sourcemap.remapping')];
const at = args.indexOf('--repeats');
const repeats = at >= 0 ? Number(args[at + 1]) : 15;

const entries = await ensureChains();
const texts = entries.find((e) => e.name === 'rxjs-modules').chains.map((c) => c.map(readMap));
const objects = texts.map((c) => c.map((t) => JSON.parse(t)));
const none = () => null;
const readAll = (map) => map.mappings.length + map.sources.length + map.names.length + (map.sourcesContent?.length ?? 0);

// The arguments of each chain's native call.
function capture(chains) {
  const calls = [];
  const quick = native.quick;
  native.quick = (...a) => {
    calls.push(a);
    return quick(...a);
  };
  try {
    for (const chain of chains) remapping(chain, none);
  } finally {
    native.quick = quick;
  }
  if (calls.length !== chains.length) throw new Error(`${calls.length} of ${chains.length} chains took the one-call merge`);
  return calls;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
async function perChain(run, count) {
  run();
  const times = [];
  for (let i = 0; i < repeats; i++) {
    await settle();
    const t0 = performance.now();
    run();
    times.push(performance.now() - t0);
  }
  return (median(times) * 1000) / count;
}

const lines = ['| input | call µs | native µs | JavaScript µs |', '|---|--:|--:|--:|'];
for (const [name, chains, use] of [
  ['texts', texts, (m) => m.toString()],
  ['objects', objects, readAll],
]) {
  const calls = capture(chains);
  const call = await perChain(() => {
    for (const chain of chains) use(remapping(chain, none));
  }, chains.length);
  const alone = await perChain(() => {
    for (const a of calls) native.quick(...a);
  }, chains.length);
  lines.push(`| ${name} | ${call.toFixed(1)} | ${alone.toFixed(1)} | ${(call - alone).toFixed(1)} |`);
}
console.log(lines.join('\n'));

// The floor of the texts' row: the least a drop-in must do around its merge
// through Node-API, with no merge at all. The loader is called for each source
// of the last map with its context, one native call (bench/floor_addon.cpp,
// built with the tests) reads the texts and makes a text as long as the merged
// one, and a result of remapping's shape holds it. Timed beside the whole call
// and remapping itself, in turns; the ratios are remapping's time over each.
let floorAddon = null;
try {
  floorAddon = require(path.join(here, '..', 'build', 'bench_floor.node'));
} catch {
  console.log('\n(no floor: build/bench_floor.node is built with the tests, `npm test`)');
}
if (floorAddon !== null) {
  const theirs = require('@jridgewell/remapping');
  const lengths = texts.map((chain) => remapping(chain, none).toString().length);
  const lastSources = texts.map((chain) => JSON.parse(chain[chain.length - 1]).sources ?? []);
  class FloorResult {
    constructor(text, sources) {
      this.version = 3;
      this.file = undefined;
      this.mappings = '';
      this.names = [];
      this.ignoreList = [];
      this.sourceRoot = undefined;
      this.sources = sources;
      this.sourcesContent = [];
      this.text = text;
    }
    toString() {
      return this.text;
    }
  }
  const floorCall = (chain, i) => {
    const [text] = floorAddon.floor(chain, lengths[i]);
    const sources = lastSources[i];
    for (let k = 0; k < sources.length; k++) {
      const ctx = { importer: '', depth: 1, source: sources[k], content: undefined, ignore: undefined };
      none(ctx.source, ctx);
    }
    return new FloorResult(text, sources);
  };
  const runs = {
    remapping: () => {
      for (const chain of texts) theirs(chain, none).toString();
    },
    ours: () => {
      for (const chain of texts) remapping(chain, none).toString();
    },
    floor: () => {
      for (let i = 0; i < texts.length; i++) floorCall(texts[i], i).toString();
    },
  };
  const times = Object.fromEntries(Object.keys(runs).map((key) => [key, []]));
  for (const run of Object.values(runs)) run();
  for (let r = 0; r < repeats; r++) {
    for (const [key, run] of Object.entries(runs)) {
      await settle();
      const t0 = performance.now();
      run();
      times[key].push(performance.now() - t0);
    }
  }
  const perChainOf = (key) => (median(times[key]) * 1000) / texts.length;
  const theirsPerChain = perChainOf('remapping');
  const floorLines = ['| texts, in turns | µs per chain | remapping / it |', '|---|--:|--:|'];
  for (const key of Object.keys(runs)) {
    const us = perChainOf(key);
    floorLines.push(`| ${key} | ${us.toFixed(1)} | ${(theirsPerChain / us).toFixed(1)}x |`);
  }
  console.log(`\n${floorLines.join('\n')}`);
}
