'use strict';
// Runs morlin-sourcemap/remapping and @jridgewell/remapping side by side on the
// same input and loader, and compares everything a caller can observe.
const assert = require('node:assert/strict');
const path = require('node:path');
const theirs = require('@jridgewell/remapping');

const { SourceMap } = require('./load');

// The entry over the module under test (a sanitizer build, say).
const ours = require(path.join(__dirname, '..', '..', 'lib', 'remapping')).withModule(SourceMap);

// A loader made by `make(log)` is called by both; each call is logged with
// what the context held when the loader was called.
function compare(input, make, options, message = '') {
  const logOf = () => [];
  const ourLog = logOf();
  const theirLog = logOf();
  const wrap = (log) => {
    const loader = make();
    return (file, ctx) => {
      log.push({ file, keys: Object.keys(ctx), ...ctx });
      return loader(file, ctx);
    };
  };
  const clone = (value) => (typeof value === 'string' ? value : structuredClone(value));
  let theirError;
  let expected;
  try {
    expected = theirs(clone(input), wrap(theirLog), options);
  } catch (error) {
    theirError = error;
  }
  if (theirError) {
    assert.throws(() => ours(clone(input), wrap(ourLog), options), undefined, message);
    return { theirError };
  }
  const actual = ours(clone(input), wrap(ourLog), options);
  assert.deepEqual(ourLog, theirLog, `${message}: loader calls`);
  assert.equal(actual.toString(), expected.toString(), `${message}: toString()`);
  assert.deepEqual(Object.keys(actual), Object.keys(expected), `${message}: keys`);
  assert.equal(JSON.stringify(actual), JSON.stringify(expected), `${message}: JSON.stringify`);
  for (const key of Object.keys(expected)) {
    assert.deepEqual(actual[key], expected[key], `${message}: ${key}`);
  }
  // Once a field was read, toString() still agrees.
  assert.equal(actual.toString(), expected.toString(), `${message}: toString() after reading`);
  return { actual, expected };
}

module.exports = { compare, ours, theirs };
