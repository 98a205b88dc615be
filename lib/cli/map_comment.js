'use strict';
// The sourceMappingURL comment of a built file.

// The last `//# sourceMappingURL=<url>` (ending its line) or
// `/*# sourceMappingURL=<url> */` of a text, with the offsets of the URL, or
// null. `@` is the older spelling of `#`. A URL holds no quote, so the text of
// a string literal that builds such a comment is not taken for one; a raw
// line break cannot occur inside a JSON string, so a map's sourcesContent is
// not either.
const MAP_COMMENT =
  /\/\/[#@][ \t]*sourceMappingURL=([^\s'"`]+)[ \t]*(?=[\r\n]|$)|\/\*[#@][ \t]*sourceMappingURL=([^\s'"`*]+)[ \t]*\*\//g;

function findMapComment(text) {
  let last = null;
  for (const match of text.matchAll(MAP_COMMENT)) last = match;
  if (last === null) return null;
  const url = last[1] ?? last[2];
  const urlStart = last.index + last[0].indexOf('sourceMappingURL=') + 'sourceMappingURL='.length;
  const end = last.index + last[0].length;
  return { url, urlStart, urlEnd: urlStart + url.length, atEnd: /^\s*$/.test(text.slice(end)) };
}

module.exports = { findMapComment };
