'use strict';
// The walk of `resolve`: from a built file back through the maps its
// sourceMappingURL comments name, as long as each map leads to one file.
// `resolve` takes the walk as a function, so another walk (a tree of maps,
// each source with a map of its own) can take its place. A walk takes the
// start file as given and returns { steps, end }:
//   steps  the maps met, the start file's first, each { file, content,
//          comment, mapFile, name, text, map }: the built file, its text as
//          Latin-1 and its comment (findMapComment's), the map's file (null
//          for an inline map), how messages name the map, its text and its
//          JSON object (null when it is not one);
//   end    the original source where the walk ended, when it is one file,
//          else null.

const path = require('node:path');
const { CliError } = require('./errors.js');
const { shown, isFile, realOrSelf, readRegularFile } = require('./files.js');
const { localCandidates, withSourceRoot, decodeDataUrl } = require('./urls.js');
const { findMapComment } = require('./map_comment.js');
const { parsedOrNull } = require('./merge_errors.js');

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

// Where a step's sources are resolved: beside its map file, or for an
// inline map beside the file that holds it.
function baseOf(step) {
  return path.dirname(step.mapFile ?? step.file);
}

// The file of a map's only source, when it has exactly one and it is on disk.
function onlySourceOnDisk(step) {
  const sources = step.map && step.map.sources;
  if (!Array.isArray(sources) || sources.length !== 1 || typeof sources[0] !== 'string' || sources[0] === '') {
    return null;
  }
  const reference = withSourceRoot(sources[0], step.map.sourceRoot);
  return localCandidates(reference, baseOf(step)).find(isFile) ?? null;
}

// Every file on disk that a source of the step's map names.
function sourcesOnDisk(step) {
  const sources = step.map && step.map.sources;
  if (!Array.isArray(sources)) return [];
  return sources
    .filter((source) => typeof source === 'string' && source !== '')
    .flatMap((source) => localCandidates(withSourceRoot(source, step.map.sourceRoot), baseOf(step)).filter(isFile));
}

// The chain from a file back through the maps of its build steps: the steps
// (a file, its comment and its map), the file's first, and the original
// source where the chain ends, when it is one file.
function followChain(start) {
  const steps = [];
  const seen = [];
  let file = path.resolve(start);
  for (;;) {
    const real = realOrSelf(file);
    if (seen.includes(real)) {
      const files = [...steps.map((step) => step.file), file].map(shown);
      throw new CliError(`loop in the chain: ${shown(file)} is met twice (${files.join(', ')})`, 1);
    }
    seen.push(real);
    // Read as Latin-1: offsets are bytes, so the file can be rewritten
    // byte for byte whatever its encoding.
    const content = readRegularFile(file, `cannot read ${shown(file)}`).toString('latin1');
    const comment = findMapComment(content);
    if (steps.length === 0 && comment === null) {
      throw new CliError(`${shown(file)}: no sourceMappingURL comment`, 1);
    }
    // A source is followed only when it ends in its comment; otherwise it
    // is an original source.
    if (steps.length > 0 && (comment === null || !comment.atEnd)) return { steps, end: file };
    const step = { file, content, comment, ...readMapOf(file, comment) };
    step.map = parsedOrNull(step.text);
    steps.push(step);
    const next = onlySourceOnDisk(step);
    if (next === null) return { steps, end: null };
    file = next;
  }
}

module.exports = { followChain, baseOf, sourcesOnDisk };
