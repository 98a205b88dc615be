'use strict';
// Inputs built to hurt: each runs in a child process of its own, so that its
// peak memory can be read, and under a time limit that catches hangs. The
// bounds are generous; they catch blow-ups, not slowness.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { SourceMap, modulePath } = require('./load');

const MB = 1024 * 1024;
const INTERNAL = '[Morlin-SourceMap] Internal SourceMap Error';

// Runs `body` (the source of a function of SourceMap returning a string) in a child.
function inChild(body, { timeoutMs = 60000 } = {}) {
  const script = `
    const { SourceMap } = require(${JSON.stringify(modulePath)});
    const baseline = process.memoryUsage.rss();
    let outcome;
    try { outcome = { ok: (${body})(SourceMap) }; }
    catch (error) { outcome = { error: error.message, code: error.code }; }
    outcome.peakMB = process.resourceUsage().maxRSS / 1024 - baseline / ${MB};
    process.stdout.write(JSON.stringify(outcome));`;
  const child = spawnSync(process.execPath, ['-e', script], {
    timeout: timeoutMs,
    maxBuffer: 16 * MB,
    env: process.env,
  });
  assert.equal(child.signal, null, `child ended by ${child.signal}: ${child.stderr}`);
  assert.equal(child.status, 0, String(child.stderr));
  return JSON.parse(child.stdout);
}

const cases = [
  {
    name: 'a skipped value nested 1,000,000 deep',
    body: `(S) => S.mergeMaps(['{"mappings":"A","x":' + '['.repeat(1e6) + ']'.repeat(1e6) + '}']).toString().length`,
    expect: (r) => assert.ok(r.ok > 0),
    peakMB: 200,
  },
  {
    name: 'nesting 1,000,000 deep, malformed at the bottom',
    body: `(S) => S.mergeMaps(['{"mappings":"A","x":' + '['.repeat(1e6) + '}' + ']'.repeat(1e6) + '}'])`,
    expect: (r) => assert.equal(r.error, `${INTERNAL}, source map 0: expected value at line 1 column 1000021`),
    peakMB: 200,
  },
  {
    name: 'a 100 MB source content',
    body: `(S) => S.mergeMaps(['{"mappings":"AAAA","sources":["a.js"],"sourcesContent":["' + 'x'.repeat(100 * ${MB}) + '"]}']).toString().length`,
    expect: (r) => assert.equal(r.ok, 100 * MB + 95),
    peakMB: 1200,
  },
  {
    name: '10,000,000 semicolons',
    body: `(S) => S.mergeMaps([JSON.stringify({ mappings: ';'.repeat(1e7) })]).toString()`,
    expect: (r) => assert.equal(JSON.parse(r.ok).mappings, ''),
    peakMB: 300,
  },
  {
    name: 'the only segment on line 5,000,000',
    body: `(S) => JSON.parse(S.mergeMaps([JSON.stringify({ mappings: ';'.repeat(5e6) + 'A' })]).toString()).mappings.length`,
    expect: (r) => assert.equal(r.ok, 5e6 + 1),
    peakMB: 600,
  },
  {
    name: '100,000 sources that all normalise to one path',
    body: `(S) => {
      const forms = ['a.js', './a.js', '.\\\\a.js', 'file://a.js', '/a.js', 'FILE:///a.js', './/./a.js'];
      const sources = Array.from({ length: 1e5 }, (_, i) => forms[i % forms.length]);
      return JSON.parse(S.mergeMaps([JSON.stringify({ mappings: 'AAAA', sources })]).toString()).sources.join();
    }`,
    expect: (r) => assert.equal(r.ok, 'a.js'),
    peakMB: 300,
  },
];

for (const c of cases) {
  test(`hostile input: ${c.name}`, (t) => {
    const result = inChild(c.body);
    t.diagnostic(`peak ${result.peakMB.toFixed(0)} MB above the child's start`);
    c.expect(result);
    // The sanitizer's shadow memory and quarantine need room of their own.
    const bound = process.env.MORLIN_TEST_SANITIZED ? c.peakMB * 4 : c.peakMB;
    assert.ok(result.peakMB < bound, `peak ${result.peakMB.toFixed(0)} MB over ${bound} MB`);
  });
}

// Values at the edges of the 32-bit positions, and VLQ values too long to read.
test('hostile input: values at 2^32 - 1 and 2^32, and 14-digit VLQ values', () => {
  const merged = (mappings, extra = {}) =>
    JSON.parse(SourceMap.mergeMaps([JSON.stringify({ mappings, sources: ['a'], names: ['n'], ...extra })]).toString());
  const max = '+/////H'; // 2^32 - 1
  const over = 'ggggggI'; // 2^32
  assert.equal(merged(max).mappings, max);
  assert.equal(merged(`AA${max}${max}`).mappings, `AA${max}${max}`);
  for (const mappings of [over, `AA${over}A`, `AAA${over}`, `AAAA${over}`, `A${max}AA`, `AAAA${max}`, 'gggggggggggggA', 'AAggggggggggggggA']) {
    assert.throws(() => SourceMap.mergeMaps([JSON.stringify({ mappings, sources: ['a'], names: ['n'] })]),
      { message: INTERNAL, code: 'GenericFailure' }, mappings);
  }
});

test('hostile input: a real map cut at every byte is read or refused with a description', () => {
  const text = fs.readFileSync(path.join(__dirname, '..', '..', 'examples', 'chain', 'step1.js.map'), 'utf8');
  const refusal = /^\[Morlin-SourceMap\] Internal SourceMap Error, source map 0: .+ at line \d+ column \d+$/;
  let refused = 0;
  for (let end = 0; end < text.length; end++) {
    try {
      SourceMap.mergeMaps([text.slice(0, end)]).toString();
    } catch (error) {
      assert.match(error.message, refusal, `cut at ${end}`);
      refused++;
    }
  }
  // Only cuts in the trailing whitespace leave a complete text.
  assert.ok(refused >= text.trimEnd().length);
});
