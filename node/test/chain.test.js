'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { SourceMap, modulePath } = require('./load');
const { decode: decodeMappings } = require('@jridgewell/sourcemap-codec');
const { expectedPositions, actualPositions } = require('./chain_oracle');

const chainDir = path.join(__dirname, '..', '..', 'examples', 'chain');
const read = (name) => fs.readFileSync(path.join(chainDir, name), 'utf8');
const step1 = read('step1.js.map'); // bundle: .ts sources -> step1.js
const step2 = read('step2.js.map'); // lowering: step1.js -> step2.js
const step3 = read('step3.js.map'); // minify: step2.js -> step3.js

const merge = (texts) => JSON.parse(SourceMap.mergeMaps(texts).toString());
const internal = (reason) => ({
  name: 'Error',
  code: 'GenericFailure',
  message: '[Morlin-SourceMap] Internal SourceMap Error' + (reason ? `, ${reason}` : ''),
});

test('one text gives its own map back', () => {
  const json = JSON.parse(step1);
  const merged = merge([step1]);
  // Trailing semicolons describe no lines, so they are not written back.
  assert.equal(merged.mappings, json.mappings.replace(/;+$/, ''));
  assert.deepEqual(merged.sources, json.sources.map((s) => path.posix.normalize(s)));
  assert.deepEqual(merged.sourcesContent, json.sourcesContent);
  assert.deepEqual(merged.names, json.names);
});

test('chains made by real tools resolve every position through every step', () => {
  for (const chain of [[step2, step1], [step3, step2], [step3, step2, step1]]) {
    const merged = SourceMap.mergeMaps(chain).toString();
    assert.deepEqual(actualPositions(merged), expectedPositions(chain));
  }
});

test('the merged map lists the sources of every step, first step last', () => {
  const merged = merge([step3, step2, step1]);
  assert.deepEqual(merged.sources, ['step2.js', 'step1.js', '../src/shapes.ts', '../src/main.ts']);
  // Contents of later steps are carried over.
  const ts = merged.sourcesContent[merged.sources.indexOf('../src/shapes.ts')];
  assert.match(ts, /export class Circle implements Shape/);
});

test('a minified identifier leads back to its TypeScript declaration', () => {
  const minified = read('step3.js');
  const merged = merge([step3, step2, step1]);
  const shapes = merged.sourcesContent[merged.sources.indexOf('../src/shapes.ts')].split('\n');
  const lines = decodeMappings(merged.mappings);
  // `toFixed` survives minification; its segment must point at `toFixed` in main.ts.
  const mainTs = merged.sourcesContent[merged.sources.indexOf('../src/main.ts')].split('\n');
  const column = minified.split('\n')[0].indexOf('toFixed');
  const segment = lines[0].find((s) => s[0] === column);
  assert.ok(segment && segment.length >= 4, 'toFixed has a mapping');
  assert.equal(merged.sources[segment[1]], '../src/main.ts');
  assert.ok(mainTs[segment[2]].startsWith('toFixed', segment[3]));
  // The radius property of Circle.area: `this.radius` in the minified code.
  const radius = minified.indexOf('this.radius,2');
  const radiusSegment = lines[0].find((s) => s[0] === radius + 5);
  assert.ok(radiusSegment && radiusSegment.length >= 4);
  assert.ok(shapes[radiusSegment[2]].startsWith('radius', radiusSegment[3]));
});

test('reversing the order changes the result', () => {
  assert.notDeepEqual(merge([step3, step2]), merge([step2, step3]));
});

test('line and column offsets of the texts have no effect', () => {
  const shifted = (text) => JSON.stringify({ ...JSON.parse(text), lineOffset: 7, columnOffset: -3 });
  assert.deepEqual(merge([shifted(step3), shifted(step2)]), merge([step3, step2]));
  const arrayForm = (text) => {
    const j = JSON.parse(text);
    return JSON.stringify([j.mappings, j.sources, j.sourcesContent ?? null, j.names, 100, 100]);
  };
  assert.deepEqual(merge([arrayForm(step3), arrayForm(step2)]), merge([step3, step2]));
});

test('malformed mappings in one text of many fail the whole merge', () => {
  const bad = JSON.stringify({ mappings: 'AAAA,!', sources: ['a.js'] });
  for (const chain of [[bad, step2, step1], [step3, step2, bad], [step3, bad, step1]]) {
    assert.throws(() => SourceMap.mergeMaps(chain), internal());
  }
  // An index past the text's own tables fails the same way.
  assert.throws(() => SourceMap.mergeMaps([step3, '{"mappings":"AAAAC","sources":["a"],"names":["x"]}']), internal());
});

test('a refused text names its index and the position of the fault', () => {
  assert.throws(() => SourceMap.mergeMaps([step3, step2, '{"mappings": nul}']),
    internal('source map 2: expected ident at line 1 column 17'));
  assert.throws(() => SourceMap.mergeMaps([step3, '{\n"mappings":""', '[1']),
    internal('source map 1: EOF while parsing an object at line 2 column 14'));
  assert.throws(() => SourceMap.mergeMaps(['{"version":3}']),
    internal('source map 0: missing field `mappings` at line 1 column 13'));
});

test('an empty array fails the call and the process goes on', () => {
  assert.throws(() => SourceMap.mergeMaps([]), internal('no source maps to merge'));
  assert.equal(merge(['{"mappings":"A"}']).mappings, 'A');
});

test('mergeMaps works from worker threads', async () => {
  const expected = SourceMap.mergeMaps([step3, step2, step1]).toString();
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { SourceMap } = require(workerData.modulePath);
    parentPort.postMessage(SourceMap.mergeMaps(workerData.chain).toString());`;
  const results = await Promise.all([0, 1].map(() => new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true, workerData: { modulePath, chain: [step3, step2, step1] } });
    worker.once('message', resolve);
    worker.once('error', reject);
  })));
  for (const result of results) assert.equal(result, expected);
});

// The sanitizer's quarantine holds freed memory on purpose, so RSS says nothing there.
const sanitized = Boolean(process.env.MORLIN_TEST_SANITIZED);

test('failed and successful merges leave nothing behind', { skip: sanitized && 'RSS is not meaningful under the sanitizer' }, async () => {
  const chain = [step3, step2, step1];
  const bad = [step3, '{"mappings":"AAAA,!","sources":["a"]}'];
  const refused = [step3, '{"mappings":'];
  // Instances are released by finalizers that run once the event loop turns.
  const tick = () => new Promise((resolve) => setImmediate(resolve));
  const settle = async () => {
    for (let i = 0; i < 3; i++) {
      global.gc?.();
      await tick();
    }
    return process.memoryUsage.rss();
  };
  const round = async (n) => {
    for (let i = 0; i < n; i++) {
      SourceMap.mergeMaps(chain).toString();
      assert.throws(() => SourceMap.mergeMaps(bad));
      assert.throws(() => SourceMap.mergeMaps(refused));
      assert.throws(() => SourceMap.mergeMaps([]));
      if (i % 50 === 0) await tick();
    }
  };
  await round(500);
  const before = await settle();
  await round(2500);
  const grown = (await settle()) - before;
  // Generous: a leak of the texts or maps of 10,000 calls would be far larger.
  assert.ok(grown < 32 * 1024 * 1024, `RSS grew by ${grown} bytes`);
});
