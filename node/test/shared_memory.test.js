'use strict';
// Maps handed over as views of a SharedArrayBuffer while a worker thread
// writes some of their bytes. Each merge must be the merge of one state of the
// text or the error of one: never a crash, a hang, a mix of two states or a
// read past the end (which the sanitizer build reports; here it shows as a
// fault found after the last byte). Each case runs in a child of its own,
// under a time limit that only catches hangs.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { modulePath } = require('./load');

// The child merges the text `rounds` times, from Buffers and plain
// Uint8Arrays in turn, every eighth time with mergeMapsAsync. Each flip is a
// byte offset and its two values. `flipping`: the worker swaps every flipped
// byte between its values until the last merge is done. `once`: before each
// merge the bytes take their first values, and the worker writes the second
// ones once, at a point of the merge that moves from round to round.
const child = ({ make, mode, rounds, delays }) => `
  const { Worker } = require('node:worker_threads');
  const { SourceMap } = require(${JSON.stringify(modulePath)});
  const { text, flips } = (${make})();
  const bytes = Buffer.from(text, 'latin1');

  const outcome = (input) => {
    try { return 'ok ' + SourceMap.mergeMaps([input]).toString(); } catch (e) { return 'error ' + e.message; }
  };
  // Every state the text can be seen in: each flipped byte at either value.
  const expected = new Set(Array.from({ length: 1 << flips.length }, (_, states) => {
    const state = Buffer.from(bytes);
    flips.forEach(([at, ...values], i) => { state[at] = values[(states >> i) & 1]; });
    return outcome(state.toString('latin1'));
  }));

  // Exactly as long as the text: a read past its end leaves the buffer.
  const shared = new SharedArrayBuffer(bytes.length);
  const view = new Uint8Array(shared);
  bytes.copy(view);
  // The round the main thread is in, the last the worker is done with, stop.
  const control = new Int32Array(new SharedArrayBuffer(12));
  const worker = new Worker(\`
    const { workerData: { shared, control, flips, mode, delays } } = require('node:worker_threads');
    const view = new Uint8Array(shared);
    if (mode === 'flipping') {
      for (let turn = 1; Atomics.load(control, 2) === 0; turn ^= 1) {
        for (const f of flips) view[f[0]] = f[1 + turn];
        if (Atomics.load(control, 1) === 0) { Atomics.store(control, 1, 1); Atomics.notify(control, 1); }
      }
    } else {
      for (let round = 1; ; round++) {
        while (Atomics.load(control, 0) !== round && Atomics.load(control, 2) === 0);
        if (Atomics.load(control, 2) !== 0) break;
        for (let k = (round * 7919) % delays; k > 0; k--) Atomics.load(control, 2);
        for (const f of flips) view[f[0]] = f[2];
        Atomics.store(control, 1, round);
        Atomics.notify(control, 1);
      }
    }\`, { eval: true, workerData: { shared, control, flips, mode: '${mode}', delays: ${delays} } });
  // The worker is running before the first merge.
  if ('${mode}' === 'flipping') Atomics.wait(control, 1, 0);

  (async () => {
    const seen = new Map();
    let unexpected;
    for (let round = 1; round <= ${rounds}; round++) {
      if ('${mode}' === 'once') {
        for (const f of flips) view[f[0]] = f[1];
        Atomics.store(control, 0, round);
      }
      const input = round % 2 ? Buffer.from(shared) : new Uint8Array(shared);
      const result = round % 8 === 0
        ? await SourceMap.mergeMapsAsync([input]).then((m) => 'ok ' + m.toString(), (e) => 'error ' + e.message)
        : outcome(input);
      if (!expected.has(result)) unexpected ??= result.slice(0, 300);
      // What the diagnostics show of it.
      const key = result.startsWith('ok ') ? 'merged, ' + result.split(';').length + ' lines' : result;
      seen.set(key, (seen.get(key) ?? 0) + 1);
      if ('${mode}' === 'once') {
        for (let done; (done = Atomics.load(control, 1)) !== round;) Atomics.wait(control, 1, done);
      }
    }
    Atomics.store(control, 2, 1);
    await new Promise((resolve) => worker.on('exit', resolve));
    process.stdout.write(JSON.stringify({ unexpected, seen: [...seen] }));
  })();`;

function run(c) {
  const sanitized = Boolean(process.env.MORLIN_TEST_SANITIZED);
  const result = spawnSync(process.execPath, ['-e', child({ ...c, make: c.make.toString() })], {
    timeout: sanitized ? 480000 : 120000,
    maxBuffer: 16 * 1024 * 1024,
    encoding: 'utf8',
  });
  assert.equal(result.signal, null, `child ended by ${result.signal}: ${result.stderr.slice(0, 4000)}`);
  assert.equal(result.status, 0, result.stderr.slice(0, 4000));
  return JSON.parse(result.stdout);
}

const cases = [
  {
    // Decoded in pieces: a first pass counts the lines and segments of each
    // piece, a second writes them where the counts say.
    name: 'separators of a 1.3 MB mappings text flip between `,` and `;`',
    make: () => {
      const line = 'AAAA,CAAC,EAAE,GAAG,IAAI,KAAK,MAAM,OAAO,QAAQ,SAAS,UAAU,WAAW,YAAY,aAAa,cAAc,eAAe;';
      const mappings = line.repeat(Math.ceil(1.3e6 / line.length));
      const text = JSON.stringify({ version: 3, sources: ['a.js'], mappings });
      const middle = text.indexOf('"mappings"') + mappings.length / 2;
      return { text, flips: [[text.indexOf(',', middle), 44, 59], [text.indexOf(';', middle), 59, 44]] };
    },
    mode: 'flipping',
    rounds: 150,
  },
  {
    // A content is checked 32 bytes at a time, then the bytes a block flags
    // one by one; escapes before the byte leave it time to change.
    name: 'a content byte turns from U+0001 into `x`',
    make: () => {
      const block = '\\n'.repeat(15) + 'xx';
      const text = '{"version":3,"mappings":"AAAA","sources":["a.js"],"sourcesContent":["' + block.repeat(4) + '"]}';
      return { text, flips: [[text.lastIndexOf('xx') + 1, 0x01, 0x78]] };
    },
    mode: 'once',
    rounds: 20000,
    delays: 3000,
  },
  {
    // An escape in the last two bytes of an unfinished text.
    name: 'the letter of a `\\n` at the very end turns into `u`',
    make: () => {
      const text = '{"version":3,"mappings":"AAAA","sources":["a.js"],"sourcesContent":["' + 'x'.repeat(60) + '\\n';
      return { text, flips: [[text.length - 1, 0x6e, 0x75]] };
    },
    mode: 'once',
    rounds: 20000,
    delays: 3000,
  },
];

for (const c of cases) {
  test(`shared memory: ${c.name}`, (t) => {
    const { unexpected, seen } = run(c);
    for (const [result, count] of seen) t.diagnostic(`${count} x ${result}`);
    assert.equal(unexpected, undefined);
  });
}

// A view of part of a SharedArrayBuffer is copied before the merge: the copy
// holds the view's bytes and nothing of what follows them, at every length
// (a copy that took the room it was given read on past short views).
test('shared memory: a view of part of the buffer reads only its own bytes', () => {
  const { SourceMap } = require('./load');
  const outcome = (input) => {
    try {
      return SourceMap.mergeMaps([input]).toString();
    } catch (error) {
      return `error ${error.message}`;
    }
  };
  for (let pad = 0; pad < 40; pad++) {
    const text = `{"sources":[],"mappings":""${' '.repeat(pad)}}`;
    const shared = new SharedArrayBuffer(text.length + 64);
    const all = new Uint8Array(shared);
    all.fill('x'.charCodeAt(0));
    Buffer.from(text).copy(all);
    const view = new Uint8Array(shared, 0, text.length);
    assert.equal(outcome(view), outcome(text), `${text.length} bytes`);
  }
});
