// Runs only SourceMap.mergeMaps(chain).toString() in a loop, for profilers:
//   perf record -g node --perf-basic-prof bench/profile.mjs typescript 30
//   node --cpu-prof bench/profile.mjs rxjs-modules 20
//   node bench/profile.mjs typescript 20 --buffers   the maps as Buffers
// Names are those of bench/chains.mjs (typescript, project, rxjs, zod,
// rxjs-modules, mixed-modules); the chains are made first if missing.
import { ensureChains, readMap, readMapBuffer } from './chains.mjs';
import { loadOurs } from './peers.mjs';

const args = process.argv.slice(2);
const buffers = args.includes('--buffers');
const [name = 'typescript', repeats = '20', modulePath] = args.filter((a) => a !== '--buffers');
const entries = await ensureChains();
const entry = entries.find((e) => e.name === name);
if (!entry) throw new Error(`no chain named ${name}; chains: ${entries.map((e) => e.name).join(', ')}`);
const chains = entry.chains.map((maps) => maps.map(buffers ? readMapBuffer : readMap));
const SourceMap = loadOurs(modulePath);
if (buffers) {
  try {
    SourceMap.mergeMaps([Buffer.from('{"version":3,"sources":[],"names":[],"mappings":""}')]);
  } catch (error) {
    if (error?.code !== 'StringExpected') throw error;
    console.error('Buffers: not supported by this build');
    process.exit(1);
  }
}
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
console.log(`${name}${buffers ? ' (Buffers)' : ''}: ${repeats} repeats, mergeMaps ${(merge / repeats).toFixed(2)} ms, toString ${(write / repeats).toFixed(2)} ms per repeat (${bytes} chars)`);
