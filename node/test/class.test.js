'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { binding, SourceMap, TEXT } = require('./load');

const NO_CONSTRUCTOR = "Class contains no `constructor`, can not new it!";

const STATIC = ['mergeMaps', 'newFromExternalSourcemap'];
const PROTOTYPE = ['toComment', 'toExternalSourcemap', 'toMap', 'toString', 'toUrl'];

// The refusal is thrown with napi_throw_error and a null code: no `code` at all.
const refused = (error) => {
  assert.ok(error instanceof Error);
  assert.equal(error.message, NO_CONSTRUCTOR);
  assert.equal(Object.hasOwn(error, 'code'), false);
  assert.equal(error.code, undefined);
  return true;
};

test('the module exports the SourceMap class and nothing else', () => {
  assert.deepEqual(Reflect.ownKeys(binding), ['SourceMap']);
  assert.equal(typeof SourceMap, 'function');
  assert.equal(SourceMap.name, 'SourceMap');
});

test('static methods live on the class, instance methods on its prototype', () => {
  for (const name of STATIC) {
    assert.ok(Object.hasOwn(SourceMap, name), name);
    assert.ok(!(name in SourceMap.prototype), name);
  }
  assert.deepEqual(
    Object.getOwnPropertyNames(SourceMap.prototype).sort(),
    ['constructor', ...PROTOTYPE].sort(),
  );
  for (const name of PROTOTYPE) assert.ok(!Object.hasOwn(SourceMap, name), name);
  // Each is a function under its own name, as stack traces show it.
  for (const name of STATIC) assert.equal(SourceMap[name].name, name);
  for (const name of PROTOTYPE) assert.equal(SourceMap.prototype[name].name, name);
});

test('all seven methods are read-only, hidden from enumeration and fixed', () => {
  const owners = [
    ...STATIC.map((name) => [SourceMap, name]),
    ...PROTOTYPE.map((name) => [SourceMap.prototype, name]),
  ];
  for (const [owner, name] of owners) {
    const descriptor = Object.getOwnPropertyDescriptor(owner, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.deepEqual(
      { writable: descriptor.writable, enumerable: descriptor.enumerable, configurable: descriptor.configurable },
      { writable: false, enumerable: false, configurable: false },
      name,
    );
    const before = owner[name];
    // The file is strict code, where assigning to a read-only property throws.
    assert.throws(() => {
      owner[name] = () => {};
    }, TypeError);
    assert.equal(owner[name], before, name);
  }
  assert.deepEqual(Object.keys(SourceMap), []);
  const instance = SourceMap.mergeMaps([TEXT]);
  const enumerated = [];
  for (const key in instance) enumerated.push(key);
  assert.deepEqual(enumerated, []);
});

test('the class cannot be constructed from JavaScript', async (t) => {
  class Sub extends SourceMap {}
  const attempts = [
    ['new SourceMap()', () => new SourceMap()],
    ['new SourceMap(...args)', () => new SourceMap(TEXT, 1)],
    ['a plain call', () => SourceMap()],
    ['Reflect.construct', () => Reflect.construct(SourceMap, [])],
    ['a subclass', () => new Sub()],
  ];
  for (const [name, attempt] of attempts) {
    await t.test(name, () => assert.throws(attempt, refused));
  }
  // A failed construction leaves nothing that would let the next one through.
  SourceMap.mergeMaps([TEXT]);
  assert.throws(() => new SourceMap(), refused);
});

test('the static methods create instances of the class they are called on', () => {
  class Sub extends SourceMap {
    describe() {
      return `sub:${this.toString()}`;
    }
  }
  const base = SourceMap.mergeMaps([TEXT]);
  const sub = Sub.mergeMaps([TEXT]);
  assert.equal(Object.getPrototypeOf(base), SourceMap.prototype);
  assert.equal(Object.getPrototypeOf(sub), Sub.prototype);
  assert.ok(sub instanceof SourceMap);
  assert.equal(sub.toString(), base.toString());
  assert.equal(sub.toUrl(), base.toUrl());
  assert.equal(sub.describe(), `sub:${base.toString()}`);
  assert.equal(sub.toComment(), undefined);
});

test('a subclass constructor runs, and its exception reaches the caller unchanged', () => {
  const thrown = new RangeError('from the subclass');
  let runs = 0;
  class Throwing extends SourceMap {
    constructor() {
      runs += 1;
      throw thrown;
    }
  }
  class ThrowingAfterSuper extends SourceMap {
    constructor() {
      super();
      throw thrown;
    }
  }
  for (const Class of [Throwing, ThrowingAfterSuper]) {
    assert.throws(() => Class.mergeMaps([TEXT]), (error) => error === thrown);
    const handle = SourceMap.mergeMaps([TEXT]).toExternalSourcemap();
    assert.throws(() => Class.newFromExternalSourcemap(handle), (error) => error === thrown);
  }
  assert.equal(runs, 2);
  // Nothing is left pending or switched on after the failed creations.
  assert.throws(() => new SourceMap(), refused);
  assert.ok(SourceMap.mergeMaps([TEXT]) instanceof SourceMap);
});

test('a subclass constructor may create instances itself before calling super', () => {
  let inner;
  class Nested extends SourceMap {
    constructor() {
      inner = SourceMap.mergeMaps([TEXT]);
      super();
    }
  }
  const outer = Nested.mergeMaps([TEXT]);
  assert.ok(outer instanceof Nested);
  assert.equal(outer.toString(), inner.toString());
  assert.throws(() => new SourceMap(), refused);
});

test('new inside a subclass constructor is refused while a static method creates the instance', () => {
  const attempts = [];
  class Sneaky extends SourceMap {
    constructor() {
      for (const make of [() => new SourceMap(), () => Reflect.construct(SourceMap, []), () => SourceMap()]) {
        try {
          attempts.push(make());
        } catch (error) {
          attempts.push(error);
        }
      }
      super();
    }
  }
  const made = Sneaky.mergeMaps([TEXT]);
  assert.ok(made instanceof Sneaky);
  assert.equal(made.toString(), SourceMap.mergeMaps([TEXT]).toString());
  assert.equal(attempts.length, 3);
  for (const attempt of attempts) {
    assert.ok(attempt instanceof Error, 'the construction was let through');
    assert.equal(attempt.message, NO_CONSTRUCTOR);
    assert.equal(attempt.code, undefined);
  }
});

test('a static method called without a constructor as this fails after its work', () => {
  const cases = [
    ['mergeMaps', SourceMap.mergeMaps, () => [TEXT]],
    ['newFromExternalSourcemap', SourceMap.newFromExternalSourcemap, () => SourceMap.mergeMaps([TEXT]).toExternalSourcemap()],
  ];
  for (const [name, detached, argument] of cases) {
    for (const thisValue of [undefined, {}, 42, () => {}, Math.max]) {
      assert.throws(() => detached.call(thisValue, argument()), {
        name: 'Error',
        code: 'InvalidArg',
        message: `Failed to initialize class \`${name}\``,
      });
    }
  }
  // The work comes first: an argument error wins over the missing constructor.
  const { mergeMaps } = SourceMap;
  assert.throws(() => mergeMaps('x'), { code: 'InvalidArg', message: 'Given napi value is not an array' });
});

test('a constructor that hands back an instance already wrapped is refused', () => {
  const existing = SourceMap.mergeMaps([TEXT]);
  function Reuse() {
    return existing;
  }
  assert.throws(() => SourceMap.mergeMaps.call(Reuse, [TEXT]), {
    code: 'InvalidArg',
    message: 'Failed to initialize class `mergeMaps`',
  });
  assert.equal(existing.toString(), SourceMap.mergeMaps([TEXT]).toString());
});
