'use strict';
// Many JavaScript threads at once, each with the module loaded in its own
// environment, sharing the one worker pool of the process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { modulePath } = require('./load');

const chainDir = path.join(__dirname, '..', '..', 'examples', 'chain');
const chain = ['step3.js.map', 'step2.js.map', 'step1.js.map'].map((f) => fs.readFileSync(path.join(chainDir, f), 'utf8'));

// The whole scenario runs in a child so that its clean exit can be checked.
const scenario = `
  const { Worker } = require('node:worker_threads');
  const { SourceMap } = require(${JSON.stringify(modulePath)});
  const chain = ${JSON.stringify(chain)};
  // A large input too, so that the merges go through the pool.
  const big = JSON.stringify({ mappings: 'AAAA,CAAC;'.repeat(40000), sources: ['a.js'], sourcesContent: ['x'.repeat(300000)] });
  const inputs = [chain, [big, chain[2]], [chain[0], '{"mappings":"!"}'], [chain[1], '[']];
  // Through a handle and its copy too: their shells are swept, finalized and
  // left at a worker's end as the instances' are.
  const run = (S, input) => {
    try {
      const merged = S.mergeMaps(input);
      return merged.toUrl() + ' ' + S.newFromExternalSourcemap(merged.toExternalSourcemap()).toUrl();
    } catch (e) {
      return e.message;
    }
  };
  const expected = inputs.map((input) => run(SourceMap, input));

  const worker = (id, forMs) => new Worker(\`
    const { parentPort, workerData } = require('node:worker_threads');
    const { SourceMap } = require(workerData.modulePath);
    const run = \${run.toString()};
    const results = new Map();
    let calls = 0;
    const until = Date.now() + workerData.forMs;
    do {
      const i = calls++ % workerData.inputs.length;
      const result = run(SourceMap, workerData.inputs[i]);
      if (!results.has(i)) results.set(i, result);
      else if (results.get(i) !== result) throw new Error('result changed for input ' + i);
      if (calls % 20 === 0) parentPort.postMessage({ calls });
    } while (Date.now() < until);
    parentPort.postMessage({ done: [...results.entries()], calls });
  \`, { eval: true, workerData: { modulePath: ${JSON.stringify(modulePath)}, inputs, forMs } });

  const finished = (w) => new Promise((resolve, reject) => {
    let done;
    w.on('message', (m) => { if (m.done) done = m; });
    w.on('error', reject);
    w.on('exit', (code) => code === 0 ? resolve(done) : reject(new Error('exit ' + code)));
  });

  (async () => {
    // Eight threads for a few seconds, results equal to this thread's.
    const results = await Promise.all(Array.from({ length: 8 }, (_, id) => finished(worker(id, 3000))));
    for (const r of results) {
      for (const [i, result] of r.done) if (result !== expected[i]) throw new Error('differs on input ' + i);
    }
    // A worker terminated in the middle of its merges.
    const doomed = worker(99, 60000);
    await new Promise((resolve) => doomed.on('message', (m) => { if (m.calls >= 40) resolve(); }));
    await doomed.terminate();
    // The module still works here afterwards.
    if (run(SourceMap, inputs[0]) !== expected[0]) throw new Error('main thread result changed');
    console.log('calls', results.map((r) => r.calls).join(','));
  })().catch((e) => { console.error(e); process.exit(1); });
`;

test('merges from 8 threads at once, and a worker terminated mid-merge', () => {
  const child = spawnSync(process.execPath, ['-e', scenario], { timeout: 120000, encoding: 'utf8' });
  assert.equal(child.signal, null, child.stderr);
  assert.equal(child.status, 0, child.stderr);
  assert.match(child.stdout, /^calls \d+(,\d+){7}\n$/);
  assert.equal(child.stderr, '');
});

// Only workers load the module: Node.js closes the addon when the last of their
// environments ends, while the pool's threads may still be running.
const workersOnly = (exitWhileMerging) => `
  const { Worker } = require('node:worker_threads');
  const source = \`
    const { SourceMap } = require(${JSON.stringify(modulePath)});
    const line = 'AAAA,CAAC,EAAE;';
    const a = JSON.stringify({ mappings: line.repeat(20000), sources: ['a.js'], sourcesContent: ['x'.repeat(150000)] });
    const b = JSON.stringify({ mappings: line.repeat(20000), sources: ['b.js'], sourcesContent: ['y'.repeat(150000)] });
    // A content of over 1 MiB is written on the pool as well.
    const large = JSON.stringify({ mappings: 'AAAA', sources: ['c.js'], sourcesContent: ['z'.repeat(1.5 * 1024 * 1024)] });
    for (let i = 0; i < ${exitWhileMerging ? 1000 : 10}; i++) {
      SourceMap.mergeMaps([a, b]).toString();
      SourceMap.mergeMaps([large]).toString();
    }
  \`;
  for (let i = 0; i < 3; i++) new Worker(source, { eval: true });
  ${exitWhileMerging ? 'setTimeout(() => process.exit(7), 200);' : ''}
`;

test('a process whose workers alone load the module exits cleanly', () => {
  for (const [exitWhileMerging, status] of [[false, 0], [true, 7]]) {
    for (let run = 0; run < 3; run++) {
      const child = spawnSync(process.execPath, ['-e', workersOnly(exitWhileMerging)], { timeout: 120000, encoding: 'utf8' });
      assert.equal(child.signal, null, `run ${run}: ${child.stderr}`);
      assert.equal(child.status, status, child.stderr);
    }
  }
});
