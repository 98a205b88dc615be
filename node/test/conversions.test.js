'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { SourceMap, TEXT, INTERNAL, loadForeignAddon } = require('./load');

// Generated columns 2 then 0: the line arrives out of order and is sorted on output.
const UNSORTED = '{"version":3,"sources":["a.js"],"names":[],"mappings":"EAAE,FAAF"}';
const SORTED = '{"version":3,"sources":["a.js"],"names":[],"mappings":"AAAA,EAAE"}';
const BAD_MAPPINGS = '{"version":3,"sources":["a.js"],"names":[],"mappings":"AA!A"}';

const write = (texts) => SourceMap.mergeMaps(texts).toString();

const NOT_AN_ARRAY = { name: 'Error', code: 'InvalidArg', message: 'Given napi value is not an array' };
const NOT_A_STRING = {
  name: 'Error',
  code: 'StringExpected',
  message: 'Failed to convert JavaScript string into a native string',
};
const SHARED = 'Failed to unwrap shared reference of `SourceMap` type from napi value';
const EXCLUSIVE = 'Failed to unwrap exclusive reference of `SourceMap` type from napi value';

test('mergeMaps refuses an argument that is not an array', async () => {
  const cases = [
    ['no argument', []],
    ['undefined', [undefined]],
    ['null', [null]],
    ['a string', [TEXT]],
    ['a number', [3]],
    ['an object', [{}]],
    ['an array-like object', [{ length: 1, 0: TEXT }]],
    ['a typed array', [new Uint8Array(1)]],
    // napi_is_array sees only real arrays, never a proxy's target.
    ['a proxy of an array', [new Proxy([TEXT], {})]],
    // The array forgotten: the first argument is checked before the options.
    ['two strings', [TEXT, TEXT]],
    ['a string and valid options', [TEXT, { file: true }]],
    ['nothing and an array', [undefined, [TEXT]]],
  ];
  for (const [name, args] of cases) {
    assert.throws(() => SourceMap.mergeMaps(...args), NOT_AN_ARRAY, name);
    await assert.rejects(SourceMap.mergeMapsAsync(...args), NOT_AN_ARRAY, name);
  }
});

test('mergeMaps refuses an element that is not a string before parsing any text', () => {
  const cases = [
    ['a number', [5]],
    ['a number in third place', [TEXT, TEXT, 5]],
    // A refused text first: the conversion of all elements runs before any parse.
    ['a number after a bad text', [BAD_MAPPINGS, '{', 5]],
    ['null', [TEXT, null]],
    ['a hole', [, TEXT]], // eslint-disable-line no-sparse-arrays
    ['a String object', [new String(TEXT)]],
    ['a symbol', [Symbol('x')]],
  ];
  for (const [name, texts] of cases) {
    assert.throws(() => SourceMap.mergeMaps(texts), NOT_A_STRING, name);
  }
});

test('an exception thrown while the array is read reaches the caller unchanged', () => {
  const thrown = new TypeError('from a getter');
  const withGetter = (index, get) => {
    const texts = [TEXT, TEXT, TEXT];
    Object.defineProperty(texts, index, { get });
    return texts;
  };
  for (const index of [0, 2]) {
    assert.throws(
      () => SourceMap.mergeMaps(withGetter(index, () => { throw thrown; })),
      (error) => error === thrown,
    );
  }
  // A non-Error value thrown by the getter also comes through as it is.
  assert.throws(
    () => SourceMap.mergeMaps(withGetter(1, () => { throw 'plain'; })), // eslint-disable-line no-throw-literal
    (error) => error === 'plain',
  );
  // A getter that yields a text is read like any element, once, in array order.
  const order = [];
  const texts = [TEXT, TEXT];
  for (const index of [0, 1]) {
    Object.defineProperty(texts, index, { get: () => (order.push(index), TEXT) });
  }
  assert.equal(write(texts), write([TEXT, TEXT]));
  assert.deepEqual(order, [0, 1]);
});

test('a string is read only up to a U+0000 it holds', () => {
  assert.equal(write([`${TEXT}\u0000 trailing garbage`]), write([TEXT]));
  // Cut inside the mappings value, what is left is no longer valid JSON.
  assert.throws(() => SourceMap.mergeMaps(['{"mappings":"AAAA\u0000"}']), {
    code: 'GenericFailure',
    message: /^\[Morlin-SourceMap\] Internal SourceMap Error, /,
  });
});

test('service errors become GenericFailure errors with the kind text', () => {
  const bare = [
    ['a text with bad mappings', [BAD_MAPPINGS]],
    ['bad mappings among valid texts', [TEXT, BAD_MAPPINGS, TEXT]],
  ];
  for (const [name, texts] of bare) {
    assert.throws(() => SourceMap.mergeMaps(texts), { name: 'Error', code: 'GenericFailure', message: INTERNAL }, name);
  }
  // Errors that carry a reason append it after a comma and a blank.
  const withReason = [
    ['an empty array', []],
    ['a text that is not JSON', ['{']],
  ];
  for (const [name, texts] of withReason) {
    assert.throws(
      () => SourceMap.mergeMaps(texts),
      (error) => {
        assert.equal(error.code, 'GenericFailure', name);
        assert.ok(error.message.startsWith(`${INTERNAL}, `), error.message);
        assert.ok(error.message.length > INTERNAL.length + 2, error.message);
        return true;
      },
    );
  }
});

test('instance methods refuse a this that wraps no map of this module', () => {
  const methods = [
    ['toComment', SHARED],
    ['toExternalSourcemap', SHARED],
    ['toMap', EXCLUSIVE],
    ['toString', EXCLUSIVE],
    ['toUrl', EXCLUSIVE],
  ];
  // Objects made from the class that wrap nothing: a subclass constructor that
  // keeps `this` and then throws.
  const captured = [];
  class Keeping extends SourceMap {
    constructor() {
      super();
      captured.push(this);
      throw new Error('kept');
    }
  }
  assert.throws(() => Keeping.mergeMaps([TEXT]), { message: 'kept' });
  assert.throws(() => Keeping.mergeMaps([TEXT]), { message: 'kept' });
  const [unwrapped, foreignWrapped] = captured;
  // Another addon may wrap such an object: napi_unwrap then yields its data.
  loadForeignAddon().wrapFourBytes(foreignWrapped);
  const receivers = [
    ['an instance that wraps nothing', unwrapped],
    ['an instance wrapping foreign data', foreignWrapped],
    ['a plain object', {}],
    ['the prototype', SourceMap.prototype],
    ['an object inheriting from an instance', Object.create(SourceMap.mergeMaps([TEXT]))],
    ['an external handle', SourceMap.mergeMaps([TEXT]).toExternalSourcemap()],
    ['undefined', undefined],
    ['a number', 7],
  ];
  for (const [method, message] of methods) {
    for (const [name, receiver] of receivers) {
      assert.throws(
        () => SourceMap.prototype[method].call(receiver),
        { name: 'Error', code: 'InvalidArg', message },
        `${method} on ${name}`,
      );
    }
  }
});

test('toComment and toMap return undefined and change nothing', () => {
  const expected = write([SORTED]);
  const map = SourceMap.mergeMaps([UNSORTED]);
  for (const method of ['toComment', 'toMap']) {
    assert.equal(map[method](), undefined);
    assert.equal(map[method](TEXT, 1, {}), undefined);
  }
  assert.equal(map.toString(), expected);
  assert.equal(map.toMap(), undefined);
  assert.equal(map.toString(), expected);
});

test('arguments beyond those a method reads are ignored', () => {
  // The second argument of mergeMaps is its options.
  const map = SourceMap.mergeMaps([TEXT], undefined, [BAD_MAPPINGS], 5);
  assert.equal(map.toString(), write([TEXT]));
  assert.equal(map.toString(BAD_MAPPINGS, 1), write([TEXT]));
  assert.equal(map.toUrl(null), SourceMap.mergeMaps([TEXT]).toUrl());
  const copy = SourceMap.newFromExternalSourcemap(map.toExternalSourcemap(1), 'extra');
  assert.equal(copy.toString(), write([TEXT]));
});

test('texts cross the boundary as UTF-8 both ways', () => {
  const sources = ['é.js', '日本/語.js', '😀.js'];
  const text = JSON.stringify({ version: 3, sources, sourcesContent: ['ü\u2028'], names: ['ß'], mappings: 'AAAAA' });
  const json = JSON.parse(write([text]));
  assert.deepEqual(json.sources, sources);
  assert.deepEqual(json.sourcesContent, ['ü\u2028']);
  assert.deepEqual(json.names, ['ß']);
});

test('Buffers and Uint8Arrays are read as the UTF-8 text they hold', () => {
  const text = '{"version":3,"mappings":"AAAA,CAAC","sources":["\u00e9t\u00e9.js"],"names":[],"sourcesContent":["\u{1F600}"]}';
  const expected = SourceMap.mergeMaps([text]).toString();
  const big = Buffer.from(`xx${text}yy`);
  const inputs = [
    Buffer.from(text),
    new TextEncoder().encode(text),
    // A view into a larger buffer: only its own bytes are read.
    big.subarray(2, big.length - 2),
    new Uint8Array(big.buffer, big.byteOffset + 2, big.length - 4),
  ];
  for (const input of inputs) assert.equal(SourceMap.mergeMaps([input]).toString(), expected);
  // Mixed with strings in one chain.
  const chain = ['{"version":3,"mappings":"AAAA","sources":["b.js"]}', Buffer.from(text)];
  assert.equal(SourceMap.mergeMaps(chain).toString(), SourceMap.mergeMaps(chain.map(String)).toString());
  // Read up to a NUL, as the string of the same text is.
  assert.equal(SourceMap.mergeMaps([Buffer.from(`${text}\0junk`)]).toString(), expected);
});

test('bytes that are not UTF-8 are refused like any other malformed text', () => {
  const refused = (bytes) => {
    try {
      SourceMap.mergeMaps([Buffer.from(bytes)]);
    } catch (error) {
      return [error.code, error.message];
    }
    return 'merged';
  };
  const [code, message] = refused([...Buffer.from('{"mappings":"","sources":["'), 0xff, ...Buffer.from('"]}')]);
  assert.equal(code, 'GenericFailure');
  assert.match(message, /^\[Morlin-SourceMap\] Internal SourceMap Error, source map 0: .* at line 1 column 2\d$/);
});

test('other typed arrays and views keep the StringExpected error', () => {
  const views = [new Uint16Array(4), new Int8Array(4), new Uint8ClampedArray(4), new DataView(new ArrayBuffer(4)), new ArrayBuffer(4)];
  for (const view of views) {
    assert.throws(() => SourceMap.mergeMaps([TEXT, view]), {
      code: 'StringExpected',
      message: 'Failed to convert JavaScript string into a native string',
    }, view.constructor.name);
  }
});

test('a Buffer changed or detached while the array is read is read as it is then, by both entries', async () => {
  const OTHER = '{"version":3,"sources":["b.js"],"names":["y"],"mappings":"AAAAA,CAAC"}';
  // Reading element 1 runs `change` on element 0, a Buffer of TEXT.
  const cases = [
    {
      name: 'detached',
      change: (buffer) => structuredClone(buffer.buffer, { transfer: [buffer.buffer] }),
      outcome: { error: 'GenericFailure', message: `${INTERNAL}, source map 0: EOF while parsing a value at line 1 column 1` },
      lengthAfter: 0,
    },
    {
      name: 'written over with another map',
      change: (buffer) => buffer.fill(0x20).write(OTHER),
      outcome: { text: SourceMap.mergeMaps([OTHER, TEXT]).toString() },
      lengthAfter: 128,
    },
  ];
  for (const api of ['mergeMaps', 'mergeMapsAsync']) {
    for (const { name, change, outcome, lengthAfter } of cases) {
      const buffer = Buffer.from(new ArrayBuffer(128)).fill(0x20);
      Buffer.from(TEXT).copy(buffer);
      const texts = [buffer];
      Object.defineProperty(texts, 1, {
        get() {
          change(buffer);
          return TEXT;
        },
      });
      let seen;
      try {
        seen = { text: (await SourceMap[api](texts)).toString() };
      } catch (error) {
        seen = { error: error.code, message: error.message };
      }
      assert.deepEqual(seen, outcome, `${api}: ${name}`);
      assert.equal(buffer.length, lengthAfter);
    }
  }
});

test('mergeMapsAsync reads Buffers during the call: later changes do not reach the result', async () => {
  const bytes = Buffer.from(TEXT);
  const pending = SourceMap.mergeMapsAsync([bytes]);
  bytes.fill(0x20);
  assert.equal((await pending).toString(), SourceMap.mergeMaps([TEXT]).toString());
});

test('texts read into the room a thread keeps stay each call\'s own', async () => {
  const mapOf = (content, mappings = 'AAAA') =>
    JSON.stringify({ version: 3, sources: ['a.js'], names: ['n'], mappings, sourcesContent: [content] });
  const LONG = mapOf('long '.repeat(2000), 'AAAAA,EAAE');
  const SHORT = mapOf('short');
  // Held inside its string object, not behind it.
  const TINY = '{"mappings":""}';
  // More room than a thread keeps for one text.
  const HUGE = mapOf('huge '.repeat(30000));
  const async = async (texts) => (await SourceMap.mergeMapsAsync(texts)).toString();
  // Calls one after the other: what one left in the room must not reach the next.
  const sequences = [
    ['a long text, then a short one in its place', [[LONG, SORTED], [SHORT, SORTED], [SHORT]]],
    ['texts of a few characters, more than the room holds', [[...Array(11)].map(() => TINY), [TINY, SHORT]]],
    ['a text larger than the room keeps among small ones', [[SHORT, HUGE, LONG], [LONG, SHORT], [HUGE]]],
    ['fewer texts after more', [[LONG, LONG, LONG, SORTED], [SHORT]]],
  ];
  for (const [name, calls] of sequences) {
    for (const [index, texts] of calls.entries()) {
      assert.equal(write(texts), await async(texts), `${name}: call ${index}`);
    }
  }
  // A merge run by a getter while the array is read reads into room of its own.
  const outer = [LONG, UNSORTED];
  let inner;
  Object.defineProperty(outer, 1, {
    get() {
      inner = write([SHORT, SORTED]);
      return UNSORTED;
    },
  });
  assert.equal(write(outer), await async([LONG, UNSORTED]));
  assert.equal(inner, await async([SHORT, SORTED]));
});

test('a large result that is not ASCII is the same string from both entries', () => {
  const { ours, theirs } = require('./remapping_oracle');
  // Large enough to be converted natively rather than by the host's UTF-8
  // decoder; the characters one byte (é, ÿ), two bytes (’, Ā) and a pair
  // (😀), each at every place in a block of 16.
  const cases = ['é', 'ÿ', '’', 'Ā', '😀', 'ÿĀ'];
  for (const ch of cases) {
    let spread = '';
    for (let at = 0; spread.length < 300 * 1024; at = (at + 1) % 17) spread += `${'x'.repeat(at)}${ch}\n`;
    // Over a megabyte of ASCII, looked at in pieces, with one character at its end.
    const last = `${'x'.repeat(1100 * 1024)}${ch}`;
    for (const [content, names] of [[spread, [ch]], [last, ['x']]]) {
      const text = JSON.stringify({ version: 3, sources: ['a.js'], sourcesContent: [content], names, mappings: 'AAAAA' });
      assert.equal(ours(text, () => null).toString(), theirs(text, () => null).toString(), ch);
      const merged = JSON.parse(write([text]));
      assert.equal(merged.sourcesContent[0], content, ch);
      assert.deepEqual(merged.names, names, ch);
    }
  }
});
