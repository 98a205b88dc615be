'use strict';
// Dead instances and the collector: their finalizers must not run inside a
// collection, where Node.js 20 takes a pending exception for one of theirs.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { TEXT, modulePath } = require('./load');

// Every call throws, with dead instances awaiting their finalizers and enough
// allocation that collections start often, some while the host rethrows the
// call's exception: a finalizer run then ends the process.
const throwingLoop = `
  const { SourceMap } = require(${JSON.stringify(modulePath)});
  const text = ${JSON.stringify(TEXT)};
  const fromGetter = [text];
  Object.defineProperty(fromGetter, 1, { get() { throw new TypeError('from a getter'); } });
  class Throwing extends SourceMap {
    constructor() {
      throw new RangeError('from a constructor');
    }
  }
  const calls = [
    () => SourceMap.mergeMaps([text, '{"mappings":"!"}']),
    () => SourceMap.mergeMaps(fromGetter),
    () => Throwing.mergeMaps([text]),
    () => SourceMap.mergeMaps.call({}, [text]),
    () => SourceMap.newFromExternalSourcemap({}),
  ];
  const codes = new Map();
  let kept = [];
  for (let i = 0; i < 50000; i++) {
    SourceMap.mergeMaps([text]);
    try {
      calls[i % calls.length]();
      throw new Error('call ' + (i % calls.length) + ' returned');
    } catch (error) {
      codes.set(i % calls.length, error.code ?? error.constructor.name);
    }
    if (i % 64 === 0) kept = Array.from({ length: 256 }, (_, k) => ({ k }));
  }
  process.stdout.write(JSON.stringify([...codes.entries()].sort()) + ' ' + kept.length);
`;

test('errors thrown while collections free dead instances leave the process running', () => {
  const timeout = process.env.MORLIN_TEST_SANITIZED ? 240000 : 60000;
  const child = spawnSync(process.execPath, ['-e', throwingLoop], { timeout, encoding: 'utf8' });
  assert.equal(child.signal, null, child.stderr);
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stderr, '');
  assert.equal(child.stdout,
    '[[0,"GenericFailure"],[1,"TypeError"],[2,"RangeError"],[3,"InvalidArg"],[4,"InvalidArg"]] 256');
});

// Live instances among many that die around them, freed both by their
// finalizers and by a sweep of a synchronous loop: each live one must still be
// found as an instance of this module, and still read its own map.
test('live instances keep their maps while the instances around them are freed', async () => {
  const v8 = require('node:v8');
  const vm = require('node:vm');
  const { SourceMap } = require('./load');
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  const turn = () => new Promise(setImmediate);
  const mapOf = (i) => JSON.stringify({ version: 3, file: `f${i}.js`, sources: [`s${i}.js`], names: [], mappings: 'AAAA' });
  const written = (i) => SourceMap.mergeMaps([mapOf(i)]).toString();

  // Every third of 6,000 kept, in the order made, and every other dropped.
  let all = Array.from({ length: 6000 }, (_, i) => SourceMap.mergeMaps([mapOf(i)]));
  const kept = all.map((map, i) => [i, map]).filter(([i]) => i % 3 === 0);
  all = null;
  for (let i = 0; i < 4; i += 1) {
    await turn();
    gc();
  }
  await turn();
  const check = () => {
    for (const [i, map] of kept) {
      assert.equal(map.toString(), written(i), `instance ${i}`);
      assert.equal(SourceMap.newFromExternalSourcemap(map.toExternalSourcemap()).toString(), written(i));
    }
  };
  check();
  // Then half of the survivors dropped and a synchronous loop long enough to sweep.
  kept.splice(0, kept.length / 2);
  gc();
  for (let i = 0; i < 40000; i += 1) SourceMap.mergeMaps([mapOf(i)]);
  check();
  await turn();
  gc();
  await turn();
  check();
});
