'use strict';
// What a refused merge says beyond its message: which text, and where in it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { SourceMap, TEXT, INTERNAL } = require('./load');

const map = (mappings, extra = {}) => JSON.stringify({ version: 3, mappings, sources: ['a.js'], names: ['n'], ...extra });
const PLACE_KEYS = ['mapIndex', 'line', 'column', 'kind', 'mappingsOffset', 'generatedLine'];

function refusal(texts) {
  try {
    SourceMap.mergeMaps(texts);
  } catch (error) {
    return error;
  }
  assert.fail('the merge was not refused');
}

// What each error carries of PLACE_KEYS, with its message and code.
function described(error) {
  const place = {};
  for (const key of PLACE_KEYS) if (Object.hasOwn(error, key)) place[key] = error[key];
  return { message: error.message, code: error.code, place };
}

const cases = [
  {
    name: 'a fault in the mappings of the only text',
    texts: [map('AAAA;AACA;ACAA')],
    message: INTERNAL,
    place: { mapIndex: 0, kind: 'SourceIndexInvalid', mappingsOffset: 11, generatedLine: 2 },
  },
  {
    name: 'a character that is no Base64 digit, in the third text',
    texts: [TEXT, TEXT, map('AAAA,CAAC;;AA*A')],
    message: INTERNAL,
    place: { mapIndex: 2, kind: 'BadBase64Digit', mappingsOffset: 13, generatedLine: 2 },
  },
  {
    name: 'a name index past the names',
    texts: [TEXT, map('AAAAC')],
    message: INTERNAL,
    place: { mapIndex: 1, kind: 'NameIndexInvalid', mappingsOffset: 4, generatedLine: 0 },
  },
  {
    name: 'a value cut off by the end of the text',
    texts: [map('AAAg')],
    message: INTERNAL,
    place: { mapIndex: 0, kind: 'TruncatedValue', mappingsOffset: 4, generatedLine: 0 },
  },
  {
    name: 'a column one past the largest',
    texts: [map('+/////H,C;')],
    message: INTERNAL,
    place: { mapIndex: 0, kind: 'ValueTooLarge', mappingsOffset: 8, generatedLine: 0 },
  },
  {
    name: 'text 1 refused as JSON: line and column as the message gives them',
    texts: [TEXT, '{\n  "mappings": 1}'],
    message: `${INTERNAL}, source map 1: invalid type: integer \`1\`, expected a string at line 2 column 15`,
    place: { mapIndex: 1, line: 2, column: 15 },
  },
  {
    // Every text is read before any mappings are: a refusal is found first.
    name: 'a text refused as JSON goes before a mapping fault of an earlier text',
    texts: [TEXT, map('AAAA,*'), '[', '['],
    message: `${INTERNAL}, source map 2: EOF while parsing a list at line 1 column 2`,
    place: { mapIndex: 2, line: 1, column: 2 },
  },
  {
    name: 'no texts at all',
    texts: [],
    message: `${INTERNAL}, no source maps to merge`,
    place: {},
  },
];

for (const c of cases) {
  test(`a refused merge says where: ${c.name}`, () => {
    assert.deepEqual(described(refusal(c.texts)), { message: c.message, code: 'GenericFailure', place: c.place });
  });
}

test('mapping faults name the first faulty text in chain order, however many there are', () => {
  // Large enough to be read on the pool, where any of the bad texts may fail first.
  const good = map('AAAA,'.repeat(20000));
  const texts = Array.from({ length: 48 }, () => good);
  for (const bad of [40, 29, 17]) texts[bad] = map('AAAA,*');
  for (let round = 0; round < 10; round++) {
    assert.deepEqual(described(refusal(texts)).place,
      { mapIndex: 17, kind: 'BadBase64Digit', mappingsOffset: 5, generatedLine: 0 });
  }
});

test('errors of the arguments carry no place', () => {
  for (const texts of [[TEXT, 1], 'not an array']) {
    assert.deepEqual(described(refusal(texts)).place, {});
  }
});
