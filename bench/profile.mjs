// Runs only SourceMap.mergeMaps(chain).toString() in a loop, for profilers:
//   perf record -g node --perf-basic-prof bench/profile.mjs typescript 30
//   node --cpu-prof bench/profile.mjs modules 20
// The chains must exist (node bench/run.mjs --generate-only).
import { ensureChains, readMap } from './chains.mjs';
import { loadOurs } from './peers.mjs';

const [name = 'typescript', repeats = '20', modulePath] = process.argv.slice(2);
const manifest = await ensureChains();
const entry = [...manifest.chains.map((c) => ({ ...c, chains: [c.maps] })), ...manifest.sets].find((c) => c.name === name);
if (!entry) throw new Error(`no chain named ${name}`);
const chains = entry.chains.map((maps) => maps.map(readMap));
const SourceMap = loadOurs(modulePath);
let bytes = 0;
let merge = 0;
let write = 0;
for (let r = 0; r < Number(repeats); r++) {
  for (const texts of chains) {
    const t0 = performance.now();
    const merged = SourceMap.mergeMaps(texts);
    const t1 = performance.now();
    bytes += merged.toString().length;
    merge += t1 - t0;
    write += performance.now() - t1;
  }
}
console.log(`${name}: ${repeats} repeats, mergeMaps ${(merge / repeats).toFixed(2)} ms, toString ${(write / repeats).toFixed(2)} ms per repeat (${bytes} chars)`);
