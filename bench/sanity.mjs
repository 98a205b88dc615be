// Checks, outside any timing, that a runner's result really is the composed
// map: its mappings should lead into the sources of the chain's first build
// step, and should agree position by position with the other libraries.
import path from 'node:path';

import { decode } from '@jridgewell/sourcemap-codec';

// Flat records of six integers per segment: generated line, generated column,
// source (-1 when absent), original line, original column, name (-1 when
// absent); flat, so that the lines of a 28 MB map are compared quickly.
export function decodeMappings(text) {
  const lines = decode(text);
  let count = 0;
  for (const line of lines) count += line.length;
  const out = new Int32Array(count * 6);
  let n = 0;
  lines.forEach((segments, line) => {
    for (const s of segments) {
      out[n] = line;
      out[n + 1] = s[0];
      out[n + 2] = s.length >= 4 ? s[1] : -1;
      out[n + 3] = s.length >= 4 ? s[2] : 0;
      out[n + 4] = s.length >= 4 ? s[3] : 0;
      out[n + 5] = s.length === 5 ? s[4] : -1;
      n += 6;
    }
  });
  return out;
}

// Source names differ in spelling between libraries ("./a.js", "a.js",
// "../x/a.js" resolved or not); compare them by their normalised tail.
const sourceKey = (s) => (s == null ? '' : path.posix.normalize(s.replace(/\\/g, '/')).replace(/^(\.\.\/)+/, ''));

export function analyse(json, firstStepSources) {
  const map = JSON.parse(json);
  const segs = decodeMappings(map.mappings);
  const keys = map.sources.map(sourceKey);
  const first = new Set(firstStepSources.map(sourceKey));
  let resolved = 0;
  let intoFirst = 0;
  for (let i = 0; i < segs.length; i += 6) {
    if (segs[i + 2] < 0) continue;
    resolved += 1;
    if (first.has(keys[segs[i + 2]])) intoFirst += 1;
  }
  const contents = map.sourcesContent || [];
  let firstWithContent = 0;
  map.sources.forEach((s, i) => {
    if (first.has(keys[i]) && typeof contents[i] === 'string' && contents[i].length > 0) firstWithContent += 1;
  });
  return {
    segs,
    keys,
    sources: map.sources.length,
    firstPresent: new Set(keys.filter((k) => first.has(k))).size,
    firstTotal: first.size,
    firstWithContent,
    segments: segs.length / 6,
    resolved,
    intoFirst,
    bytes: Buffer.byteLength(json),
  };
}

// Of the segments of `a` that have an original position, how many find a
// segment of `b` at the same generated position with the same original
// position and source.
export function agreement(a, b) {
  const x = a.segs;
  const y = b.segs;
  let j = 0;
  let same = 0;
  let total = 0;
  for (let i = 0; i < x.length; i += 6) {
    if (x[i + 2] < 0) continue;
    total += 1;
    while (j < y.length && (y[j] < x[i] || (y[j] === x[i] && y[j + 1] < x[i + 1]))) j += 6;
    // Several segments may share a generated position; look at all of them.
    for (let k = j; k < y.length && y[k] === x[i] && y[k + 1] === x[i + 1]; k += 6) {
      if (y[k + 2] >= 0 && y[k + 3] === x[i + 3] && y[k + 4] === x[i + 4] && b.keys[y[k + 2]] === a.keys[x[i + 2]]) {
        same += 1;
        break;
      }
    }
  }
  return total === 0 ? 1 : same / total;
}

// Adds up the analyses of many small chains.
export function sumAnalyses(list) {
  const sum = { sources: 0, firstPresent: 0, firstTotal: 0, firstWithContent: 0, segments: 0, resolved: 0, intoFirst: 0, bytes: 0 };
  for (const a of list) for (const k of Object.keys(sum)) sum[k] += a[k];
  return sum;
}
