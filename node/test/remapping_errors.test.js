'use strict';
// What morlin-sourcemap/remapping does with input that remapping refuses,
// crashes on, or turns into a broken map: remapping's own message where it
// refuses; otherwise a plain Error naming the map and the place; a loader's
// own exception reaches the caller as it was thrown.
const test = require('node:test');
const assert = require('node:assert/strict');
const { ours, theirs } = require('./remapping_oracle');

const MAP = (mappings, extra = {}) => JSON.stringify({ version: 3, sources: ['a.js'], names: [], mappings, ...extra });
const none = () => null;

test("remapping's refusals, in its words", () => {
  const cases = [
    ['a transformation map with two sources', [JSON.stringify({ version: 3, sources: ['a', 'b'], names: [], mappings: '' }), MAP('AAAA')]],
    ['an index map', { version: 3, sources: [], sections: [] }],
    ['an index map as text', JSON.stringify({ version: 3, sources: [], sections: [] })],
    ['no mappings at all', { version: 3, sources: ['a.js'], names: [] }],
    ['mappings of another kind, as text', JSON.stringify({ sources: [], mappings: 5 })],
  ];
  for (const [what, input] of cases) {
    let expected;
    assert.throws(() => theirs(input, none), (error) => ((expected = error), true), what);
    assert.throws(() => ours(input, none), (error) => {
      assert.equal(error.constructor, Error, what);
      assert.equal(error.message, expected.message, what);
      return true;
    });
  }
});

// Inputs on which remapping throws a TypeError or a SyntaxError, or quietly
// gives a broken or wrong map; each gets a message that says which map and where.
test('broken input gets a clear error naming the map and the place', () => {
  const cases = [
    ['an empty array', [], /no source map given/],
    ['no input', undefined, /map 0 is not a source map/],
    ['JSON that does not parse', ['{"version":3,', MAP('AAAA')], /^remapping: map 0 is not valid JSON: .* at line 1, column 14$/],
    ['a JSON array', '[1]', /map 0 is not a source map object/],
    ['sources missing', JSON.stringify({ mappings: 'AAAA' }), /^remapping: map 0 has `sources` that is not an array$/],
    ['sources of numbers', { sources: [1], mappings: 'AAAA' }, /map 0 has `sources\[0\]` that is not a string or null/],
    ['names that are not strings', JSON.stringify({ sources: ['a'], names: [null], mappings: 'AAAAA' }), /^remapping: map 0 has `names\[0\]` that is not a string$/],
    ['sourcesContent of another kind', { sources: ['a'], sourcesContent: 'text', mappings: 'AAAA' }, /`sourcesContent` that is not an array/],
    ['a Base64 fault', MAP('AA!A'), /^remapping: map 0 has bad mappings: a character that is no Base64 digit at generated line 0, offset 2$/],
    ['a source index past the sources', MAP('ACAA'), /map 0 has bad mappings: a source index past the map's sources/],
    ['a name index past the names', MAP('AAAAC'), /map 0 has bad mappings: a name index past the map's names/],
    ['a value of more than 32 bits', MAP(';AAAA,gggggggB'), /more than 32 bits at generated line 1, offset 13/],
    ['the value -0', MAP('AAAB'), /the value -0/],
    ['a segment of two values', [MAP('AA'), MAP('AAAA')], /map 0 has bad mappings: a segment of other than 1, 4 or 5 values/],
    ['decoded mappings that are not positions', { sources: ['a'], mappings: [[[0, 0, -1, 0]]] }, /`mappings\[0\]\[0\]\[2\]` that is not a position/],
    ['a decoded segment of six values', { sources: ['a'], mappings: [[[0, 0, 0, 0, 0, 0]]] }, /`mappings\[0\]\[0\]` of 6 values/],
    ['decoded mappings in a text that are not positions', JSON.stringify({ sources: ['a'], mappings: [[[0, 0.5, 0, 0]]] }), /^remapping: map 0 has `mappings` whose segment 0 of line 0 holds a value that is no position$/],
  ];
  for (const [what, input, message] of cases) {
    assert.throws(() => ours(input, none), (error) => {
      assert.equal(error.constructor, Error, what);
      assert.match(error.message, message, what);
      return true;
    });
  }
});

test("a fault in a map the loader gave names the loader's file", () => {
  const loader = (file) => (file === 'a.js' ? MAP(';;AAAA,g', { sources: ['b.js'] }) : null);
  assert.throws(() => ours(MAP('AAAA'), loader), {
    message: 'remapping: the map the loader gave for "a.js" has bad mappings: a value cut off at generated line 2, offset 8',
  });
  const broken = (file) => (file === 'a.js' ? '{"mappings":' : null);
  assert.throws(() => ours(MAP('AAAA'), broken), /the map the loader gave for "a\.js" is not valid JSON/);
});

test("a loader's own exception reaches the caller unchanged, and later calls work", () => {
  const thrown = new RangeError('from the loader');
  assert.throws(
    () =>
      ours(MAP('AAAA'), () => {
        throw thrown;
      }),
    (error) => error === thrown,
  );
  const value = Symbol('not even an Error');
  assert.throws(
    () =>
      ours(MAP('AAAA'), () => {
        throw value;
      }),
    (error) => error === value,
  );
  // A loader that itself merges (nested calls), then throws from inside.
  const nested = () => {
    ours(MAP('AAAA'), none);
    throw thrown;
  };
  assert.throws(() => ours([MAP('AAAA'), MAP('AAAA')], nested), (error) => error === thrown);
  assert.equal(ours(MAP('AAAA'), none).toString(), theirs(MAP('AAAA'), none).toString());
});

test('a context changed into values remapping would write as they are is refused', () => {
  assert.throws(
    () =>
      ours(MAP('AAAA'), (file, ctx) => {
        ctx.source = 5;
      }),
    /the loader's context for "a\.js" was given a `source` that is not a string/,
  );
  assert.throws(
    () =>
      ours(MAP('AAAA'), (file, ctx) => {
        ctx.content = 5;
      }),
    /was given a `content` that is not a string or null/,
  );
});

// Large texts are read side by side: the result and the first fault in input
// order are the same as when each is read in its turn.
test('large texts give what remapping gives, and the first broken map is named', () => {
  const { compare } = require('./remapping_oracle');
  const content = 'x = "a\\tb";\n'.repeat(60000);
  const big = (mappings, extra = {}) => MAP(mappings, { sourcesContent: [content], ...extra });
  const chain = [big('AAAA,EAAE;AACA'), big('AAAA;AACA,EAAE', { sources: ['src/a.ts'] })];
  const first = { version: 3, sources: ['x.js'], names: ['n'], mappings: 'AAAAA;AACA' };
  for (const options of [undefined, true, { decodedMappings: true }]) {
    compare(chain, () => none, options, 'a large chain');
    compare([first, ...chain], () => none, options, 'an object above a large chain');
  }
  const broken = '{"version":3,' + ' '.repeat(700000);
  const cases = [
    ['both broken', [broken, broken], /^remapping: map 0 is not valid JSON/],
    ['the second broken', [chain[0], broken], /^remapping: map 1 is not valid JSON/],
    ['an object refused before two large texts', [{ sources: 'a' }, broken, chain[1]], /^remapping: map 0 has `sources` that is not an array$/],
    ['bad mappings after a large text', [chain[0], big('A!')], /^remapping: map 1 has bad mappings/],
  ];
  for (const [what, input, message] of cases) {
    assert.throws(() => ours(input, none), (error) => {
      assert.match(error.message, message, what);
      return true;
    });
  }
});
