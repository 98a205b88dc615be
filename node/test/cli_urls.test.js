'use strict';
// References as maps and comments write them (lib/cli/urls.js).
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { localCandidates, withSourceRoot, absoluteFile, decodeDataUrl, encodePath } = require('../../lib/cli/urls.js');

describe('localCandidates', () => {
  const cases = [
    ['a relative path', 'app.js.map', ['/base/app.js.map']],
    ['a path up and across', '../maps/app.js.map', ['/maps/app.js.map']],
    ['a URL-encoded name, then the name as written', 'my%20app.map', ['/base/my app.map', '/base/my%20app.map']],
    // Not a valid escape: only the name as written.
    ['a name with a bare %', '100%.map', ['/base/100%.map']],
    ['a file: URL', 'file:///srv/app.js.map', ['/srv/app.js.map']],
    ['a file: URL with an escape', 'FILE:///srv/my%20app.map', ['/srv/my app.map']],
    ['a file: URL with a host', 'file://example.com/app.map', []],
    ['an http: URL', 'http://example.com/app.map', []],
    ['a webpack: source', 'webpack://app/src/a.js', []],
  ];
  for (const [name, reference, expected] of cases) {
    test(name, () => assert.deepEqual(localCandidates(reference, '/base'), expected));
  }
});

describe('withSourceRoot', () => {
  const cases = [
    ['a root without a slash', 'a.ts', '../src', '../src/a.ts'],
    ['a root with a slash', 'a.ts', 'src/', 'src/a.ts'],
    ['no root', 'a.ts', undefined, 'a.ts'],
    ['an empty root', 'a.ts', '', 'a.ts'],
    ['a root that is no string', 'a.ts', 5, 'a.ts'],
    ['an absolute source', '/srv/a.ts', 'src', '/srv/a.ts'],
    ['a source that is a URL', 'webpack://app/a.ts', 'src', 'webpack://app/a.ts'],
    ['a URL root', 'a.ts', 'https://example.com/src', 'https://example.com/src/a.ts'],
  ];
  for (const [name, source, root, expected] of cases) {
    test(name, () => assert.equal(withSourceRoot(source, root), expected));
  }
});

test('absoluteFile: a path for absolute paths and file: URLs, null for the rest', () => {
  const cases = [
    ['/srv/a.ts', '/srv/a.ts'],
    ['file:///srv/a%20b.ts', '/srv/a b.ts'],
    ['file://host/a.ts', null],
    ['src/a.ts', null],
    ['https://example.com/a.ts', null],
  ];
  for (const [reference, expected] of cases) assert.equal(absoluteFile(reference), expected, reference);
});

describe('decodeDataUrl', () => {
  const json = '{"version":3,"sources":["é.ts"]}';
  const base64 = Buffer.from(json).toString('base64');
  const decoded = [
    ['base64 with a charset', `data:application/json;charset=utf-8;base64,${base64}`],
    ['base64 in upper case', `data:application/json;BASE64,${base64}`],
    ['base64 with its padding percent-encoded', `data:application/json;base64,${base64.replace(/=/g, '%3D')}`],
    ['base64url', `data:application/json;base64,${Buffer.from(json).toString('base64url')}`],
    ['percent-encoded', `data:application/json,${encodeURIComponent(json)}`],
  ];
  for (const [name, url] of decoded) {
    test(`${name}, to the UTF-8 text`, () => assert.equal(decodeDataUrl(url, '/base/app.js'), json));
  }

  const refused = [
    ['no comma', 'data:application/json;base64', 'a valid data: URL (it has no comma)'],
    ['a character outside base64', 'data:application/json;base64,e30@', 'valid base64'],
    ['base64 of a length no text has', 'data:application/json;base64,e30Ae', 'valid base64'],
    ['padding in the middle', 'data:application/json;base64,e3=0', 'valid base64'],
    ['a broken escape', 'data:application/json,%7B%ZZ', 'valid percent-encoded text'],
  ];
  for (const [name, url, what] of refused) {
    test(`refuses ${name}, naming the file that holds it`, () => {
      const file = path.join(process.cwd(), 'dist', 'app.js');
      assert.throws(() => decodeDataUrl(url, file), { message: `dist/app.js: its inline map is not ${what}`, status: 1 });
    });
  }
});

test('encodePath gives one word of either comment form that decodes to the path', () => {
  const names = ['app.js.map', 'my app.map', "it's.map", 'a*b.map', '(x)!.map', '100%.map', 'a#b?.map', 'é/ü.map', '../out/m.map'];
  for (const name of names) {
    const encoded = encodePath(name);
    // Nothing that ends a URL in a comment (white space, quotes, `*`) or
    // that a reader would take for a query or a fragment.
    assert.match(encoded, /^[A-Za-z0-9%._~/-]+$/, name);
    assert.equal(decodeURIComponent(encoded), name);
  }
});
