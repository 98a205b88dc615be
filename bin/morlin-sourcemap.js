#!/usr/bin/env node
'use strict';
// Command-line front of SourceMap.mergeMaps. Every failure ends as one line on
// stderr: exit status 1 for a map that cannot be read or merged, 2 for a
// command line that cannot be understood.

const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const { fileURLToPath } = require('node:url');

const PROGRAM = 'morlin-sourcemap';

const MERGE_USAGE = `Usage: ${PROGRAM} merge <map>... [-o <file>] [--url]`;
const RESOLVE_USAGE = `${PROGRAM} resolve <file.js> [-o <map>] [--inline] [--quiet]`;

// The flags of the merge's options, each the option of mergeMaps it turns on.
const MERGE_FLAGS = {
  'exclude-content': 'excludeContent',
  prune: 'pruneSources',
  'source-root': 'sourceRoot',
  'ignore-list': 'ignoreList',
  file: 'file',
  'index-maps': 'indexMaps',
};

const MERGE_OPTIONS_HELP = `Merge options (all off by default; --standard turns on every one):
      --exclude-content  write "sourcesContent":[] and read no contents
      --prune            list only the sources and names the mappings use;
                         the intermediate files of the chain disappear
      --source-root      apply each map's sourceRoot to its sources
      --ignore-list      keep the sources that a map's ignoreList names
      --file             write the first map's file instead of null
      --index-maps       accept index maps (sections), flattened in order
      --standard         all of the above at once`;

const MERGE_BODY = `
Merges the source maps of a build chain into one map that leads from the final
output straight back to the original sources.

Give the maps last build step first: the map of the final output, then the map
of the step before it, and so on back to the map of the first step, which names
the original sources. The result is source-map JSON, or with --url a data: URL.
A map given as - is read from standard input.

Options:
  -o, --output <file>  write to <file> instead of standard output
      --url            write a data: URL instead of the JSON text
  -h, --help           show this help
  -v, -V, --version    show the version

${MERGE_OPTIONS_HELP}

Example: app.ts bundled into app.js (map app.js.map), then minified into
app.min.js (map app.min.js.map); the minifier's map comes first:

  ${PROGRAM} merge app.min.js.map app.js.map -o app.min.merged.map
`;

const MERGE_HELP = `${MERGE_USAGE}\n${MERGE_BODY}`;

const HELP = `${MERGE_USAGE}
       ${RESOLVE_USAGE}
${MERGE_BODY}
To find the chain from the sourceMappingURL comments of the built files
instead of listing the maps, see '${PROGRAM} resolve --help':

  ${PROGRAM} resolve app.min.js
`;

const RESOLVE_HELP = `Usage: ${RESOLVE_USAGE}

Follows the source maps of a built file back through its build chain and
merges them into one map from the file straight to the original sources.

The file's last sourceMappingURL comment names its map: a path relative to
the file, or a data: URL. While a map has exactly one source, that source is a
file on disk (found through the map's sourceRoot) and it ends in a
sourceMappingURL comment of its own, that map is followed too. The maps found
are merged, the file's own map first, and the files of the chain are printed,
one per line.

The merged map is written to <file.js>.map, or to the -o file, with its
sources relative to where it is written. When the file's comment names
another map, it is changed to name the map written.

Options:
  -o, --output <map>   write the merged map to <map> instead of <file.js>.map
      --inline         put the merged map into the file's comment as a data:
                       URL and write no map file
  -q, --quiet          print nothing when it succeeds
  -h, --help           show this help
  -v, -V, --version    show the version

${MERGE_OPTIONS_HELP}

Each map's sourceRoot is applied while the chain is followed, with or without
--source-root.

Only files are read, and nothing is run: a comment that names a map by a URL
other than a data: or file: URL is an error.

Example: terser made app.min.js (app.min.js.map) from app.js, which esbuild
made (app.js.map) from src/app.ts:

  ${PROGRAM} resolve app.min.js
`;

// An error already phrased for the user, with the exit status it ends in.
class CliError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

function usageError(message, command = 'merge') {
  return new CliError(`${message} (see '${PROGRAM} ${command} --help')`, 2);
}

// fs messages read "ENOENT: no such file or directory, open 'x'"; the file is
// named by the caller already, so keep only the description.
function describeFsError(error) {
  const message = firstLine(error.message);
  const match = /^[A-Z0-9_]+: (.*?)(?:, \w+(?: '.*')?)?$/.exec(message);
  return match ? match[1] : message;
}

function firstLine(text) {
  return String(text).split('\n', 1)[0];
}

function version() {
  return `${require(path.join(__dirname, '..', 'package.json')).version}\n`;
}

const COMMON_OPTIONS = {
  help: { type: 'boolean', short: 'h' },
  version: { type: 'boolean', short: 'v' },
  // -V as well: many tools spell it so.
  V: { type: 'boolean' },
};

const MERGE_FLAG_OPTIONS = Object.fromEntries(
  [...Object.keys(MERGE_FLAGS), 'standard'].map((flag) => [flag, { type: 'boolean' }]),
);

// The options object of mergeMaps that the flags ask for.
function mergeOptionsOf(values) {
  const options = {};
  for (const [flag, option] of Object.entries(MERGE_FLAGS)) {
    if (values[flag] || values.standard) options[option] = true;
  }
  return options;
}

function parseCommandArgs(command, args, options) {
  try {
    return parseArgs({
      args,
      allowPositionals: true,
      options: { ...options, ...MERGE_FLAG_OPTIONS, ...COMMON_OPTIONS },
    });
  } catch (error) {
    if (typeof error.code === 'string' && error.code.startsWith('ERR_PARSE_ARGS_')) {
      // Drop parseArgs' advice about '--': it is longer than the problem.
      const reason = firstLine(error.message).replace(/\. To \w+ a positional argument.*$/, '');
      throw usageError(reason[0].toLowerCase() + reason.slice(1), command);
    }
    throw error;
  }
}

// --help and --version win over everything else on the line, as they do for
// most tools; true when one of them was answered.
function answeredHelpOrVersion(values, help) {
  if (values.help) {
    process.stdout.write(help);
    return true;
  }
  if (values.version || values.V) {
    process.stdout.write(version());
    return true;
  }
  return false;
}

function loadSourceMap() {
  try {
    return require('../index.js').SourceMap;
  } catch (error) {
    // The entry's own message already says what to run, and already starts
    // with the program's name, which every line here is given once.
    throw new CliError(firstLine(error.message).replace(/^morlin-sourcemap: /, ''), 1);
  }
}

// ---------------------------------------------------------------------------
// sourceMappingURL comments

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

// ---------------------------------------------------------------------------
// Errors of the merge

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

function writeOutput(file, text, name = file) {
  try {
    fs.writeFileSync(file, text);
  } catch (error) {
    throw new CliError(`cannot write ${name}: ${describeFsError(error)}`, 1);
  }
}

// ---------------------------------------------------------------------------
// merge

const STDIN = '-';

function readStdin() {
  try {
    return fs.readFileSync(0, 'utf8');
  } catch (error) {
    // A standard input left non-blocking by the parent: a fresh descriptor
    // of the same pipe blocks.
    if (error.code === 'EAGAIN') {
      try {
        return fs.readFileSync('/dev/stdin', 'utf8');
      } catch (retry) {
        error = retry;
      }
    }
    throw new CliError(`cannot read standard input: ${describeFsError(error)}`, 1);
  }
}

function merge(args) {
  const { values: options, positionals: maps } = parseCommandArgs('merge', args, {
    output: { type: 'string', short: 'o' },
    url: { type: 'boolean' },
  });
  if (answeredHelpOrVersion(options, MERGE_HELP)) return;
  if (maps.length === 0) {
    throw usageError('merge needs at least one map file');
  }
  if (options.output === '') {
    throw usageError('-o needs a file name');
  }
  if (maps.filter((map) => map === STDIN).length > 1) {
    throw usageError("standard input ('-') holds one map: give it once");
  }

  const texts = maps.map((file) => {
    if (file === STDIN) return readStdin();
    try {
      return fs.readFileSync(file, 'utf8');
    } catch (error) {
      throw new CliError(`cannot read ${file}: ${describeFsError(error)}`, 1);
    }
  });

  const SourceMap = loadSourceMap();
  const names = maps.map((file) => (file === STDIN ? 'standard input' : file));
  const files = maps.map((file) => (file === STDIN ? undefined : file));
  const merged = mergeOrThrow(SourceMap, names, texts, files, mergeOptionsOf(options));
  const text = options.url ? merged.toUrl() : merged.toString();

  if (options.output === undefined) {
    process.stdout.write(`${text}\n`);
    return;
  }
  writeOutput(options.output, text);
}

// ---------------------------------------------------------------------------
// resolve

// How a path is shown: relative to where the command runs.
function shown(file) {
  return path.relative(process.cwd(), file) || '.';
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

function decodedOrSelf(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function isFile(file) {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function realOrSelf(file) {
  try {
    return fs.realpathSync(file);
  } catch {
    return file;
  }
}

// The files a reference may name, most likely first: URL-decoded, then as
// written (a file whose name holds a '%'). Empty for a URL that is not file:.
function localCandidates(reference, baseDir) {
  if (SCHEME.test(reference)) {
    if (!/^file:/i.test(reference)) return [];
    try {
      return [fileURLToPath(reference)];
    } catch {
      return [];
    }
  }
  const decoded = path.resolve(baseDir, decodedOrSelf(reference));
  const literal = path.resolve(baseDir, reference);
  return decoded === literal ? [decoded] : [decoded, literal];
}

function withSourceRoot(source, sourceRoot) {
  if (typeof sourceRoot !== 'string' || sourceRoot === '' || SCHEME.test(source) || source.startsWith('/')) {
    return source;
  }
  return sourceRoot.endsWith('/') ? sourceRoot + source : `${sourceRoot}/${source}`;
}

// Only a regular file is read: a comment naming /dev/zero or a FIFO must not
// hang the command.
function readRegularFile(file, describe) {
  let stats;
  try {
    stats = fs.statSync(file);
  } catch (error) {
    throw new CliError(`${describe}: ${describeFsError(error)}`, 1);
  }
  if (!stats.isFile()) throw new CliError(`${describe}: not a regular file`, 1);
  try {
    return fs.readFileSync(file);
  } catch (error) {
    throw new CliError(`${describe}: ${describeFsError(error)}`, 1);
  }
}

const BASE64 = /^[A-Za-z0-9+/_-]*={0,2}$/;

// A data: URL is decoded here, in memory; nothing is fetched.
function decodeDataUrl(url, file) {
  const comma = url.indexOf(',');
  const invalid = (what) => new CliError(`${shown(file)}: its inline map is not ${what}`, 1);
  if (comma < 0) throw invalid('a valid data: URL (it has no comma)');
  const data = url.slice(comma + 1);
  if (/;base64$/i.test(url.slice(0, comma))) {
    const base64 = decodedOrSelf(data);
    if (!BASE64.test(base64) || base64.replace(/=+$/, '').length % 4 === 1) throw invalid('valid base64');
    return Buffer.from(base64, 'base64').toString('utf8');
  }
  try {
    return decodeURIComponent(data);
  } catch {
    throw invalid('valid percent-encoded text');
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

function parsedOrNull(text) {
  try {
    const value = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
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

// A URL path that stays one word in a comment of either form.
function encodePath(relative) {
  return relative
    .split(path.sep)
    .map((part) => encodeURIComponent(part).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`))
    .join('/');
}

// A source as a file path, when it names one: a file: URL or an absolute
// path. Null for a relative path or a URL of another scheme.
function absoluteFile(reference) {
  if (reference.startsWith('/')) return reference;
  if (!/^file:/i.test(reference)) return null;
  try {
    return fileURLToPath(reference);
  } catch {
    return null;
  }
}

// The step's map text with its sources made relative to outDir and its
// sourceRoot applied, since the merged map is read from outDir and carries no
// sourceRoot. Absolute paths and file: URLs become relative too: the merge
// would keep them without their leading '/'. Unchanged when nothing would move.
function rebasedText(step, outDir) {
  const { map } = step;
  if (map === null || !Array.isArray(map.sources)) return step.text;
  const base = baseOf(step);
  const hasRoot = typeof map.sourceRoot === 'string' && map.sourceRoot !== '';
  const hasAbsolute = map.sources.some((source) => typeof source === 'string' && absoluteFile(source) !== null);
  if (!hasRoot && !hasAbsolute && base === outDir) return step.text;
  const sources = map.sources.map((source) => {
    if (typeof source !== 'string' || source === '') return source;
    const reference = withSourceRoot(source, map.sourceRoot);
    const file = absoluteFile(reference);
    if (file === null && SCHEME.test(reference)) return reference;
    return path.relative(outDir, file ?? path.resolve(base, reference)).split(path.sep).join('/') || reference;
  });
  const { sourceRoot, ...rest } = map;
  return JSON.stringify({ ...rest, sources });
}

function rewriteComment(step, url) {
  const { content, comment } = step;
  const updated = content.slice(0, comment.urlStart) + url + content.slice(comment.urlEnd);
  writeOutput(step.file, Buffer.from(updated, 'latin1'), shown(step.file));
}

function resolve(args) {
  const { values: options, positionals } = parseCommandArgs('resolve', args, {
    output: { type: 'string', short: 'o' },
    inline: { type: 'boolean' },
    quiet: { type: 'boolean', short: 'q' },
  });
  if (answeredHelpOrVersion(options, RESOLVE_HELP)) return;
  if (positionals.length === 0) throw usageError('resolve needs the file to start from', 'resolve');
  if (positionals.length > 1) {
    throw usageError(`resolve takes one file, not ${positionals.length}`, 'resolve');
  }
  if (options.output === '') throw usageError('-o needs a file name', 'resolve');
  if (options.inline && options.output !== undefined) {
    throw usageError('--inline writes no map file, so it takes no -o', 'resolve');
  }
  const [start] = positionals;
  const output = options.inline ? null : path.resolve(options.output ?? `${start}.map`);
  if (output !== null && realOrSelf(output) === realOrSelf(path.resolve(start))) {
    throw usageError(`-o names ${start} itself`, 'resolve');
  }

  const { steps, end } = followChain(start);
  const outDir = output === null ? path.dirname(steps[0].file) : path.dirname(output);
  const texts = steps.map((step) => rebasedText(step, outDir));
  const SourceMap = loadSourceMap();
  const names = steps.map((step) => step.name);
  const files = steps.map((step) => step.mapFile && shown(step.mapFile));
  const mergeOptions = mergeOptionsOf(options);
  let merged;
  try {
    merged = SourceMap.mergeMaps(texts, mergeOptions);
  } catch (error) {
    // A rebased text is written anew, so a position in its error would not
    // be one in the file: the maps as read give the error to show.
    const original = steps.map((step) => step.text);
    if (texts.every((text, i) => text === original[i])) {
      throw mergeError(SourceMap, names, texts, error, files, mergeOptions);
    }
    mergeOrThrow(SourceMap, names, original, files, mergeOptions);
    throw mergeError(SourceMap, names, texts, error, files, mergeOptions);
  }

  const [first] = steps;
  if (output === null) {
    rewriteComment(first, merged.toUrl());
  } else {
    writeOutput(output, merged.toString(), shown(output));
    // The file should lead to the map just written, not to the one it
    // named before (an unmerged map, or an inline one a browser prefers).
    if (first.mapFile === null || realOrSelf(first.mapFile) !== realOrSelf(output)) {
      rewriteComment(first, encodePath(path.relative(path.dirname(first.file), output)));
    }
  }

  if (options.quiet) return;
  const lines = steps.map(
    (step) => `${shown(step.file)} (${step.mapFile === null ? 'inline map' : `map ${shown(step.mapFile)}`})`,
  );
  if (end !== null) lines.push(shown(end));
  process.stdout.write(`${lines.join('\n')}\n`);
}

// ---------------------------------------------------------------------------

function main(args) {
  const [command, ...rest] = args;
  switch (command) {
    case 'merge':
      return merge(rest);
    case 'resolve':
      return resolve(rest);
    case '-h':
    case '--help':
    case 'help':
      process.stdout.write(HELP);
      return undefined;
    case '-v':
    case '-V':
    case '--version':
      process.stdout.write(version());
      return undefined;
    case undefined:
      throw usageError('missing command');
    default:
      throw usageError(
        command.startsWith('-') ? `unknown option '${command}'` : `unknown command '${command}'`,
      );
  }
}

// A reader that stops early (`| head`) is not an error of ours.
process.stdout.on('error', (error) => {
  if (error.code !== 'EPIPE') process.stderr.write(`${PROGRAM}: cannot write the output: ${error.message}\n`);
  process.exit(error.code === 'EPIPE' ? 0 : 1);
});

try {
  main(process.argv.slice(2));
} catch (error) {
  // Anything unforeseen is still one line: a stack trace helps no user.
  const known = error instanceof CliError;
  process.stderr.write(`${PROGRAM}: ${known ? error.message : firstLine(error && error.message)}\n`);
  process.exitCode = known ? error.status : 1;
}
