'use strict';
// A long mix of calls that succeed and fail: memory must settle, not grow.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { modulePath } = require('./load');

const step1 = fs.readFileSync(path.join(__dirname, '..', '..', 'examples', 'chain', 'step1.js.map'), 'utf8');

const soak = `
  const { SourceMap } = require(${JSON.stringify(modulePath)});
  const good = ${JSON.stringify(step1)};
  const second = JSON.stringify({ mappings: 'AAAA,CAAC;AACA', sources: ['step1.js'], names: ['x'] });
  const calls = [
    () => SourceMap.mergeMaps([second, good]).toString(),
    () => SourceMap.mergeMaps([good]).toUrl(),
    () => { try { SourceMap.mergeMaps([second, '{"mappings":"AAAA,!"}']); } catch {} },
    () => { try { SourceMap.mergeMaps([good, '{"mappings":']); } catch {} },
    () => { try { SourceMap.mergeMaps([]); } catch {} },
    () => { try { SourceMap.mergeMaps([1]); } catch {} },
    () => SourceMap.newFromExternalSourcemap(SourceMap.mergeMaps([second]).toExternalSourcemap()).toString(),
    () => { try { SourceMap.newFromExternalSourcemap({}); } catch {} },
  ];
  // Instances and handles are released by finalizers that run once the event
  // loop turns, as in any real program between its calls.
  const tick = () => new Promise((resolve) => setImmediate(resolve));
  const settle = async () => {
    for (let i = 0; i < 3; i++) { gc(); await tick(); }
    return process.memoryUsage.rss();
  };
  (async () => {
    // Node.js itself grows by several MB over its first hundred thousand calls
    // of any kind (JSON.parse or throw/catch alone do it). Warm it up with such
    // plain calls first, so that what is measured below is this module.
    for (let i = 1; i <= 100000; i++) {
      try { JSON.parse(i % 2 ? good : '{'); } catch {}
      Buffer.from(good).toString('base64');
      if (i % 100 === 0) await tick();
    }
    const rss = [];
    for (let i = 1; i <= 100000; i++) {
      calls[i % calls.length]();
      if (i % 100 === 0) await tick();
      if (i === 1000 || i === 50000 || i === 100000) rss.push(await settle());
    }
    process.stdout.write(JSON.stringify(rss));
  })();
`;

// The sanitizer's quarantine holds freed memory on purpose; there the calls run
// but RSS is not judged.
const sanitized = Boolean(process.env.MORLIN_TEST_SANITIZED);

test('100,000 mixed calls keep RSS within 10 % of where it was after the first thousand', (t) => {
  const child = spawnSync(process.execPath, ['--expose-gc', '-e', soak], { timeout: 240000, encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  const [first, middle, last] = JSON.parse(child.stdout);
  t.diagnostic(`RSS after 1,000 / 50,000 / 100,000 calls: ${[first, middle, last].map((b) => (b / 1048576).toFixed(1)).join(' / ')} MB`);
  if (!sanitized) assert.ok(last <= first * 1.1, `RSS went from ${first} to ${last}`);
});
