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
