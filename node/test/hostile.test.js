'use strict';
// Inputs built to hurt: each runs in a child process of its own, so that its
// peak memory can be read, and under a time limit that catches hangs. The
// bounds are generous; they catch blow-ups, not slowness.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { decode } = require('@jridgewell/sourcemap-codec');
const { SourceMap, INTERNAL, modulePath } = require('./load');

const MB = 1024 * 1024;

// Runs `body` (the source of a function of SourceMap returning a string) in a child.
// The time limit only catches hangs; the sanitizers slow every call severalfold.
function inChild(body, { timeoutMs = process.env.MORLIN_TEST_SANITIZED ? 240000 : 60000 } = {}) {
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

// Declares `texts`: a chain of two maps of 300 KB each, for the loops below.
const CHAIN_600_KB = `
  const line = 'AAAA,CAAC,EAAE,GAAG;';
  const texts = [0, 1].map((i) => JSON.stringify({ mappings: line.repeat(15000), sources: ['s' + i + '.js'], sourcesContent: ['x'.repeat(3e5)] }));`;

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
  {
    name: 'an array of length 1e9 (holes only)',
    body: `(S) => { try { S.mergeMaps(new Array(1e9)); } catch (e) { return [e.code, e.message].join(); } }`,
    expect: (r) => assert.equal(r.ok, 'StringExpected,Failed to convert JavaScript string into a native string'),
    peakMB: 300,
  },
  {
    name: 'an array of length 2^32 - 1 whose first element is a string',
    body: `(S) => { const a = new Array(2 ** 32 - 1); a[0] = '{"mappings":""}'; try { S.mergeMaps(a); } catch (e) { return e.code; } }`,
    expect: (r) => assert.equal(r.ok, 'StringExpected'),
    peakMB: 300,
  },
  {
    // Its UTF-8 form (600 MB) is over the host's limit, its 300,000,000
    // characters are not.
    name: 'a result of 300,000,000 characters, most of them non-ASCII',
    body: `(S) => {
      const content = '\u00e9'.repeat(3e8);
      const text = S.mergeMaps([JSON.stringify({ mappings: 'AAAA', sources: ['a'], sourcesContent: [content] })]).toString();
      return text === '{"version":3,"mappings":"AAAA","names":[],"sources":["a"],"sourcesContent":["' + content + '"],"file":null}';
    }`,
    expect: (r) => assert.equal(r.ok, true),
    peakMB: 5000,
  },
  {
    name: 'a result too long for a JavaScript string',
    body: `(S) => {
      const content = '\u00e9'.repeat(2.7e8);
      // Every step's sources and contents stay in the result.
      const map = S.mergeMaps(['b', 'a'].map((source) => JSON.stringify({ mappings: 'AAAA', sources: [source], sourcesContent: [content] })));
      try { map.toString(); return 'no error'; } catch (e) { return [e.code, e.message].join(); }
    }`,
    expect: (r) => assert.equal(r.ok, 'GenericFailure,Failed to convert native string into a JavaScript string: ' +
      'the text has 540000099 characters, more than the 536870888 a JavaScript string can hold'),
    peakMB: 6000,
  },
  {
    // No await between the merges, as in a build tool's loop: each dead
    // instance's map must be freed during the loop, not after it.
    name: '2,000 merges of a 600 KB chain in one synchronous loop',
    body: `(S) => {
      ${CHAIN_600_KB}
      let length = 0;
      for (let i = 0; i < 2000; i++) length += S.mergeMaps(texts).toString().length;
      return length;
    }`,
    expect: (r) => assert.ok(r.ok > 0),
    peakMB: 1000,
  },
  {
    // A handle holds a share of the map: dead handles must let go of it
    // during the loop too, not only dead instances.
    name: '1,500 handles of merges of a 600 KB chain in one synchronous loop',
    body: `(S) => {
      ${CHAIN_600_KB}
      let handle;
      for (let i = 0; i < 1500; i++) handle = S.mergeMaps(texts).toExternalSourcemap();
      return S.newFromExternalSourcemap(handle).toString() === S.mergeMaps(texts).toString();
    }`,
    expect: (r) => assert.equal(r.ok, true),
    peakMB: 1000,
  },
  {
    name: '1,500 copies through handles of merges of a 600 KB chain in one synchronous loop',
    body: `(S) => {
      ${CHAIN_600_KB}
      let copy;
      for (let i = 0; i < 1500; i++) copy = S.newFromExternalSourcemap(S.mergeMaps(texts).toExternalSourcemap());
      return copy.toString() === S.mergeMaps(texts).toString();
    }`,
    expect: (r) => assert.equal(r.ok, true),
    peakMB: 1000,
  },
  // Past 512 MiB of UTF-8 the host takes no string from UTF-8: the module
  // counts the characters and converts the text itself. Every character of
  // the result is compared: U+0100 is the first that Latin-1 cannot hold, and
  // U+1D11E takes two UTF-16 code units.
  ...['\u0100\u00e9', '\u{1D11E}\u00e9'].map((unit) => ({
    name: `a result of more than 512 MiB of UTF-8 in ${JSON.stringify(unit)}`,
    body: `(S) => {
      const unit = ${JSON.stringify(unit)};
      const count = Math.ceil((2 ** 29 + 1) / Buffer.byteLength(unit));
      const head = '{"mappings":"AAAA","sources":["a"],"sourcesContent":["';
      const end = head.length + count * Buffer.byteLength(unit);
      const input = Buffer.alloc(end + 3);
      input.write(head);
      input.fill(unit, head.length, end);
      input.write('"]}', end);
      const text = S.mergeMaps([input]).toString();
      const small = S.mergeMaps([head + 'X"]}']).toString();
      const start = small.indexOf('X');
      const chunk = unit.repeat(1 << 16);
      let at = start;
      for (let left = count; left > 0; left -= 1 << 16) {
        const piece = left >= 1 << 16 ? chunk : unit.repeat(left);
        if (text.slice(at, at + piece.length) !== piece) return 'differs from character ' + at;
        at += piece.length;
      }
      if (text.slice(0, start) !== small.slice(0, start) || text.slice(at) !== small.slice(start + 1)) {
        return 'differs around the content';
      }
      // The content's length in UTF-16 code units.
      return text.length - small.length + 1;
    }`,
    expect: (r) => assert.equal(r.ok, 2 ** 28 + 2),
    peakMB: 3000,
  })),
  {
    // The description quotes the offending string; quoted whole, its message
    // was past the host's string limit and nothing was thrown at all.
    name: 'a refused string of 268,500,000 characters',
    body: `(S) => { try { S.mergeMaps(['"' + '\u00e9'.repeat(268.5e6) + '"']); return 'no error'; } catch (e) { return [e.code, e.message].join(); } }`,
    expect: (r) => assert.equal(r.ok, `GenericFailure,${INTERNAL}, source map 0: invalid type: string ` +
      `"${'\u00e9'.repeat(1000)}"\u2026, expected struct VlqMap at line 1 column 537000002`),
    peakMB: 3000,
  },
  {
    // Large results are handed to the host without a copy; their memory must
    // still count, or dead results pile up while the loop runs.
    name: '400 results of 3 MB written in one synchronous loop',
    body: `(S) => {
      const content = 'x'.repeat(3e6);
      const map = S.mergeMaps([JSON.stringify({ mappings: 'AAAA', sources: ['a'], sourcesContent: [content] })]);
      let same = 0;
      for (let i = 0; i < 200; i++) {
        const text = map.toString();
        same += JSON.parse(text).sourcesContent[0] === content;
        same += map.toUrl().length === 'data:application/json;charset=utf-8;base64,'.length + Math.ceil(text.length / 3) * 4;
      }
      return same;
    }`,
    expect: (r) => assert.equal(r.ok, 400),
    peakMB: 600,
  },
  {
    // A fold whose every step re-interns all it gathered so far needs half a
    // minute for this; a linear one a fraction of a second. The time limit
    // leaves a hundredfold margin.
    name: 'a chain of 20,000 maps, each with a source, a name and a content of its own',
    body: `(S) => {
      const texts = Array.from({ length: 20000 }, (_, i) =>
        JSON.stringify({ mappings: 'AAAAA', sources: ['s' + i + '.js'], names: ['n' + i], sourcesContent: ['c' + i] }));
      const map = JSON.parse(S.mergeMaps(texts).toString());
      return [map.sources.length, map.sources[19999], map.names[19999], map.sourcesContent[19999], map.mappings];
    }`,
    timeoutMs: 15000,
    expect: (r) => {
      const [count, source, name, content, mappings] = r.ok;
      assert.deepEqual([count, source, name, content], [20000, 's19999.js', 'n19999', 'c19999']);
      // The one segment resolves to the last map's source and name.
      assert.deepEqual(decode(mappings), [[[0, 19999, 0, 0, 19999]]]);
    },
    peakMB: 300,
  },
  {
    name: 'an ignoreList naming a 1 MB source 1,000,000 times',
    body: `(S) => {
      const text = '{"mappings":"AAAA","sources":["' + 'a'.repeat(${MB}) + '"],"ignoreList":[' + Array(1e6).fill(0).join() + ']}';
      return JSON.parse(S.mergeMaps([text], { ignoreList: true }).toString()).ignoreList;
    }`,
    timeoutMs: 15000,
    expect: (r) => assert.deepEqual(r.ok, [0]),
    peakMB: 300,
  },
  {
    name: 'a 1 MB sourceRoot over 100,000 sources',
    body: `(S) => {
      const sources = Array.from({ length: 1e5 }, (_, i) => 's' + i);
      const text = JSON.stringify({ sourceRoot: 'r'.repeat(${MB}), sources, mappings: 'AAAA' });
      try { S.mergeMaps([text], { sourceRoot: true }); return 'no error'; } catch (e) { return [e.code, e.message].join(); }
    }`,
    expect: (r) => assert.equal(r.ok, `GenericFailure,${INTERNAL}, source map 0: a \`sourceRoot\` of 1048576 bytes for 100000 sources: more than 268435456 bytes of roots in all at line 1 column 13`),
    peakMB: 300,
  },
  // 16 KiB of root over 16,384 sources: 256 MiB of copies per map, within
  // what one map alone could copy before, from 150 KB of input. The bound is
  // 16 bytes of roots for each byte of the whole input.
  ...[
    ['once', '[text]', 2444432, 13],
    ['four times in a chain', '[text, text, text, text]', 9777728, 13],
    ['in four sections', '[JSON.stringify({ sections: [0, 1, 2, 3].map((line) => ({ offset: { line, column: 0 }, map })) })]', 9780512, 64],
  ].map(([where, texts, limit, column]) => ({
    name: `a 16 KiB sourceRoot over 16,384 sources, ${where}`,
    body: `(S) => {
      const sources = Array.from({ length: 16384 }, (_, i) => 's' + i);
      const map = { sourceRoot: 'r'.repeat(16384), sources, mappings: 'AAAA' };
      const text = JSON.stringify(map);
      try { S.mergeMaps(${texts}, { sourceRoot: true, indexMaps: true }); return 'no error'; } catch (e) { return [e.code, e.message].join(); }
    }`,
    expect: (r) => assert.equal(r.ok, `GenericFailure,${INTERNAL}, source map 0: a \`sourceRoot\` of 16384 bytes for 16384 sources: more than ${limit} bytes of roots in all at line 1 column ${column}`),
    peakMB: 300,
  })),
  {
    name: 'an index map of 100,000 sections, the last on line 4,194,303',
    body: `(S) => {
      const sections = Array.from({ length: 1e5 }, (_, i) => ({ offset: { line: i === 99999 ? 4194303 : i, column: 0 }, map: { mappings: 'AAAA', sources: ['s' + (i % 100)] } }));
      const map = JSON.parse(S.mergeMaps([JSON.stringify({ version: 3, sections })], { indexMaps: true }).toString());
      return [map.sources.length, map.mappings.split(';').length];
    }`,
    timeoutMs: 30000,
    expect: (r) => assert.deepEqual(r.ok, [100, 4194304]),
    peakMB: 600,
  },
];

for (const c of cases) {
  test(`hostile input: ${c.name}`, (t) => {
    // Sanitized builds run several times slower.
    const timeoutMs = (c.timeoutMs ?? 60000) * (process.env.MORLIN_TEST_SANITIZED ? 4 : 1);
    const result = inChild(c.body, { timeoutMs });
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
