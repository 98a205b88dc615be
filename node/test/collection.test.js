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
