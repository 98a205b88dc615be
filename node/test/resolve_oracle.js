'use strict';
// What `morlin-sourcemap resolve` must write for a built file on disk:
// @jridgewell/remapping's map of the file's tree, with a loader of its own
// that follows each file ending in a sourceMappingURL comment, and the
// sources that are files made relative to where the map is written.
const fs = require('node:fs');
const path = require('node:path');
const { fileURLToPath } = require('node:url');
const remapping = require('@jridgewell/remapping');
const { TraceMap } = require('@jridgewell/trace-mapping');

// A comment that ends the file: `//# sourceMappingURL=<url>` or
// `/*# sourceMappingURL=<url> */`.
const ENDING_COMMENT = /(?:\/\/[#@] sourceMappingURL=([^\s'"`]+)|\/\*[#@] sourceMappingURL=([^\s'"`*]+)\s*\*\/)\s*$/;

function isRegularFile(file) {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// The map of a file that ends in a comment, and where it is: { text, at }.
function mapOf(file, { anywhere = false } = {}) {
  if (!isRegularFile(file)) return null;
  const code = fs.readFileSync(file, 'utf8');
  const match = anywhere
    ? [...code.matchAll(/[#@] sourceMappingURL=([^\s'"`*]+)/g)].pop()
    : ENDING_COMMENT.exec(code);
  if (!match) return null;
  const url = match[1] ?? match[2];
  if (url.startsWith('data:')) {
    const comma = url.indexOf(',');
    const data = url.slice(comma + 1);
    const text = url.slice(0, comma).endsWith(';base64')
      ? Buffer.from(decodeURIComponent(data), 'base64').toString('utf8')
      : decodeURIComponent(data);
    return { text, at: file };
  }
  const at = path.resolve(path.dirname(file), decodeURIComponent(url));
  return { text: fs.readFileSync(at, 'utf8'), at };
}

const asPath = (source) => (source.startsWith('file:') ? fileURLToPath(source) : source);

// start: the built file; outDir: where the map is written. fillContent: a
// source the maps give no content gets its file's text.
function expectedMap(start, outDir, { excludeContent = false, fillContent = false } = {}) {
  // The start file's comment need not end it.
  const top = mapOf(path.resolve(start), { anywhere: true });
  const loader = (file, ctx) => {
    const found = path.isAbsolute(asPath(file)) ? mapOf(asPath(file)) : null;
    if (found === null) return null;
    ctx.source = found.at;
    return found.text;
  };
  const map = remapping(new TraceMap(top.text, top.at), loader, { excludeContent });
  const files = map.sources.map((source) => (path.isAbsolute(asPath(source)) ? asPath(source) : null));
  if (fillContent) {
    map.sourcesContent = map.sourcesContent.map((content, i) =>
      content == null && files[i] !== null && isRegularFile(files[i]) ? fs.readFileSync(files[i], 'utf8') : content,
    );
  }
  map.sources = map.sources.map((source, i) =>
    files[i] === null ? source : path.relative(outDir, files[i]).split(path.sep).join('/'),
  );
  return map.toString();
}

module.exports = { expectedMap };
