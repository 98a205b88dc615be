'use strict';
// Strings cross into native code by one reader with each entry's rules:
// mergeMaps reads UTF-8 up to a U+0000, with U+FFFD for a lone surrogate;
// the remapping entry keeps every code unit. Short strings are read in one
// pass and long ones measured first: both ways must read the same, so every
// case is tried at lengths on both sides of where the reader changes ways.
const test = require('node:test');
const assert = require('node:assert/strict');
const { SourceMap } = require('./load');
const { compare } = require('./remapping_oracle');

const ONE_PASS_UNITS = 64 * 1024;
const LENGTHS = [0, ONE_PASS_UNITS - 1, ONE_PASS_UNITS, ONE_PASS_UNITS + 1, 3 * ONE_PASS_UNITS];

const BODIES = [
  ['ASCII', 'plain'],
  ['Latin-1', 'caf\u00e9 \u00ff'],
  ['two-byte', '\u65e5\u672c \u0141 \u0180 \u2028'],
  ['a pair', 'smile \ud83d\ude00'],
  ['a lone high surrogate', 'lone \ud800 here'],
  ['a lone low surrogate', 'lone \udc00 here'],
  ['a lone surrogate at the end', 'end \ud83d'],
  ['a replacement character itself', 'real \ufffd one'],
];

// `make(pad)` gives a string; the pad is sized for the string to have `length` units.
function sized(make, length) {
  const bare = make('');
  return make('x'.repeat(Math.max(0, length - bare.length)));
}

const mapWith = (content) => JSON.stringify({ version: 3, sources: ['a.js'], names: [], mappings: 'AAAA', sourcesContent: [content] });
const wellFormed = (text) => text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');

test('mergeMaps reads every string as UTF-8, a lone surrogate as U+FFFD, at any length', () => {
  for (const [what, body] of BODIES) {
    for (const length of LENGTHS) {
      // The raw characters in the map's text, not escapes.
      const text = sized((pad) => mapWith(body + pad).replace(/\\u(d[89a-f][0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))), length);
      const content = JSON.parse(text.replace(/[\ud800-\udfff]/g, (c) => `\\u${c.charCodeAt(0).toString(16)}`)).sourcesContent[0];
      const merged = JSON.parse(SourceMap.mergeMaps([text]).toString());
      assert.equal(merged.sourcesContent[0], wellFormed(content), `${what}, ${text.length} units`);
    }
  }
});

test('mergeMaps reads a string only up to a U+0000, at any length', () => {
  const text = mapWith('content');
  for (const length of LENGTHS) {
    const withNul = sized((pad) => `${text}\u0000${pad}`, length);
    assert.equal(SourceMap.mergeMaps([withNul]).toString(), SourceMap.mergeMaps([text]).toString(), `${withNul.length} units`);
    // A U+0000 inside the text cuts it short of its end: no longer JSON.
    const cut = sized((pad) => mapWith(pad).replace('"]}', '\u0000"]}'), length);
    assert.throws(() => SourceMap.mergeMaps([cut]), { code: 'GenericFailure' }, `${cut.length} units`);
  }
});

test('the remapping entry keeps every code unit of a string, U+0000 and lone surrogates too, at any length', () => {
  const MAP = (extra) => ({ version: 3, sources: ['a.js'], names: [], mappings: 'AAAA', ...extra });
  for (const [what, body] of [...BODIES, ['a U+0000', 'nul \u0000 inside']]) {
    for (const length of LENGTHS) {
      // A content the loader sets, a source path and a map text holding the characters raw.
      const content = sized((pad) => body + pad, length);
      compare(MAP({ sourcesContent: ['old'] }), () => (f, ctx) => void (ctx.content = content), undefined, `${what}: content of ${content.length} units`);
      const source = sized((pad) => `${pad}${body}.js`, length);
      compare(MAP({ sources: [source] }), () => () => null, undefined, `${what}: source of ${source.length} units`);
      if (!body.includes('\u0000')) {
        const text = sized((pad) => JSON.stringify(MAP({ sourcesContent: [body + pad], names: [body] })).replace(/\\u(d[89a-f][0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))), length);
        compare(text, () => () => null, undefined, `${what}: map text of ${text.length} units`);
      }
    }
  }
});
