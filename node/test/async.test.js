'use strict';
// mergeMapsAsync: the same results and errors as mergeMaps, without blocking.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { SourceMap, TEXT, INTERNAL, modulePath } = require('./load');

const map = (mappings, sources = ['a.js']) => JSON.stringify({ version: 3, mappings, sources, names: ['n'] });
const bigChain = () => [0, 1].map((i) => JSON.stringify({
  mappings: 'AAAA,CAAC,EAAE,GAAG;'.repeat(300000), sources: [`s${i}.js`], sourcesContent: ['x'.repeat(1e6)],
}));

test('mergeMapsAsync settles with what mergeMaps returns', async () => {
  const chains = [[TEXT], [map('AAAA,CAAC'), map('AAAA;AACA', ['b.js'])], bigChain()];
  for (const chain of chains) {
    const promise = SourceMap.mergeMapsAsync(chain);
    assert.ok(promise instanceof Promise);
    const merged = await promise;
    assert.ok(merged instanceof SourceMap);
    assert.equal(merged.toString(), SourceMap.mergeMaps(chain).toString());
  }
});

test('mergeMapsAsync makes an instance of the class it is called on', async () => {
  class Sub extends SourceMap {}
  assert.equal(Object.getPrototypeOf(await Sub.mergeMapsAsync([TEXT])), Sub.prototype);
  const thrown = new RangeError('from the subclass');
  class Throwing extends SourceMap {
    constructor() {
      throw thrown;
    }
  }
  await assert.rejects(Throwing.mergeMapsAsync([TEXT]), (error) => error === thrown);
});

test('every failure rejects with the Error mergeMaps throws', async () => {
  const inputs = [
    [map('AAAA;AACA;ACAA')],
    [TEXT, '{\n  "mappings": 1}'],
    [],
    [TEXT, 7],
    'not an array',
  ];
  for (const input of inputs) {
    let thrown;
    try {
      SourceMap.mergeMaps(input);
    } catch (error) {
      thrown = error;
    }
    assert.ok(thrown, 'mergeMaps refuses it');
    // Errors of the arguments reject too: nothing is thrown at the call.
    let rejected;
    const promise = SourceMap.mergeMapsAsync(input);
    assert.ok(promise instanceof Promise);
    await promise.catch((error) => { rejected = error; });
    assert.ok(rejected instanceof Error);
    assert.deepEqual({ ...rejected, message: rejected.message }, { ...thrown, message: thrown.message });
  }
  // An exception thrown while the array is read is the rejection.
  const thrown = new TypeError('from a getter');
  const texts = [TEXT];
  Object.defineProperty(texts, 1, { get() { throw thrown; } });
  await assert.rejects(SourceMap.mergeMapsAsync(texts), (error) => error === thrown);
  await assert.rejects(SourceMap.mergeMapsAsync([map('D')]), (error) => error.message === INTERNAL);
});

test('the event loop runs while a large merge does', async () => {
  const chain = bigChain();
  let ticks = 0;
  const timer = setInterval(() => { ticks += 1; }, 1);
  const merged = await SourceMap.mergeMapsAsync(chain);
  clearInterval(timer);
  assert.ok(ticks > 0, 'a timer fired during the merge');
  assert.ok(merged.toString().length > 0);
});

test('many concurrent calls each settle with their own result', async () => {
  const chains = Array.from({ length: 200 }, (_, i) => [map('AAAA', [`m${i}.js`])]);
  const results = await Promise.all(chains.map((chain) => SourceMap.mergeMapsAsync(chain)));
  results.forEach((merged, i) => assert.deepEqual(JSON.parse(merged.toString()).sources, [`m${i}.js`]));
});

test('a worker that ends with calls pending ends cleanly', () => {
  const script = `
    const { Worker } = require('node:worker_threads');
    const source = ${JSON.stringify(`
      const { SourceMap } = require(${JSON.stringify(modulePath)});
      const texts = [0, 1].map((i) => JSON.stringify({ mappings: 'AAAA,CAAC;'.repeat(200000), sources: ['s' + i] }));
      for (let i = 0; i < 20; i++) SourceMap.mergeMapsAsync(texts);
      setTimeout(() => process.exit(0), 5);
    `)};
    let ended = 0;
    for (let i = 0; i < 3; i++) {
      new Worker(source, { eval: true }).on('exit', () => { ended += 1; });
    }
    process.on('exit', () => { if (ended !== 3) process.exitCode = 9; });`;
  for (let run = 0; run < 3; run++) {
    const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 60000 });
    assert.equal(child.signal, null, child.stderr);
    assert.equal(child.status, 0, child.stderr);
  }
});

test('called without its class, mergeMapsAsync rejects as mergeMaps throws', async () => {
  const { mergeMaps, mergeMapsAsync } = SourceMap;
  // Functions that cannot be called with `new` are no constructor either,
  // refused alike by both entries, wherever the call comes from.
  const receivers = [
    undefined, {}, 42,
    () => {}, ({ method() {} }).method, async function () {}, function* () {}, Math.max, (() => {}).bind(null),
  ];
  for (const receiver of receivers) {
    assert.throws(() => mergeMaps.call(receiver, [TEXT]), { code: 'InvalidArg', message: 'Failed to initialize class `mergeMaps`' });
    await assert.rejects(mergeMapsAsync.call(receiver, [TEXT]), { code: 'InvalidArg', message: 'Failed to initialize class `mergeMapsAsync`' });
  }
  // A constructor's own exception is thrown as it is, even one that says the same.
  class NewsAnArrow extends SourceMap {
    constructor() {
      const arrow = () => {};
      new arrow();
      super();
    }
  }
  const outcomes = [];
  for (const api of ['mergeMaps', 'mergeMapsAsync']) {
    try {
      await NewsAnArrow[api]([TEXT]);
    } catch (error) {
      outcomes.push([error.constructor.name, error.code, error.message]);
    }
  }
  assert.deepEqual(outcomes, [['TypeError', undefined, 'arrow is not a constructor'], ['TypeError', undefined, 'arrow is not a constructor']]);
});
