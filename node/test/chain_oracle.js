'use strict';
// A plain, slow model of chain merging, used to check the module's results
// position by position: every generated position of the first map is followed
// through the later maps one lookup at a time, and compared by source path and
// name text rather than by table index.

const { decode: decodeMappings } = require('@jridgewell/sourcemap-codec');

// The segment that covers (line, column), or undefined: an exact column, else
// the last one before it, else (before every segment) the first one.
function lookup(lines, line, column) {
  const found = lines[line];
  if (!found || found.length === 0) return undefined;
  const sorted = found.map((s, i) => [s, i]).sort((a, b) => a[0][0] - b[0][0] || a[1] - b[1]).map((p) => p[0]);
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = lo + Math.floor((hi - lo) / 2);
    if (sorted[mid][0] < column) lo = mid + 1;
    else if (sorted[mid][0] > column) hi = mid;
    else return sorted[mid];
  }
  return lo === 0 ? sorted[0] : sorted[lo - 1];
}

// For every segment of the first map, in order: [line, column] and, where the
// chain resolves it, the original source path, line, column and name.
function expectedPositions(texts) {
  const maps = texts.map((t) => {
    const json = JSON.parse(t);
    return { lines: decodeMappings(json.mappings), sources: json.sources || [], names: json.names || [] };
  });
  const out = [];
  maps[0].lines.forEach((segments, line) => {
    const ordered = segments.map((s, i) => [s, i]).sort((a, b) => a[0][0] - b[0][0] || a[1] - b[1]);
    for (const [segment] of ordered) {
      let current = segment;
      let name = segment.length === 5 ? maps[0].names[segment[4]] : undefined;
      let resolved = segment.length >= 4;
      for (let m = 1; m < maps.length && resolved; m++) {
        const next = lookup(maps[m].lines, current[2], current[3]);
        if (!next || next.length < 4) {
          resolved = false;
          break;
        }
        if (next.length === 5) name = maps[m].names[next[4]];
        current = next;
      }
      const last = maps[resolved ? maps.length - 1 : 0];
      out.push(resolved
        ? { line, column: segment[0], source: last.sources[current[1]], originalLine: current[2], originalColumn: current[3], name }
        : { line, column: segment[0] });
    }
  });
  return out;
}

// The same listing read from a merged map's JSON text.
function actualPositions(mergedJson) {
  const json = JSON.parse(mergedJson);
  const out = [];
  decodeMappings(json.mappings).forEach((segments, line) => {
    for (const s of segments) {
      out.push(s.length >= 4
        ? { line, column: s[0], source: json.sources[s[1]], originalLine: s[2], originalColumn: s[3], name: s.length === 5 ? json.names[s[4]] : undefined }
        : { line, column: s[0] });
    }
  });
  return out;
}

module.exports = { expectedPositions, actualPositions };
