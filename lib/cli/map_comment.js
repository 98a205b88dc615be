'use strict';
// The sourceMappingURL comment of a built file, found in one pass over the
// text whatever it holds.

const MARKER = 'sourceMappingURL=';

// What ends the URL of a line comment, and of a block comment. A URL holds no
// quote, so the text of a string literal that builds such a comment is not
// taken for one; a raw line break cannot occur inside a JSON string, so a
// map's sourcesContent is not either.
const LINE_URL_END = /[\s'"`]/g;
const BLOCK_URL_END = /[\s'"`*]/g;
const NOT_BLANK = /[^ \t]/g;
const NOT_SPACE = /\S/;

// The first index at or after `from` where `pattern` (global) matches, or
// the text's length.
function firstFrom(pattern, text, from) {
  pattern.lastIndex = from;
  const match = pattern.exec(text);
  return match === null ? text.length : match.index;
}

// The end of the URL that starts at `from`, and of the blanks after it. The
// URLs of comments that follow one another on a line end at the same place,
// so the last end is kept and reused: each character is looked at once.
function urlScanner(stop) {
  let until = -1;
  let urlEnd = 0;
  let blankEnd = 0;
  return (text, from) => {
    if (from > until) {
      urlEnd = firstFrom(stop, text, from);
      blankEnd = firstFrom(NOT_BLANK, text, urlEnd);
      until = urlEnd;
    }
    return { urlEnd, blankEnd };
  };
}

const isBlank = (c) => c === ' ' || c === '\t';

// The last `//# sourceMappingURL=<url>` (ending its line) or
// `/*# sourceMappingURL=<url> */` of a text, with the offsets of the URL, or
// null. `@` is the older spelling of `#`. Comments are taken from the start
// on, each after the one before it: a comment inside the URL of another is
// part of that URL.
function findMapComment(text) {
  const lineUrl = urlScanner(LINE_URL_END);
  const blockUrl = urlScanner(BLOCK_URL_END);
  let last = null;
  let taken = 0; // where the last comment taken ends
  for (let marker = text.indexOf(MARKER); marker >= 0; marker = text.indexOf(MARKER, marker + MARKER.length)) {
    // Back from the marker: blanks, then `#` or `@`, then `//` or `/*`.
    let hash = marker - 1;
    while (hash >= 0 && isBlank(text[hash])) hash -= 1;
    const start = hash - 2;
    if (start < taken || (text[hash] !== '#' && text[hash] !== '@') || text[start] !== '/') continue;
    const line = text[start + 1] === '/';
    if (!line && text[start + 1] !== '*') continue;
    const urlStart = marker + MARKER.length;
    const { urlEnd, blankEnd } = (line ? lineUrl : blockUrl)(text, urlStart);
    if (urlEnd === urlStart) continue;
    let end;
    if (line) {
      const next = text[blankEnd];
      if (blankEnd < text.length && next !== '\n' && next !== '\r') continue;
      end = blankEnd;
    } else {
      if (!text.startsWith('*/', blankEnd)) continue;
      end = blankEnd + 2;
    }
    last = { urlStart, urlEnd, end };
    taken = end;
  }
  if (last === null) return null;
  const { urlStart, urlEnd, end } = last;
  return { url: text.slice(urlStart, urlEnd), urlStart, urlEnd, atEnd: !NOT_SPACE.test(text.slice(end)) };
}

module.exports = { findMapComment };
