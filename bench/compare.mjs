// Compares two result files of `node bench/run.mjs --json FILE`, row by row,
// as a markdown table:
//   node bench/compare.mjs before.json after.json
// The peers did not change between the runs, so their before/after ratio shows
// how much the machine itself drifted; read ours' change against it.
import fs from 'node:fs';

const [beforePath, afterPath] = process.argv.slice(2);
if (!beforePath || !afterPath) {
  console.error('usage: node bench/compare.mjs before.json after.json');
  process.exit(2);
}
const read = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));
const before = read(beforePath);
const after = read(afterPath);

const ms = (t) => (t === undefined ? '-' : t >= 100 ? t.toFixed(0) : t >= 10 ? t.toFixed(1) : t.toFixed(2));
const change = (a, b) => (a === undefined || b === undefined ? '-' : `${b / a >= 10 ? (b / a).toFixed(0) : (b / a).toFixed(2)}x`);
const mb = (bytes) => (bytes === undefined ? '-' : (bytes / 1e6).toFixed(1));

const describe = (r) => `${r.commit ?? 'unknown checkout'}${r.module ? `, module ${r.module}` : ''}, ${r.date}${r.quick ? ', --quick' : ''}`;
const lines = [
  `before: ${describe(before)}`,
  `after: ${describe(after)}`,
  '',
  '| chain | ours before ms | ours after ms | after / before | remapping before ms | remapping after ms | after / before | floor after / before | peak RSS ours before | after |',
  '|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|',
];
for (const a of after.rows) {
  const b = before.rows.find((r) => r.name === a.name);
  if (!b || !a.time || !b.time) {
    const why = a.skipped ?? (b ? (b.skipped ?? 'not measured before') : 'no such row before');
    lines.push(`| ${a.name} | ${b?.time ? ms(b.time.median.ours) : '-'} | ${a.time ? ms(a.time.median.ours) : '-'} | ${why} | | | | | | |`);
    continue;
  }
  const tb = b.time.median;
  const ta = a.time.median;
  lines.push(
    `| ${a.name} | ${ms(tb.ours)} | ${ms(ta.ours)} | ${change(tb.ours, ta.ours)} | ${ms(tb.remapping)} | ${ms(ta.remapping)} | ${change(tb.remapping, ta.remapping)} | ` +
      `${change(tb.floor, ta.floor)} | ${b.rss ? `${mb(b.rss.ours)} MB` : '-'} | ${a.rss ? `${mb(a.rss.ours)} MB` : '-'} |`,
  );
}
console.log(lines.join('\n'));
