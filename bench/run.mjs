// Times SourceMap.mergeMaps(chain).toString() against @jridgewell/remapping,
// Mozilla source-map and a floor (moving the texts only), side by side in one
// process, on real chains made by esbuild and terser (bench/chains.mjs).
// Peak memory is measured per library in a fresh child process.
//
//   node bench/run.mjs                 generate the chains if missing, then measure
//   node bench/run.mjs --regenerate    rebuild the chains first
//   node bench/run.mjs --quick         fewer repeats, for a quick look
//   node bench/run.mjs --no-rss        skip the child processes
//   node bench/run.mjs --module PATH   measure a morlin_sourcemap.node built elsewhere
//   node bench/run.mjs --generate-only only make the chains
//   node bench/run.mjs --child LIB CHAIN   (internal) one run, prints its peak RSS
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import { ensureChains, generatedDir, readMap } from './chains.mjs';
import { LIBS, linkNames, loadOurs, makeRunners } from './peers.mjs';
import { agreement, analyse, sumAnalyses } from './sanity.mjs';

const script = fileURLToPath(import.meta.url);
const args = process.argv.slice(2);
const flag = (name) => args.includes(name);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

// The JavaScript peers need more heap than the default on the large chain, and
// every timed run starts from a collected heap; both need node flags, so the
// benchmark restarts itself with them.
const NODE_FLAGS = ['--expose-gc', '--max-old-space-size=16384'];
if (typeof globalThis.gc !== 'function') {
  const child = spawnSync(process.execPath, [...NODE_FLAGS, script, ...args], { stdio: 'inherit' });
  process.exit(child.status ?? 1);
}

const modulePath = option('--module');
const quick = flag('--quick');

// Repeats after one warm-up run; the slowest peer gets fewer on the large chain.
function repeatsFor(chainName, lib) {
  if (quick) return lib === 'source-map' && chainName === 'typescript' ? 1 : 3;
  if (chainName === 'typescript') return { ours: 15, floor: 15, remapping: 7, 'source-map': 3 }[lib];
  return 15;
}

function loadChain(maps) {
  const texts = maps.map(readMap);
  return { texts, links: linkNames(texts), bytes: texts.reduce((n, t) => n + Buffer.byteLength(t), 0) };
}

// Every measured item is either one chain or a set of chains merged one call each.
function loadItems(manifest, only) {
  const wanted = (entry) => only === undefined || entry.name === only;
  const items = manifest.chains.filter(wanted).map((c) => ({ name: c.name, title: c.title, chains: [loadChain(c.maps)] }));
  for (const s of manifest.sets.filter(wanted)) items.push({ name: s.name, title: s.title, chains: s.chains.map(loadChain) });
  for (const item of items) item.bytes = item.chains.reduce((n, c) => n + c.bytes, 0);
  return items;
}

const outputFile = (name) => path.join(generatedDir, 'outputs', `${name}.json`);

async function runAll(runner, item) {
  const results = [];
  for (const chain of item.chains) results.push(await runner(chain));
  return results;
}

// ---------------------------------------------------------------------------
// Child: one run of one library on one item, then its peak RSS.
if (flag('--child')) {
  const [lib, name] = args.slice(args.indexOf('--child') + 1);
  const manifest = await ensureChains();
  const [item] = loadItems(manifest, name);
  if (!item) throw new Error(`no chain named ${name}`);
  if (lib === 'floor') {
    const outputs = JSON.parse(fs.readFileSync(outputFile(name), 'utf8'));
    item.chains.forEach((c, i) => (c.output = outputs[i]));
  }
  if (lib !== 'load') {
    const runner = makeRunners(loadOurs(modulePath))[lib];
    // Results are dropped as they come, as a build tool writing each map out would.
    for (const chain of item.chains) await runner(chain);
  }
  // resourceUsage().maxRSS (KiB) is the high-water mark of the process, and
  // Linux carries it over from the parent through fork and exec: a child of a
  // parent holding 600 MB reports at least 600 MB. VmHWM is the peak of this
  // process image alone, so that is the figure reported.
  const status = fs.readFileSync('/proc/self/status', 'utf8');
  const hwm = /^VmHWM:\s*(\d+) kB$/m.exec(status);
  const maxRSS = process.resourceUsage().maxRSS * 1024;
  process.stdout.write(JSON.stringify({ peak: hwm ? Number(hwm[1]) * 1024 : maxRSS, maxRSS }));
  process.exit(0);
}

// ---------------------------------------------------------------------------
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const mb = (bytes) => (bytes / 1e6).toFixed(1);
const ms = (t) => (t >= 100 ? t.toFixed(0) : t >= 10 ? t.toFixed(1) : t.toFixed(2));
const ratio = (r) => (r >= 10 ? r.toFixed(0) : r.toFixed(1));
const pct = (x) => `${(100 * x).toFixed(2)}%`;
const log = (...a) => console.error(...a);

async function measure(item, runners) {
  const times = Object.fromEntries(LIBS.map((l) => [l, []]));
  const mergeOnly = [];
  // Ours is timed in two parts as well, to tell the merge from the writing.
  const oursSplit = (chain) => {
    const t0 = performance.now();
    const merged = runners.SourceMap.mergeMaps(chain.texts);
    const t1 = performance.now();
    const text = merged.toString();
    mergeOnly.push(t1 - t0);
    return text;
  };
  const timed = async (lib) => {
    globalThis.gc();
    const t0 = performance.now();
    if (lib === 'ours') {
      for (const chain of item.chains) oursSplit(chain);
    } else {
      for (const chain of item.chains) await runners[lib](chain);
    }
    return performance.now() - t0;
  };
  const reps = Object.fromEntries(LIBS.map((l) => [l, repeatsFor(item.name, l)]));
  for (const lib of LIBS) await timed(lib); // warm-up
  mergeOnly.length = 0;
  // Round robin, so a noisy moment of the machine hits every library alike.
  const most = Math.max(...Object.values(reps));
  for (let r = 0; r < most; r++) {
    for (const lib of LIBS) if (r < reps[lib]) times[lib].push(await timed(lib));
  }
  // For a set, mergeOnly holds one entry per chain per repeat; sum per repeat.
  const perRepeat = [];
  for (let r = 0; r < reps.ours; r++) {
    perRepeat.push(mergeOnly.slice(r * item.chains.length, (r + 1) * item.chains.length).reduce((a, b) => a + b, 0));
  }
  return {
    median: Object.fromEntries(LIBS.map((l) => [l, median(times[l])])),
    repeats: reps,
    mergeOnly: median(perRepeat),
  };
}

function childRss(lib, name) {
  const child = spawnSync(
    process.execPath,
    [...NODE_FLAGS, script, '--child', lib, name, ...(modulePath ? ['--module', modulePath] : [])],
    { encoding: 'utf8', maxBuffer: 1 << 20 },
  );
  if (child.status !== 0) throw new Error(`child ${lib} ${name} failed:\n${child.stderr}`);
  return JSON.parse(child.stdout);
}

function machine() {
  const cpuinfo = fs.readFileSync('/proc/cpuinfo', 'utf8');
  const model = /^model name\s*:\s*(.*)$/m.exec(cpuinfo)?.[1] ?? 'unknown';
  const nproc = spawnSync('nproc', { encoding: 'utf8' }).stdout.trim();
  return { model, cores: os.cpus().length, nproc, node: process.version, memory: `${(os.totalmem() / 2 ** 30).toFixed(0)} GiB` };
}

// ---------------------------------------------------------------------------
const started = performance.now();
const manifest = await ensureChains({ regenerate: flag('--regenerate') });
const generatedIn = performance.now() - started;
if (flag('--generate-only')) process.exit(0);

const SourceMap = loadOurs(modulePath);
const runners = { ...makeRunners(SourceMap), SourceMap };
const items = loadItems(manifest);
const m = machine();
log(`machine: ${m.model}, ${m.cores} cores (nproc ${m.nproc}), ${m.memory}; node ${m.node}`);

// Sanity: one run of every library, checked, before any timing.
log('\nsanity: is every result really composed?');
for (const item of items) {
  const outputs = {};
  for (const lib of ['ours', 'remapping', 'source-map']) outputs[lib] = await runAll(runners[lib], item);
  fs.mkdirSync(path.dirname(outputFile(item.name)), { recursive: true });
  fs.writeFileSync(outputFile(item.name), JSON.stringify(outputs.ours));
  item.chains.forEach((c, i) => (c.output = outputs.ours[i]));
  const per = {};
  for (const lib of Object.keys(outputs)) {
    per[lib] = outputs[lib].map((json, i) => {
      const texts = item.chains[i].texts;
      return analyse(json, JSON.parse(texts[texts.length - 1]).sources);
    });
  }
  const analyses = {};
  const agree = {};
  for (const lib of Object.keys(outputs)) {
    analyses[lib] = sumAnalyses(per[lib]);
    // Weighted by each chain's resolved segments, so a set reads as one map.
    const shares = per[lib].map((a, i) => [agreement(a, per.remapping[i]), a.resolved]);
    const weight = shares.reduce((n, [, w]) => n + w, 0);
    agree[lib] = shares.reduce((n, [s, w]) => n + s * w, 0) / (weight || 1);
  }
  log(`  ${item.name}: ${item.title}; ${item.chains.length} chain(s), ${mb(item.bytes)} MB of input maps`);
  for (const lib of Object.keys(outputs)) {
    const a = analyses[lib];
    const extra = lib === 'remapping' ? '' : `; same original as remapping for ${pct(agree[lib])} of its resolved segments`;
    log(
      `    ${lib.padEnd(10)} ${mb(a.bytes)} MB out, ${a.sources} sources (first-step sources present ${a.firstPresent}/${a.firstTotal}, with content ${a.firstWithContent}), ` +
        `${a.segments} segments, ${a.resolved} resolved, ${pct(a.resolved ? a.intoFirst / a.resolved : 0)} of them into first-step sources${extra}`,
    );
    if (a.firstPresent !== a.firstTotal || a.resolved === 0 || a.intoFirst < 0.95 * a.resolved) {
      log(`    ${lib}: NOT a composition of the chain`);
    } else if (a.intoFirst !== a.resolved) {
      log(`    ${lib}: keeps ${a.resolved - a.intoFirst} segments on an intermediate file where the earlier map has no mapping (its documented behaviour)`);
    }
  }
  item.sanity = { analyses, agree };
}

log('\ntiming (medians of repeats after a warm-up; every run starts after a full GC)');
for (const item of items) {
  item.time = await measure(item, runners);
  const t = item.time.median;
  log(`  ${item.name}: ours ${ms(t.ours)} ms (merge ${ms(item.time.mergeOnly)}), remapping ${ms(t.remapping)}, source-map ${ms(t['source-map'])}, floor ${ms(t.floor)}`);
}

if (!flag('--no-rss')) {
  log('\npeak RSS, one fresh process per library and chain');
  for (const item of items) {
    item.rss = {};
    for (const lib of ['load', ...LIBS]) item.rss[lib] = childRss(lib, item.name).peak;
    log(`  ${item.name}: ${['load', ...LIBS].map((l) => `${l} ${mb(item.rss[l])} MB`).join(', ')}`);
  }
}

// ---------------------------------------------------------------------------
const lines = [];
lines.push('| chain | input maps | ours ms | remapping ms | source-map ms | floor ms | remapping / ours | source-map / ours | ours / floor |');
lines.push('|---|--:|--:|--:|--:|--:|--:|--:|--:|');
for (const item of items) {
  const t = item.time.median;
  lines.push(
    `| ${item.name} | ${mb(item.bytes)} MB | ${ms(t.ours)} | ${ms(t.remapping)} | ${ms(t['source-map'])} | ${ms(t.floor)} | ` +
      `${ratio(t.remapping / t.ours)}x | ${ratio(t['source-map'] / t.ours)}x | ${ratio(t.ours / t.floor)}x |`,
  );
}
if (items.every((i) => i.rss)) {
  lines.push('');
  // In brackets: above the process that only loaded the texts.
  lines.push('| chain | peak RSS: texts loaded only | ours | remapping | source-map | floor | remapping / ours | same, above loaded |');
  lines.push('|---|--:|--:|--:|--:|--:|--:|--:|');
  const above = (r, lib) => Math.max(r[lib] - r.load, 0);
  const cell = (r, lib) => `${mb(r[lib])} MB (+${mb(above(r, lib))})`;
  for (const item of items) {
    const r = item.rss;
    lines.push(
      `| ${item.name} | ${mb(r.load)} MB | ${cell(r, 'ours')} | ${cell(r, 'remapping')} | ${cell(r, 'source-map')} | ${cell(r, 'floor')} | ` +
        `${ratio(r.remapping / r.ours)}x | ${above(r, 'ours') > 0 ? `${ratio(above(r, 'remapping') / above(r, 'ours'))}x` : '-'} |`,
    );
  }
}
lines.push('');
for (const item of items) {
  const reps = item.time.repeats;
  lines.push(`- ${item.name}: ${item.title}; repeats ours ${reps.ours}, remapping ${reps.remapping}, source-map ${reps['source-map']}, floor ${reps.floor}; ours spends ${ms(item.time.mergeOnly)} ms in mergeMaps, the rest in toString`);
}
lines.push(`- machine: ${m.model}, ${m.cores} cores (nproc ${m.nproc}), ${m.memory}; node ${m.node}`);

const large = items.find((i) => i.name === 'typescript');
const small = items.find((i) => i.name === 'modules');
const check = (ok, text) => `- ${ok ? 'met' : 'MISSED'}: ${text}`;
const targets = [];
if (large) {
  const t = large.time.median;
  targets.push(check(t.remapping / t.ours >= 15, `large chain at least 15x faster than remapping (${ratio(t.remapping / t.ours)}x)`));
  targets.push(check(t.ours / t.floor <= 3, `large chain within 3x the floor (${ratio(t.ours / t.floor)}x)`));
  if (large.rss) {
    targets.push(check(large.rss.ours * 3 <= large.rss.remapping, `large chain peak RSS at most a third of remapping's (${mb(large.rss.ours)} vs ${mb(large.rss.remapping)} MB)`));
  }
}
if (small) {
  const t = small.time.median;
  targets.push(check(t.remapping / t.ours >= 10, `small-chain set at least 10x faster than remapping in total (${ratio(t.remapping / t.ours)}x)`));
}

console.log(['', ...lines, '', 'targets:', ...targets].join('\n'));
const total = (performance.now() - started) / 1000;
console.log(`\nbench took ${total.toFixed(0)} s${generatedIn > 1000 ? `, of which generating the chains ${(generatedIn / 1000).toFixed(0)} s` : ''}`);
fs.writeFileSync(
  path.join(generatedDir, 'results.json'),
  JSON.stringify({ machine: m, items: items.map(({ chains, ...rest }) => rest), table: lines, targets }, null, 2),
);
