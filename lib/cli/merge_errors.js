'use strict';
// The merge both commands make, and its errors told in the user's terms: the
// file at fault by the name the user gave it, a script given for a map named
// as such.

const { PROGRAM, CliError, firstLine } = require('./errors.js');
const { findMapComment } = require('./map_comment.js');

function loadSourceMap() {
  try {
    return require('../../index.js').SourceMap;
  } catch (error) {
    // The entry's own message already says what to run, and already starts
    // with the program's name, which every line here is given once.
    throw new CliError(firstLine(error.message).replace(/^morlin-sourcemap: /, ''), 1);
  }
}

// The text as a JSON object, or null.
function parsedOrNull(text) {
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

const SCRIPT_EXTENSION = /\.(?:[cm]?[jt]s|[jt]sx)$/i;
const SCRIPT_START =
  /^\uFEFF?\s*(?:#!|\/\/|\/\*|(["'])use strict\1|(?:var|let|const|function|class|import|export|async|if|for|while|return|new|void|typeof|try|this|self|window|globalThis|module|exports|require)\b|[(!;])/;

function quoteForShell(word) {
  return /^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`;
}

// A script where a map is expected is a common slip; say so rather than
// quote the JSON reader's complaint about its first character. Null when the
// text does not look like one.
function notAMapError(name, text, file) {
  // A JSON object is a map with a fault of its own, whatever its
  // sourcesContent holds.
  if (parsedOrNull(text) !== null) return null;
  const hasComment = findMapComment(text) !== null;
  if (!hasComment && !SCRIPT_START.test(text) && !(file && SCRIPT_EXTENSION.test(file))) return null;
  const resolve = `${PROGRAM} resolve ${file ? quoteForShell(file) : '<file.js>'}`;
  return new CliError(
    hasComment
      ? `${name}: JavaScript, not a source map; to follow the maps its sourceMappingURL comment names, run: ${resolve}`
      : `${name}: looks like JavaScript, not a source map; give its map instead, or for a file that ends in a sourceMappingURL comment run: ${resolve}`,
    1,
  );
}

// The text of a refused map names it by its place in the chain ("source map
// 1: ..."); the user knows it by its file name.
const INDEXED_REASON = /^\[Morlin-SourceMap\] [^,]*, source map (\d+): (.*)$/s;

// The index of the refused text: the error's own mapIndex when it carries
// one, else the one its message names.
function culpritIndex(error, indexed, count) {
  const given = error && error.mapIndex;
  if (typeof given === 'number' && Number.isInteger(given) && given >= 0 && given < count) return given;
  if (indexed && Number(indexed[1]) < count) return Number(indexed[1]);
  return undefined;
}

// names: how each text is shown; files: the file a text came from, for the
// hint to `resolve` (undefined for standard input).
function mergeError(SourceMap, names, texts, error, files = names, options = {}) {
  const message = firstLine(error && error.message);
  const indexed = INDEXED_REASON.exec(message);
  const reason = message.replace(/^\[Morlin-SourceMap\] /, '');
  const index = culpritIndex(error, indexed, texts.length);
  if (index !== undefined) {
    if (indexed) {
      return notAMapError(names[index], texts[index], files[index]) ?? new CliError(`${names[index]}: ${indexed[2]}`, 1);
    }
    return new CliError(`${names[index]}: invalid mappings (${reason})`, 1);
  }
  // A map whose mappings are broken is refused without saying which one;
  // loading each map alone finds it.
  for (let i = 0; i < texts.length; i += 1) {
    try {
      SourceMap.mergeMaps([texts[i]], options);
    } catch {
      return new CliError(`${names[i]}: invalid mappings (${reason})`, 1);
    }
  }
  return new CliError(`cannot merge ${names.join(', ')}: ${reason}`, 1);
}

function mergeOrThrow(SourceMap, names, texts, files, options) {
  try {
    return SourceMap.mergeMaps(texts, options);
  } catch (error) {
    throw mergeError(SourceMap, names, texts, error, files, options);
  }
}

module.exports = { loadSourceMap, parsedOrNull, notAMapError, mergeError, mergeOrThrow };
