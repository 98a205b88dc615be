'use strict';
// The walk of `resolve`: from a built file through the maps its
// sourceMappingURL comment names, and on through every source that ends in a
// comment of its own, composed by morlin-sourcemap/remapping with a loader
// that reads those files. `resolve` takes the walk as a function, so another
// walk can take its place. A walk takes the start file as given and returns
// { files, map }:
//   files  every file met, in the order met, each { depth, kind, file, ... }:
//          depth 0 for the start file, 1 for the sources of its map, and so
//          on; kind 'built' for a file whose map is followed, with mapFile
//          (null for an inline map), name (how messages name the map) and
//          text (the map's text), the start file also with content (its text
//          as Latin-1) and comment (findMapComment's); kind 'source' for an
//          original source, with source (how the map names it), file (the
//          regular file it is, or null), filled (its content was read
//          from the file) and outside (its content was asked for, but it is
//          not under the working directory);
//   map    remapping's result: sources that are paths are absolute, so
//          that they can be made relative to wherever the map is written.

const path = require('node:path');
const { MAX_STRING_LENGTH } = require('node:buffer').constants;
const { CliError, firstLine } = require('./errors.js');
const { shown, isFile, realOrSelf, readRegularFile } = require('./files.js');
const { SCHEME, localCandidates, absoluteFile, decodeDataUrl } = require('./urls.js');
const { findMapComment } = require('./map_comment.js');
const { parsedOrNull, notAMapError } = require('./merge_errors.js');

// A built file is read as Latin-1, byte for byte, so it holds at most as many
// bytes as one string holds characters; so do all the maps and contents
// handed to remapping together, since its result is one text. A tree whose
// maps share a subtree is walked once per path to it, so that total also
// bounds the walk.
const MAX_TEXT = MAX_STRING_LENGTH;

function loadRemapping() {
  try {
    return require('../remapping');
  } catch (error) {
    throw new CliError(firstLine(error.message).replace(/^morlin-sourcemap: /, ''), 1);
  }
}

// The map a file's comment names: its text, the file it is in (null for a
// data: URL) and how to name it in messages.
function readMapOf(file, comment) {
  const url = Buffer.from(comment.url, 'latin1').toString('utf8');
  if (/^data:/i.test(url)) {
    return { mapFile: null, name: `the inline map of ${shown(file)}`, text: decodeDataUrl(url, file) };
  }
  const candidates = localCandidates(url, path.dirname(file));
  if (candidates.length === 0) {
    throw new CliError(
      `${shown(file)}: its sourceMappingURL is ${url}, not a file; resolve reads only files and data: URLs`,
      1,
    );
  }
  const mapFile = candidates.find(isFile) ?? candidates[0];
  const text = readRegularFile(mapFile, `cannot read ${shown(mapFile)} (named by ${shown(file)})`).toString('utf8');
  return { mapFile, name: shown(mapFile), text };
}

// A file as the walk reads it: its bytes, its text as Latin-1 (offsets are
// bytes, so the file can be rewritten byte for byte whatever its encoding)
// and its last sourceMappingURL comment.
function readScript(file) {
  const bytes = readRegularFile(file, `cannot read ${shown(file)}`, MAX_TEXT);
  const content = bytes.toString('latin1');
  return { bytes, content, comment: findMapComment(content) };
}

// Whether the real path `file` is in the directory `root` or below it.
function isWithin(root, file) {
  const relative = path.relative(root, file);
  return relative !== '..' && !relative.startsWith(`..${path.sep}`) && !path.isAbsolute(relative);
}

// The sourcesContent of a map's text, when it has one.
function contentsOf(text) {
  const map = parsedOrNull(text);
  return map !== null && Array.isArray(map.sourcesContent) ? map.sourcesContent : null;
}

// remapping refused the tree: the map at fault, told in the user's terms.
// Each map is tried alone, in the order met, and named by its file.
function treeError(remapping, error, files, start) {
  const tried = new Set();
  for (const entry of files) {
    if (entry.kind !== 'built' || tried.has(entry.text)) continue;
    tried.add(entry.text);
    try {
      remapping(entry.text, () => null);
    } catch (alone) {
      const script = notAMapError(entry.name, entry.text, entry.mapFile && shown(entry.mapFile));
      if (script !== null) return script;
      const map = parsedOrNull(entry.text);
      if (map !== null && map.sections !== undefined) {
        const what = 'an index map (sections), which resolve does not follow; merge --index-maps reads it';
        return new CliError(`${entry.name}: ${what}`, 1);
      }
      const message = firstLine(alone && alone.message);
      const rest = /^remapping: map 0 (.*)$/s.exec(message);
      return new CliError(rest ? `${entry.name} ${rest[1]}` : `${entry.name}: ${message}`, 1);
    }
  }
  return new CliError(`cannot merge the maps of ${shown(start)}: ${firstLine(error && error.message)}`, 1);
}

// The tree of maps from a built file, composed. fillContent: a source with
// no content in its map gets the text of its file, when it is under the
// working directory; excludeContent: the
// result has no sourcesContent; limit: the most characters of maps and
// contents handed to remapping in all.
function followTree(start, { fillContent = false, excludeContent = false, limit = MAX_TEXT } = {}) {
  const remapping = loadRemapping();
  const root = realOrSelf(process.cwd());
  const startFile = path.resolve(start);
  const script = readScript(startFile);
  if (script.comment === null) throw new CliError(`${shown(startFile)}: no sourceMappingURL comment`, 1);
  const top = { depth: 0, kind: 'built', file: startFile, ...readMapOf(startFile, script.comment), ...script };
  delete top.bytes;
  const files = [top];
  // remapping resolves the sources of its input against no location: those
  // that are relative are relative to the map's own directory.
  const topBase = path.dirname(top.mapFile ?? startFile);
  let total = top.text.length;
  const count = (length) => {
    total += length;
    if (total > limit) {
      const what = `more than ${limit} characters, a map counted each time a source leads to it`;
      throw new CliError(`the maps of ${shown(startFile)} come to ${what}`, 1);
    }
  };

  // The built files from the start file to the one whose map is being read:
  // remapping walks depth first, so the importer of a source at depth d is
  // the last file met at depth d - 1, and its sources come in their order.
  const frame = (file, real, text) => ({ file, real, contents: fillContent ? contentsOf(text) : null, next: 0 });
  const stack = [frame(startFile, realOrSelf(startFile), top.text)];
  // Each file is read once, however many maps lead to it: its comment, its
  // map when it ends in the comment, else its bytes when its content may be
  // asked for.
  const read = new Map();
  const readOnce = (file) => {
    let known = read.get(file);
    if (known === undefined) {
      const { bytes, comment } = readScript(file);
      const followed = comment !== null && comment.atEnd;
      known = { map: followed ? readMapOf(file, comment) : null, bytes: !followed && fillContent ? bytes : null };
      read.set(file, known);
    }
    return known;
  };

  const loader = (source, ctx) => {
    const { depth } = ctx;
    stack.length = depth;
    const importer = stack[depth - 1];
    const index = importer.next++;
    if (source === '') return null;
    const original = (fields) => {
      files.push({ depth, kind: 'source', source: ctx.source, file: null, filled: false, ...fields });
      return null;
    };
    // A URL other than file: names nothing on disk.
    const named = absoluteFile(source) ?? (SCHEME.test(source) ? null : path.resolve(topBase, source));
    if (named === null) return original();
    // The source as the result names it: an absolute path, made relative
    // to the output once the tree is composed.
    ctx.source = named;
    const file = localCandidates(named, topBase).find(isFile);
    if (file === undefined) return original();
    const real = realOrSelf(file);
    if (stack.some((step) => step.real === real)) {
      const met = [...stack.map((step) => step.file), file].map(shown);
      throw new CliError(`loop in the chain: ${shown(file)} is met twice (${met.join(', ')})`, 1);
    }
    // A source is followed only when it ends in its comment.
    const { map, bytes } = readOnce(file);
    if (map === null) {
      const contents = importer.contents;
      if (!fillContent || (contents !== null && contents[index] != null)) return original({ file });
      // A map may name any file: only those under the working directory
      // are copied into the map written, which may be published.
      if (!isWithin(root, real)) return original({ file, outside: true });
      ctx.content = bytes.toString('utf8');
      count(ctx.content.length);
      return original({ file, filled: true });
    }
    count(map.text.length);
    files.push({ depth, kind: 'built', file, ...map });
    stack[depth] = frame(file, real, map.text);
    // remapping resolves the map's sources against where it is: its file,
    // or for an inline map the file that holds it.
    ctx.source = map.mapFile ?? file;
    return map.text;
  };

  let map;
  try {
    map = remapping(top.text, loader, { excludeContent, decodedMappings: false });
  } catch (error) {
    if (error instanceof CliError) throw error;
    throw treeError(remapping, error, files, startFile);
  }
  return { files, map };
}

module.exports = { followTree };
