'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { SourceMap } = require('./load');

const PREFIX = 'data:application/json;charset=utf-8;base64,';
const one = (map) => SourceMap.mergeMaps([typeof map === 'string' ? map : JSON.stringify(map)]);
const payload = (url) => Buffer.from(url.slice(PREFIX.length), 'base64').toString('utf8');

test('toString writes the exact compact JSON text', () => {
  const cases = [
    [{ mappings: '' },
      '{"version":3,"mappings":"","names":[],"sources":[],"sourcesContent":[],"file":null}'],
    [{ mappings: 'AAAAA', sources: ['a.js'], sourcesContent: ['x'], names: ['foo'], file: 'out.js', sourceRoot: '/r' },
      '{"version":3,"mappings":"AAAAA","names":["foo"],"sources":["a.js"],"sourcesContent":["x"],"file":null}'],
    // Contents are listed as held: shorter than sources, empty entries as "".
    [{ mappings: '', sources: ['a.js', 'b.js'], sourcesContent: ['x'] },
      '{"version":3,"mappings":"","names":[],"sources":["a.js","b.js"],"sourcesContent":["x"],"file":null}'],
    [{ mappings: '', sources: ['a.js', null, 'c.js'], sourcesContent: [null, 'y'] },
      '{"version":3,"mappings":"","names":[],"sources":["a.js","","c.js"],"sourcesContent":["","y"],"file":null}'],
    // Only quotes, backslashes and control characters are escaped.
    [{ mappings: '', sources: ['s/é.js'], sourcesContent: ['"\\\t\n\u0001/é\u007f\b\f\r\u001f'] },
      '{"version":3,"mappings":"","names":[],"sources":["s/é.js"],"sourcesContent":' +
      '["\\"\\\\\\t\\n\\u0001/é\u007f\\b\\f\\r\\u001f"],"file":null}'],
    // A content is written as the writer escapes its text, whichever escapes the input used.
    ['{"mappings":"","sources":["a"],"sourcesContent":["\\/\\u0041\\u00e9\\u00E9\\uD83D\\uDE00\\u000A\\u001F\\u0022\\n"]}',
      '{"version":3,"mappings":"","names":[],"sources":["a"],"sourcesContent":["/Aéé😀\\n\\u001f\\"\\n"],"file":null}'],
  ];
  for (const [input, expected] of cases) assert.equal(one(input).toString(), expected);
});

test('lines filled out of column order are written sorted, and stay so', () => {
  const map = one({ mappings: 'K,F;E,D' });
  for (let write = 0; write < 2; write++) assert.equal(JSON.parse(map.toString()).mappings, 'G,E;C,C');
});

test('toUrl carries exactly the text of toString', () => {
  const maps = [
    one({ mappings: '' }),
    one({ mappings: 'AAAAA', sources: ['ü.ts'], sourcesContent: ['const é = "\u2028";'], names: ['é'] }),
    one({ mappings: 'E,D,A;;C', sources: ['a'] }),
  ];
  for (const map of maps) {
    const url = map.toUrl();
    assert.ok(url.startsWith(PREFIX));
    assert.match(url.slice(PREFIX.length), /^[A-Za-z0-9+/]*={0,2}$/);
    assert.equal(payload(url), map.toString());
    assert.equal(map.toUrl(), url);
  }
});

test('the Base64 of a URL is padded to whole groups of four', () => {
  // The empty map's text is 83 bytes: 27 groups of three and two bytes left.
  const base64 = one({ mappings: '' }).toUrl().slice(PREFIX.length);
  assert.equal(base64.length, 112);
  assert.ok(base64.endsWith('=') && !base64.endsWith('=='));
});

// A small map's instance holds its written text, a large one's its map: both
// must write the same way, with what the options add, however often and
// through whichever method or copy.
test('small and large instances write their text, URL and copies alike', () => {
  const sizes = [['small', 10], ['large', 256 * 1024]];
  for (const [name, size] of sizes) {
    const content = 'é'.repeat(size);
    const map = { mappings: 'K,F;E,D', file: 'out.js', sources: ['a.js'], sourcesContent: [content], ignoreList: [0] };
    const merged = SourceMap.mergeMaps([JSON.stringify(map)], { file: true, ignoreList: true });
    const text = merged.toString();
    const written = JSON.parse(text);
    assert.equal(written.mappings, 'G,E;C,C', name);
    assert.equal(written.file, 'out.js', name);
    assert.deepEqual(written.ignoreList, [0], name);
    assert.equal(written.sourcesContent[0], content, name);
    assert.equal(merged.toString(), text, name);
    assert.equal(payload(merged.toUrl()), text, name);
    const copy = SourceMap.newFromExternalSourcemap(merged.toExternalSourcemap());
    assert.equal(copy.toString(), text, name);
    assert.equal(copy.toUrl(), merged.toUrl(), name);
  }
});

// A large result that is not ASCII is converted in pieces side by side: the
// pieces must start at characters wherever their ends fall, and each must be
// written where the code units of the ones before it end.
test('large results of characters of every width come out whole', () => {
  const contents = [
    ['four-byte characters (surrogate pairs)', '\u{1F600}'.repeat(300000)],
    ['three-byte characters', '\u65e5'.repeat(400000)],
    ['two-byte and one-byte characters after ASCII', `${'a'.repeat(300001)}${'\u00e9\u0141x'.repeat(120000)}`],
  ];
  for (const [what, content] of contents) {
    const text = one({ mappings: 'AAAA', sources: ['a.js', 'b.js'], sourcesContent: [content, `${content}b`] }).toString();
    const written = JSON.parse(text);
    assert.ok(written.sourcesContent[0] === content && written.sourcesContent[1] === `${content}b`, what);
  }
});
