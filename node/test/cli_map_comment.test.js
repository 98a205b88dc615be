'use strict';
// The scan for a built file's sourceMappingURL comment (lib/cli/map_comment.js).
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { findMapComment } = require('../../lib/cli/map_comment.js');

// The URL found, where it is, and whether only white space follows its comment.
function found(text) {
  const comment = findMapComment(text);
  if (comment === null) return null;
  assert.equal(text.slice(comment.urlStart, comment.urlEnd), comment.url);
  return [comment.url, comment.urlStart, comment.atEnd];
}

describe('findMapComment', () => {
  const cases = [
    ['a line comment at the end', 'x();\n//# sourceMappingURL=a.js.map\n', ['a.js.map', 26, true]],
    ['a block comment', 'x();\n/*# sourceMappingURL=a.js.map */', ['a.js.map', 26, true]],
    ['the older @, blanks before and after the URL', 'x();\n//@\t sourceMappingURL=a.map \t\r\n', ['a.map', 27, true]],
    ['no blank before the marker', '//#sourceMappingURL=a.map', ['a.map', 20, true]],
    ['the last of several', '//# sourceMappingURL=a.map\n//# sourceMappingURL=b.map\n', ['b.map', 48, true]],
    ['a comment that code follows', '//# sourceMappingURL=a.map\nx();\n', ['a.map', 21, false]],
    ['a line comment with more on its line', 'x(); //# sourceMappingURL=a.map y\n', null],
    ['a block comment not closed', '/*# sourceMappingURL=a.map\n', null],
    ['a block comment closed after a line break', '/*# sourceMappingURL=a.map\n*/', null],
    ['no URL', '//# sourceMappingURL=\n', null],
    ['a URL cut by a quote: the text of a string literal', "s = '//# sourceMappingURL=' + url;\n", null],
    ['a URL cut by a backquote', 'f(`\n//# sourceMappingURL=a.map`)\n', null],
    ['a URL ending at a space that is not ASCII', '//# sourceMappingURL=a.map\u00a0\n', null],
    ['another letter for the #', '//! sourceMappingURL=a.map\n', null],
    ['a single slash', 'x /# sourceMappingURL=a.map\n', null],
    ['a third slash before the comment', '///# sourceMappingURL=a.map', ['a.map', 22, true]],
    ['a block comment\'s URL stops at its *', '/*# sourceMappingURL=a*/', ['a', 21, true]],
    // Comments are taken from the start: one in the URL of another is part
    // of it, and one in a URL that fails is a comment of its own.
    ['a comment inside the URL of the one before', '//#sourceMappingURL=a//#sourceMappingURL=b', ['a//#sourceMappingURL=b', 20, true]],
    ['a block comment inside the URL of a line comment', '//#sourceMappingURL=a/*#sourceMappingURL=b*/', ['a/*#sourceMappingURL=b*/', 20, true]],
    ['a comment after a URL cut by a blank', '//#sourceMappingURL=a//# sourceMappingURL=b', ['b', 42, true]],
    ['a comment inside the URL of a block comment that fails', '/*#sourceMappingURL=a//#sourceMappingURL=b', ['b', 41, true]],
  ];
  for (const [name, text, expected] of cases) {
    test(name, () => assert.deepEqual(found(text), expected));
  }

});

// The comments the scan takes, as one regular expression: the shorter
// statement of what the scan finds, used here on texts small enough for it.
const REFERENCE =
  /\/\/[#@][ \t]*sourceMappingURL=([^\s'"`]+)[ \t]*(?=[\r\n]|$)|\/\*[#@][ \t]*sourceMappingURL=([^\s'"`*]+)[ \t]*\*\//g;

function reference(text) {
  let last = null;
  for (const match of text.matchAll(REFERENCE)) last = match;
  if (last === null) return null;
  const url = last[1] ?? last[2];
  const urlStart = last.index + last[0].indexOf('sourceMappingURL=') + 'sourceMappingURL='.length;
  return [url, urlStart, /^\s*$/.test(text.slice(last.index + last[0].length))];
}

test('the scan finds what the regular expression finds, on texts made of the pieces of comments', () => {
  const pieces = [
    ...['//#', '//@', '/*#', '/*@', 'sourceMappingURL=', 'sourceMappingURL=a', ' */'],
    ...['/', '*', '#', ' ', '\t', '\n', '\r', "'", '"', '`', 'a', '\u00a0', '\u2028'],
  ];
  // A fixed sequence (xorshift), so a failure shows the same text again.
  let state = 0x2545f491;
  const next = (n) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % n;
  };
  let comments = 0;
  for (let i = 0; i < 20000; i += 1) {
    let text = '';
    const length = 1 + next(24);
    for (let j = 0; j < length; j += 1) text += pieces[next(pieces.length)];
    const expected = reference(text);
    if (expected !== null) comments += 1;
    assert.deepEqual(found(text), expected, JSON.stringify(text));
  }
  // The texts hold comments of every kind, not only failures.
  assert.ok(comments > 500, `${comments} texts with a comment`);
});
