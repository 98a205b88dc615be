'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const v8 = require('node:v8');
const vm = require('node:vm');
const { SourceMap, TEXT, loadForeignAddon } = require('./load');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

// Generated columns 2 then 0: the line arrives out of order and is sorted on output.
const UNSORTED = '{"version":3,"sources":["a.js"],"names":[],"mappings":"EAAE,FAAF"}';
const SORTED = '{"version":3,"sources":["a.js"],"names":[],"mappings":"AAAA,EAAE"}';

const write = (text) => SourceMap.mergeMaps([text]).toString();
const copyOf = (handle) => SourceMap.newFromExternalSourcemap(handle);

const NOT_EXTERNAL = { name: 'Error', code: 'InvalidArg', message: 'Failed to get external value' };
const NOT_OURS = {
  name: 'Error',
  code: 'InvalidArg',
  message: 'T on `get_value_external` is not the type of wrapped object',
};

const turn = () => new Promise(setImmediate);

// Collects the object behind `weak` and lets the host run the native finalizers,
// which it defers to a later turn of the event loop.
async function collect(weak) {
  for (let i = 0; i < 20 && weak.deref() !== undefined; i += 1) {
    await turn();
    gc();
  }
  assert.equal(weak.deref(), undefined, 'the instance was not collected');
  for (let i = 0; i < 3; i += 1) {
    await turn();
    gc();
  }
}

test('a copy writes the same text as its source, read when the copy is made', () => {
  const expected = write(SORTED);
  const source = SourceMap.mergeMaps([UNSORTED]);
  const handle = source.toExternalSourcemap();
  assert.equal(typeof handle, 'object');
  assert.equal(Object.getPrototypeOf(handle), null);

  // Before the source is written: its line is still out of order and must be
  // copied as such, so the copy sorts it on its own first write.
  const early = copyOf(handle);
  // After: the same handle now reads the sorted, written state.
  assert.equal(source.toString(), expected);
  const late = copyOf(handle);
  assert.equal(late.toString(), expected);
  assert.equal(early.toString(), expected);
  assert.equal(early.toUrl(), source.toUrl());
  assert.equal(source.toString(), expected);
});

test('each handle is a new value that reads the same map', () => {
  const source = SourceMap.mergeMaps([TEXT]);
  const first = source.toExternalSourcemap();
  const second = source.toExternalSourcemap();
  assert.notEqual(first, second);
  assert.equal(copyOf(first).toString(), source.toString());
  assert.equal(copyOf(second).toString(), source.toString());
  // A copy is an instance of its own, with its own handles.
  const copy = copyOf(first);
  assert.notEqual(copy, source);
  assert.equal(copyOf(copy.toExternalSourcemap()).toString(), source.toString());
});

test('newFromExternalSourcemap makes an instance of the class it is called on', () => {
  class Sub extends SourceMap {}
  const handle = SourceMap.mergeMaps([TEXT]).toExternalSourcemap();
  const copy = Sub.newFromExternalSourcemap(handle);
  assert.equal(Object.getPrototypeOf(copy), Sub.prototype);
  assert.equal(copy.toString(), write(TEXT));
  // And back: a handle of a subclass instance gives a plain instance.
  const plain = SourceMap.newFromExternalSourcemap(copy.toExternalSourcemap());
  assert.equal(Object.getPrototypeOf(plain), SourceMap.prototype);
});

test('a copy outlives its source instance', async () => {
  const expected = write(UNSORTED);
  let source = SourceMap.mergeMaps([UNSORTED]);
  const copy = copyOf(source.toExternalSourcemap());
  const weak = new WeakRef(source);
  source = null;
  await collect(weak);
  assert.equal(copy.toString(), expected);
  assert.equal(copyOf(copy.toExternalSourcemap()).toString(), expected);
});

test('a handle still reads its map after the source instance is collected', async () => {
  const expected = write(UNSORTED);
  let source = SourceMap.mergeMaps([UNSORTED]);
  const handles = [source.toExternalSourcemap()];
  source.toString();
  handles.push(source.toExternalSourcemap());
  const weak = new WeakRef(source);
  source = null;
  await collect(weak);
  for (const handle of handles) assert.equal(copyOf(handle).toString(), expected);
});

// Instances enough that the registry of live instances sweeps at least once:
// it does after 16,384 new ones when fewer are registered.
const makeDeadInstances = () => {
  for (let i = 0; i < 40000; i += 1) SourceMap.mergeMaps([TEXT]);
};

test('a handle still reads its map once a synchronous sweep has let its dropped instance go', async () => {
  const MB = 1024 * 1024;
  const mapOf = (content) => JSON.stringify({ version: 3, mappings: 'AAAA', sources: ['a.js'], sourcesContent: [content] });
  const expected = write(mapOf('a'.repeat(1000)));
  let held = SourceMap.mergeMaps([mapOf('a'.repeat(1000))]);
  const handle = held.toExternalSourcemap();
  // 100 MB that nothing holds but the instance, freed with its last share.
  let dropped = SourceMap.mergeMaps([mapOf('b'.repeat(100 * MB))]);
  const weak = [new WeakRef(held), new WeakRef(dropped)];
  held = null;
  dropped = null;
  // A WeakRef keeps its target until the turn that made it ends.
  await turn();
  // No await from here on: the instances' finalizers wait for a later turn,
  // so only the sweep can let go of their maps.
  gc();
  assert.deepEqual(weak.map((w) => w.deref()), [undefined, undefined], 'the instances were not collected');
  const before = process.memoryUsage.rss();
  makeDeadInstances();
  const freed = before - process.memoryUsage.rss();
  // The sanitizer's quarantine holds freed memory on purpose.
  if (!process.env.MORLIN_TEST_SANITIZED) {
    assert.ok(freed > 40 * MB, `the sweep freed ${(freed / MB).toFixed(0)} MB, not the dropped map`);
  }
  assert.equal(copyOf(handle).toString(), expected);
  assert.equal(copyOf(handle).toUrl(), SourceMap.mergeMaps([mapOf('a'.repeat(1000))]).toUrl());
  // And after the finalizers have run too.
  await collect(new WeakRef({}));
  assert.equal(copyOf(handle).toString(), expected);
});

test('handles are released with the host collecting them', async () => {
  // Many handles to one instance, dropped: the instance and its map stay usable.
  const source = SourceMap.mergeMaps([TEXT]);
  let handles = Array.from({ length: 1000 }, () => source.toExternalSourcemap());
  const weak = new WeakRef(handles[0]);
  handles = null;
  await collect(weak);
  assert.equal(source.toString(), write(TEXT));
});

test('newFromExternalSourcemap refuses a value that is not an external', () => {
  const instance = SourceMap.mergeMaps([TEXT]);
  const cases = [
    ['no argument', []],
    ['undefined', [undefined]],
    ['a string', [TEXT]],
    ['a number', [1]],
    ['an object', [{}]],
    ['an instance', [instance]],
    ['a function', [() => {}]],
  ];
  for (const [name, args] of cases) {
    assert.throws(() => SourceMap.newFromExternalSourcemap(...args), NOT_EXTERNAL, name);
  }
});

test('externals made by other native code are refused without being read', () => {
  const foreign = loadForeignAddon();
  const cases = [
    ['an external with null data', foreign.nullExternal()],
    ['an external with four bytes of data', foreign.shortExternal()],
  ];
  for (const [name, external] of cases) {
    assert.throws(() => SourceMap.newFromExternalSourcemap(external), NOT_OURS, name);
    class Sub extends SourceMap {}
    assert.throws(() => Sub.newFromExternalSourcemap(external), NOT_OURS, name);
  }
});
