'use strict';
// How a merged map agrees with @jridgewell/remapping's result for the same
// chain. Every segment remapping writes with an original position is written
// the same here, compared by source path and name text. The segments it
// leaves out are those where the two rules differ: a lookup before the first
// mapping of a line (this module takes that first mapping, remapping finds
// nothing and drops the segment), and a segment whose original position
// repeats the one remapping wrote just before it on the line (remapping
// drops the repeat).

const assert = require('node:assert/strict');
const { decode: decodeMappings } = require('@jridgewell/sourcemap-codec');

function sortedLines(mappings) {
  return decodeMappings(mappings).map((line) => line.slice().sort((a, b) => a[0] - b[0]));
}

// The segment covering `column` on line `line`, and whether the lookup fell
// before the line's first mapping.
function lookup(lines, line, column) {
  const found = lines[line];
  if (!found || found.length === 0) return undefined;
  let last;
  for (const segment of found) {
    if (segment[0] > column) break;
    last = segment;
  }
  return last ? { segment: last, before: false } : { segment: found[0], before: true };
}

// Generated positions of the chain's first map whose lookup through the
// later maps fell before a line's first mapping, as "line:column".
function fallbackPositions(texts) {
  const maps = texts.map((t) => sortedLines(JSON.parse(t).mappings));
  const positions = new Set();
  maps[0].forEach((segments, line) => {
    for (const segment of segments) {
      let current = segment;
      for (let m = 1; m < maps.length && current.length >= 4; m++) {
        const next = lookup(maps[m], current[2], current[3]);
        if (!next) break;
        if (next.before) positions.add(`${line}:${segment[0]}`);
        current = next.segment;
      }
    }
  });
  return positions;
}

// line -> [[column, original or undefined], ...] in column order.
function resolved(json) {
  return sortedLines(json.mappings).map((segments) => segments.map((s) => [
    s[0],
    s.length >= 4 ? { source: json.sources[s[1]], line: s[2], column: s[3], name: s.length === 5 ? json.names[s[4]] : undefined } : undefined,
  ]));
}

function assertAgreesWithRemapping(ours, theirs, texts) {
  const fallbacks = fallbackPositions(texts);
  const oursLines = resolved(ours);
  const theirsLines = resolved(theirs);
  let compared = 0;
  oursLines.forEach((segments, line) => {
    const theirSegments = theirsLines[line] || [];
    const theirAt = new Map(theirSegments);
    for (const [column, original] of segments) {
      if (original === undefined) continue;
      const where = `${line}:${column}`;
      if (theirAt.has(column)) {
        assert.deepEqual(original, theirAt.get(column), `segment at ${where}`);
        compared++;
        continue;
      }
      const before = theirSegments.filter(([c]) => c < column).pop();
      const repeat = before !== undefined && before[1] !== undefined &&
        JSON.stringify(before[1]) === JSON.stringify(original);
      assert.ok(repeat || fallbacks.has(where), `segment at ${where} is missing from remapping's result`);
    }
  });
  theirsLines.forEach((segments, line) => {
    for (const [column, original] of segments) {
      const found = original !== undefined && (oursLines[line] || []).some(([c]) => c === column);
      assert.ok(original === undefined || found, `remapping's segment at ${line}:${column} is missing`);
    }
  });
  assert.ok(compared > 0, 'no segment compared');
  return compared;
}

module.exports = { assertAgreesWithRemapping };
