// Times SourceMap.mergeMaps(chain).toString() against @jridgewell/remapping,
// Mozilla source-map and a floor (moving the texts only), side by side in one
// process, on real chains made by esbuild and terser (bench/chains.mjs).
// Peak memory is measured per library in a fresh child process.
//
//   node bench/run.mjs                 generate the chains if missing, then measure
//   node bench/run.mjs --regenerate    rebuild the chains first
//   node bench/run.mjs --quick         fewer repeats, for a quick look
//   node bench/run.mjs --no-rss        skip the child processes
//   node bench/run.mjs --only a,b      measure only these rows (names as in the table)
//   node bench/run.mjs --module PATH   measure a morlin_sourcemap.node built elsewhere
//   node bench/run.mjs --json FILE     also write the results as JSON to FILE
//   node bench/run.mjs --generate-only only make the chains
//   node bench/run.mjs --child LIB ROW   (internal) one run, prints its peak RSS
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureChains, generatedDir, readMap, readMapBuffer } from './chains.mjs';
import { LIBS, VARIANT_OPTIONS, linkNames, loadOurs, makeRunners } from './peers.mjs';
import { agreement, analyse, sumAnalyses } from './sanity.mjs';
import { settle } from './timing.mjs';

const script = fileURLToPath(import.meta.url);
const args = process.argv.slice(2);
const flag = (name) => args.includes(name);
const option = (name) => {
  const i = args.indexOf(name);
  if (i < 0) return undefined;
  if (i + 1 >= args.length || args[i + 1].startsWith('--')) throw new Error(`${name} needs a value`);
  return args[i + 1];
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
const jsonPath = option('--json');
const onlyRows = option('--only')?.split(',');
const quick = flag('--quick');

// The rows of the tables, in order. A row is a chain (or a set of chains,
// merged one call each) and a variant of what the runners are given; the
// typescript chain is measured plain and in every variant.
const ROWS = [
  { name: 'typescript', chain: 'typescript', variant: 'plain' },
  { name: 'typescript-buffers', chain: 'typescript', variant: 'buffers' },
  { name: 'typescript-excludeContent', chain: 'typescript', variant: 'excludeContent' },
  { name: 'typescript-pruneSources', chain: 'typescript', variant: 'pruneSources' },
  { name: 'project', chain: 'project', variant: 'plain' },
  { name: 'rxjs', chain: 'rxjs', variant: 'plain' },
  { name: 'zod', chain: 'zod', variant: 'plain' },
  { name: 'rxjs-modules', chain: 'rxjs-modules', variant: 'plain' },
  { name: 'mixed-modules', chain: 'mixed-modules', variant: 'plain' },
];
if (onlyRows) {
  const unknown = onlyRows.filter((n) => !ROWS.some((r) => r.name === n));
  if (unknown.length) throw new Error(`no row named ${unknown.join(', ')}; rows: ${ROWS.map((r) => r.name).join(', ')}`);
}

// Repeats after one warm-up run; the slowest peers get fewer on the large chain.
function repeatsFor(row, lib) {
  const large = row.chain === 'typescript';
  if (quick) return lib === 'source-map' && large ? 1 : 3;
  if (large) return { ours: 15, floor: 15, remapping: 7, 'source-map': 3 }[lib];
  return 15;
}

// A chain as the runners take it. The variant decides what is kept: the
// buffers variant holds the maps as Buffers only (and its peers decode them in
// the timed run), every other one holds strings.
function loadChain(maps, variant) {
  const chain = { maps };
  if (variant === 'buffers') {
    chain.buffers = maps.map(readMapBuffer);
    chain.links = linkNames(chain.buffers);
    chain.bytes = chain.buffers.reduce((n, b) => n + b.length, 0);
  } else {
    chain.texts = maps.map(readMap);
    chain.links = linkNames(chain.texts);
    chain.bytes = chain.texts.reduce((n, t) => n + Buffer.byteLength(t), 0);
  }
  return chain;
}

// Rows of one chain share its texts; each row has chain objects of its own,
// since each row's floor moves that row's output.
function loadRows(entries, wanted) {
  const loaded = new Map();
  const rows = [];
  for (const row of ROWS.filter((r) => wanted(r.name))) {
    const entry = entries.find((e) => e.name === row.chain);
    const kind = row.variant === 'buffers' ? 'buffers' : 'texts';
    const key = `${row.chain}/${kind}`;
    if (!loaded.has(key)) loaded.set(key, entry.chains.map((maps) => loadChain(maps, row.variant)));
    rows.push({
      ...row,
      title: entry.title,
      steps: entry.chains[0].length,
      chains: loaded.get(key).map((c) => ({ ...c })),
    });
  }
  for (const row of rows) row.bytes = row.chains.reduce((n, c) => n + c.bytes, 0);
  return rows;
}

const outputFile = (name) => path.join(generatedDir, 'outputs', `${name}.json`);

async function runAll(runner, row) {
  const results = [];
  for (const chain of row.chains) results.push(await runner(chain));
  return results;
}

// ---------------------------------------------------------------------------
// Child: one run of one library on one row, then its peak RSS.
if (flag('--child')) {
  const [lib, name] = args.slice(args.indexOf('--child') + 1);
  const entries = await ensureChains();
  const [row] = loadRows(entries, (n) => n === name);
  if (!row) throw new Error(`no row named ${name}`);
  if (lib === 'floor') {
    const outputs = JSON.parse(fs.readFileSync(outputFile(name), 'utf8'));
    row.chains.forEach((c, i) => (c.output = outputs[i]));
  }
  if (lib !== 'load') {
    const runner = makeRunners(loadOurs(modulePath), row.variant)[lib];
    // Results are dropped as they come, as a build tool writing each map out would.
    for (const chain of row.chains) await runner(chain);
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
const ms = (t) => (t === undefined ? '-' : t >= 100 ? t.toFixed(0) : t >= 10 ? t.toFixed(1) : t.toFixed(2));
const ratio = (r) => (r === undefined || !Number.isFinite(r) ? '-' : `${r >= 10 ? r.toFixed(0) : r.toFixed(1)}x`);
const over = (a, b) => (a === undefined || b === undefined ? undefined : a / b);
const pct = (x) => `${(100 * x).toFixed(2)}%`;
const log = (...a) => console.error(...a);

async function measure(row, runners) {
  const libs = LIBS.filter((l) => runners[l]);
  const times = Object.fromEntries(libs.map((l) => [l, []]));
  const mergeOnly = [];
  // Ours is timed in two parts as well, to tell the merge from the writing.
  const oursSplit = (chain) => {
    const t0 = performance.now();
    const merged = runners.merge(chain);
    const t1 = performance.now();
    const text = merged.toString();
    mergeOnly.push(t1 - t0);
    return text;
  };
  const timed = async (lib) => {
    await settle();
    const t0 = performance.now();
    if (lib === 'ours') {
      for (const chain of row.chains) oursSplit(chain);
    } else {
      for (const chain of row.chains) await runners[lib](chain);
    }
    return performance.now() - t0;
  };
  const reps = Object.fromEntries(libs.map((l) => [l, repeatsFor(row, l)]));
  for (const lib of libs) await timed(lib); // warm-up
  mergeOnly.length = 0;
  // Round robin, so a noisy moment of the machine hits every library alike.
  const most = Math.max(...Object.values(reps));
  for (let r = 0; r < most; r++) {
    for (const lib of libs) if (r < reps[lib]) times[lib].push(await timed(lib));
  }
  // For a set, mergeOnly holds one entry per chain per repeat; sum per repeat.
  const perRepeat = [];
  for (let r = 0; r < reps.ours; r++) {
    perRepeat.push(mergeOnly.slice(r * row.chains.length, (r + 1) * row.chains.length).reduce((a, b) => a + b, 0));
  }
  return {
    median: Object.fromEntries(libs.map((l) => [l, median(times[l])])),
    samples: times,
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

function gitCommit() {
  try {
    const cwd = path.dirname(script);
    const head = execFileSync('git', ['rev-parse', '--short', 'HEAD'], { cwd, encoding: 'utf8' }).trim();
    const dirty = execFileSync('git', ['status', '--porcelain', '--untracked-files=no'], { cwd, encoding: 'utf8' }).trim();
    return dirty ? `${head} (with local changes)` : head;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------
// What this build of the module supports, tried at run time. A build without
// Buffer inputs throws StringExpected for one; a build without an option
// either throws InvalidArg for the options object or ignores it, which shows
// as a result equal to the plain one.
const TINY_MAP = '{"version":3,"sources":["a.js"],"sourcesContent":["a"],"names":[],"mappings":"AAAA"}';

function buffersSupport(SourceMap) {
  try {
    SourceMap.mergeMaps([Buffer.from(TINY_MAP)]);
    return null;
  } catch (error) {
    if (error?.code === 'StringExpected') return 'Buffers: not supported by this build';
    throw error;
  }
}

function optionSupport(SourceMap, variant, texts, plainOutput) {
  const [name] = Object.keys(VARIANT_OPTIONS[variant]);
  try {
    const out = SourceMap.mergeMaps(texts, VARIANT_OPTIONS[variant]).toString();
    return out === plainOutput ? `${name}: not supported by this build (the result equals the plain result)` : null;
  } catch (error) {
    if (error?.code === 'InvalidArg') return `${name}: not supported by this build (InvalidArg: ${error.message})`;
    throw error;
  }
}

// ---------------------------------------------------------------------------
const started = performance.now();
const entries = await ensureChains({ regenerate: flag('--regenerate') });
const generatedIn = performance.now() - started;
if (flag('--generate-only')) process.exit(0);

const SourceMap = loadOurs(modulePath);
const rows = loadRows(entries, (name) => !onlyRows || onlyRows.includes(name));
const m = machine();
const commit = gitCommit();
log(`machine: ${m.model}, ${m.cores} cores (nproc ${m.nproc}), ${m.memory}; node ${m.node}`);
log(`module: ${modulePath ? path.resolve(modulePath) : 'the package entry'}${commit ? `; checkout ${commit}` : ''}`);

// Sanity: one run of every library, checked, before any timing. The variants
// are also checked against the plain result of their chain.
log('\nsanity: is every result really composed?');
const plainOf = new Map(); // chain name -> our plain outputs
const plainOutputs = (row) => {
  if (!plainOf.has(row.chain)) {
    const texts = row.chains.map((c) => c.texts ?? c.buffers.map((b) => b.toString()));
    plainOf.set(row.chain, texts.map((t) => SourceMap.mergeMaps(t).toString()));
  }
  return plainOf.get(row.chain);
};
for (const row of rows) {
  row.runners = makeRunners(SourceMap, row.variant);
  const libs = LIBS.filter((l) => l !== 'floor' && row.runners[l]);
  log(`  ${row.name}: ${row.title}${row.variant === 'plain' ? '' : `, variant ${row.variant}`}; ${row.chains.length} chain(s), ${mb(row.bytes)} MB of input maps`);
  if (row.variant === 'buffers') row.skipped = buffersSupport(SourceMap);
  else if (row.variant !== 'plain') row.skipped = optionSupport(SourceMap, row.variant, row.chains[0].texts, plainOutputs(row)[0]);
  if (row.skipped) {
    log(`    skipped: ${row.skipped}`);
    continue;
  }
  const outputs = {};
  for (const lib of libs) outputs[lib] = await runAll(row.runners[lib], row);
  fs.mkdirSync(path.dirname(outputFile(row.name)), { recursive: true });
  fs.writeFileSync(outputFile(row.name), JSON.stringify(outputs.ours));
  row.chains.forEach((c, i) => (c.output = outputs.ours[i]));
  if (row.variant === 'plain') plainOf.set(row.chain, outputs.ours);
  const firstSources = row.chains.map((c) => {
    const first = c.texts ? c.texts[c.texts.length - 1] : c.buffers[c.buffers.length - 1].toString();
    return JSON.parse(first).sources;
  });
  // A chain with a step that left no source (a module of types only compiles
  // to no code) composes into nothing; it is timed, but not checked.
  const composing = row.chains.map((c) => !c.links.includes(null));
  const empty = composing.filter((x) => !x).length;
  if (empty) log(`    ${empty} chain(s) with a step that left no code: timed, not checked`);
  const per = {};
  for (const lib of libs) per[lib] = outputs[lib].map((json, i) => analyse(json, firstSources[i])).filter((_, i) => composing[i]);
  const analyses = {};
  const agree = {};
  for (const lib of libs) {
    analyses[lib] = sumAnalyses(per[lib]);
    // Weighted by each chain's resolved segments, so a set reads as one map.
    const shares = per[lib].map((a, i) => [agreement(a, per.remapping[i]), a.resolved]);
    const weight = shares.reduce((n, [, w]) => n + w, 0);
    agree[lib] = shares.reduce((n, [s, w]) => n + s * w, 0) / (weight || 1);
  }
  const problems = [];
  for (const lib of libs) {
    const a = analyses[lib];
    const extra = lib === 'remapping' ? '' : `; same original as remapping for ${pct(agree[lib])} of its resolved segments`;
    log(
      `    ${lib.padEnd(10)} ${mb(a.bytes)} MB out, ${a.sources} sources (first-step sources present ${a.firstPresent}/${a.firstTotal}, with content ${a.firstWithContent}), ` +
        `${a.segments} segments, ${a.resolved} resolved, ${pct(a.resolved ? a.intoFirst / a.resolved : 0)} of them into first-step sources${extra}`,
    );
    // A result that was not composed leads nowhere into the first step's
    // sources. source-map leaves a segment on the intermediate file where the
    // earlier map has no mapping at or before its column, which on the
    // per-module rxjs chains is near a tenth of them: reported, not failed.
    if (a.firstPresent !== a.firstTotal || a.resolved === 0 || a.intoFirst < 0.5 * a.resolved) {
      log(`    ${lib}: NOT a composition of the chain`);
      problems.push(`${lib}: not a composition of the chain`);
    } else if (a.intoFirst !== a.resolved) {
      log(`    ${lib}: keeps ${a.resolved - a.intoFirst} segments on an intermediate file where the earlier map has no mapping (its documented behaviour)`);
    }
  }
  // What each variant must keep of the plain result, and what it must change.
  if (row.variant !== 'plain') {
    const plain = plainOutputs(row);
    const checks = [];
    if (row.variant === 'buffers') {
      checks.push(['ours from Buffers is byte for byte ours from strings', outputs.ours.every((o, i) => o === plain[i])]);
    }
    if (row.variant === 'excludeContent') {
      const maps = outputs.ours.map((o) => JSON.parse(o));
      const plainMaps = plain.map((o) => JSON.parse(o));
      const noContent = (map) => !(map.sourcesContent ?? []).some((c) => typeof c === 'string' && c.length > 0);
      checks.push(['ours keeps no source content', maps.every(noContent)]);
      checks.push(['remapping keeps no source content', outputs.remapping.every((o) => noContent(JSON.parse(o)))]);
      checks.push([
        'ours keeps the sources and mappings of the plain result',
        maps.every((map, i) => map.mappings === plainMaps[i].mappings && JSON.stringify(map.sources) === JSON.stringify(plainMaps[i].sources)),
      ]);
    }
    if (row.variant === 'pruneSources') {
      const used = per.ours.map((a) => new Set(Array.from({ length: a.segments }, (_, k) => a.segs[6 * k + 2]).filter((s) => s >= 0)));
      checks.push(['ours lists only sources that a segment reaches', per.ours.every((a, i) => used[i].size === a.sources)]);
      const plainPer = plain.map((json, i) => analyse(json, firstSources[i])).filter((_, i) => composing[i]);
      checks.push([
        'ours gives every segment the original position of the plain result',
        per.ours.every((a, i) => a.segments === plainPer[i].segments && a.resolved === plainPer[i].resolved && agreement(a, plainPer[i]) === 1),
      ]);
    }
    for (const [what, ok] of checks) {
      log(`    ${ok ? 'ok' : 'FAILED'}: ${what}`);
      if (!ok) problems.push(`failed: ${what}`);
    }
  }
  row.sanity = { analyses, agree, problems };
}

log('\ntiming (medians of repeats after a warm-up; every run starts after a full GC)');
for (const row of rows.filter((r) => !r.skipped)) {
  row.time = await measure(row, row.runners);
  const t = row.time.median;
  log(`  ${row.name}: ours ${ms(t.ours)} ms (merge ${ms(row.time.mergeOnly)}), remapping ${ms(t.remapping)}, source-map ${ms(t['source-map'])}, floor ${ms(t.floor)}`);
}

if (!flag('--no-rss')) {
  log('\npeak RSS, one fresh process per library and row');
  for (const row of rows.filter((r) => !r.skipped)) {
    row.rss = {};
    const libs = ['load', ...LIBS.filter((l) => row.runners[l])];
    for (const lib of libs) row.rss[lib] = childRss(lib, row.name).peak;
    log(`  ${row.name}: ${libs.map((l) => `${l} ${mb(row.rss[l])} MB`).join(', ')}`);
  }
}

// ---------------------------------------------------------------------------
// The tables are markdown, printed alone on stdout (the log above goes to
// stderr), so that they paste into a note as they are.
const measured = rows.filter((r) => !r.skipped);
const mapsCell = (row) => (row.chains.length > 1 ? `${row.chains.length} × ${row.steps}` : `${row.steps}`);
const lines = [];
lines.push('| chain | maps | input maps | ours ms | remapping ms | source-map ms | floor ms | remapping / ours | source-map / ours | ours / floor |');
lines.push('|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|');
for (const row of measured) {
  const t = row.time.median;
  lines.push(
    `| ${row.name} | ${mapsCell(row)} | ${mb(row.bytes)} MB | ${ms(t.ours)} | ${ms(t.remapping)} | ${ms(t['source-map'])} | ${ms(t.floor)} | ` +
      `${ratio(over(t.remapping, t.ours))} | ${ratio(over(t['source-map'], t.ours))} | ${ratio(over(t.ours, t.floor))} |`,
  );
}
if (measured.length && measured.every((r) => r.rss)) {
  lines.push('');
  // In brackets: above the process that only loaded the texts.
  lines.push('| chain | peak RSS: texts loaded only | ours | remapping | source-map | floor | remapping / ours | same, above loaded |');
  lines.push('|---|--:|--:|--:|--:|--:|--:|--:|');
  const above = (r, lib) => Math.max(r[lib] - r.load, 0);
  const cell = (r, lib) => (r[lib] === undefined ? '-' : `${mb(r[lib])} MB (+${mb(above(r, lib))})`);
  for (const row of measured) {
    const r = row.rss;
    lines.push(
      `| ${row.name} | ${mb(r.load)} MB | ${cell(r, 'ours')} | ${cell(r, 'remapping')} | ${cell(r, 'source-map')} | ${cell(r, 'floor')} | ` +
        `${ratio(r.remapping / r.ours)} | ${above(r, 'ours') > 0 ? ratio(above(r, 'remapping') / above(r, 'ours')) : '-'} |`,
    );
  }
}
const notes = [];
for (const row of rows) {
  if (row.skipped) {
    notes.push(`- ${row.name}: skipped; ${row.skipped}`);
    continue;
  }
  const reps = row.time.repeats;
  const repeats = LIBS.filter((l) => reps[l]).map((l) => `${l} ${reps[l]}`).join(', ');
  let note = `- ${row.name}: ${row.title}${row.variant === 'plain' ? '' : ` (${row.variant})`}; repeats ${repeats}; ours spends ${ms(row.time.mergeOnly)} ms in mergeMaps, the rest in toString`;
  const plainRow = measured.find((r) => r.chain === row.chain && r.variant === 'plain');
  if (row.variant !== 'plain' && plainRow) note += `; ours plain / ours here: ${ratio(plainRow.time.median.ours / row.time.median.ours)}`;
  if (row.sanity.problems.length) note += `; SANITY: ${row.sanity.problems.join('; ')}`;
  notes.push(note);
}
notes.push(`- floor: Buffer.from of every input text and of our output, then toString of that buffer (for Buffers: only our output's trip)`);
notes.push(`- machine: ${m.model}, ${m.cores} cores (nproc ${m.nproc}), ${m.memory}; node ${m.node}${commit ? `; checkout ${commit}` : ''}`);

const large = measured.find((r) => r.name === 'typescript');
const small = measured.find((r) => r.name === 'rxjs-modules');
const check = (ok, text) => `- ${ok ? 'met' : 'MISSED'}: ${text}`;
const targets = [];
if (large) {
  const t = large.time.median;
  targets.push(check(t.remapping / t.ours >= 25, `large chain at least 25x faster than remapping (${ratio(t.remapping / t.ours)})`));
  targets.push(check(t.ours / t.floor <= 2, `large chain within 2x the floor (${ratio(t.ours / t.floor)})`));
  if (large.rss) {
    // The growth of the peak above the process that only loaded the texts.
    const ours = large.rss.ours - large.rss.load;
    const theirs = large.rss.remapping - large.rss.load;
    targets.push(check(ours * 3 <= theirs, `large chain peak RSS growth at most a third of remapping's (+${mb(ours)} vs +${mb(theirs)} MB)`));
  }
}
if (small) {
  const t = small.time.median;
  targets.push(check(t.remapping / t.ours >= 10, `small-chain set (rxjs-modules) at least 10x faster than remapping in total (${ratio(t.remapping / t.ours)})`));
}

console.log(['', ...lines, '', ...notes, '', 'targets:', ...targets].join('\n'));
const total = (performance.now() - started) / 1000;
console.log(`\nbench took ${total.toFixed(0)} s${generatedIn > 1000 ? `, of which generating the chains ${(generatedIn / 1000).toFixed(0)} s` : ''}`);

const results = {
  date: new Date().toISOString(),
  module: modulePath ? path.resolve(modulePath) : null,
  commit,
  machine: m,
  quick,
  rows: rows.map(({ chains, runners, ...rest }) => ({ ...rest, chains: chains.length })),
  table: lines,
  notes,
  targets,
};
const resultsText = `${JSON.stringify(results, null, 2)}\n`;
fs.writeFileSync(path.join(generatedDir, 'results.json'), resultsText);
if (jsonPath) {
  fs.mkdirSync(path.dirname(path.resolve(jsonPath)), { recursive: true });
  fs.writeFileSync(jsonPath, resultsText);
  log(`results written to ${jsonPath}`);
}
