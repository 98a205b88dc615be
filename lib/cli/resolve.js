'use strict';
// `resolve`: the maps of a built file's chain, found from its
// sourceMappingURL comments, merged into one.

const path = require('node:path');
const { PROGRAM, usageError } = require('./errors.js');
const { STDIO, MERGE_OPTIONS_HELP, mergeOptionsOf, parseCommandArgs, answeredHelpOrVersion } = require('./args.js');
const { shown, realOrSelf, fileId, writeOutput } = require('./files.js');
const { SCHEME, withSourceRoot, absoluteFile, encodePath } = require('./urls.js');
const { loadSourceMap, mergeError, mergeOrThrow } = require('./merge_errors.js');
const { followChain, baseOf, sourcesOnDisk } = require('./chain.js');

const RESOLVE_USAGE = `${PROGRAM} resolve <file.js> [-o <map>] [--inline] [--quiet]`;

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
sources relative to where it is written. It may replace the file's own map,
never another file the chain reads or names. The file itself is left as it
is, unless --update-comment or --inline asks for its comment to change.

Options:
  -o, --output <map>   write the merged map to <map> instead of <file.js>.map;
                       with -, to standard output (its sources relative to
                       the file, the files of the chain to standard error)
      --update-comment change the file's sourceMappingURL comment to name the
                       map written, when it names another map or an inline one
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

// Every file the chain reads or leads to, with what it is to the chain (a
// built file that is also a source is named as built); not the start file's
// own map, which the merged map is made to replace.
function filesOfChain(steps, end) {
  const role = (name) => (file) => ({ file, role: `a ${name} of the chain` });
  return [
    ...steps.map((step) => step.file).map(role('built file')),
    ...steps.slice(1).flatMap((step) => step.mapFile ?? []).map(role('map')),
    ...[...steps.flatMap(sourcesOnDisk), ...(end === null ? [] : [end])].map(role('source')),
  ];
}

// The merged map must not be written over a file of the chain: that would
// destroy a source, or break the chain for the next run. given: the -o
// argument, if any.
function refuseChainOutput(output, given, steps, end) {
  const id = fileId(output);
  if (id === null) return;
  const clash = filesOfChain(steps, end).find(({ file }) => fileId(file) === id);
  if (clash === undefined) return;
  const which = shown(clash.file) === shown(output) ? '' : `, which is ${shown(clash.file)}`;
  const what = `${which}, ${clash.role}`;
  throw usageError(
    given === undefined
      ? `the merged map would be written to ${shown(output)}${what}; give another file with -o`
      : `-o names ${given}${what}`,
    'resolve',
  );
}

// The steps' maps merged, first step first, as read from outDir.
function mergeSteps(SourceMap, steps, outDir, mergeOptions) {
  const texts = steps.map((step) => rebasedText(step, outDir));
  const names = steps.map((step) => step.name);
  const files = steps.map((step) => step.mapFile && shown(step.mapFile));
  try {
    return SourceMap.mergeMaps(texts, mergeOptions);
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
}

function rewriteComment(step, url) {
  const { content, comment } = step;
  const updated = content.slice(0, comment.urlStart) + url + content.slice(comment.urlEnd);
  writeOutput(step.file, Buffer.from(updated, 'latin1'), shown(step.file));
}

// walk: how the maps are found from the start file (see chain.js).
function resolve(args, { walk = followChain } = {}) {
  const { values: options, positionals } = parseCommandArgs('resolve', args, {
    output: { type: 'string', short: 'o' },
    inline: { type: 'boolean' },
    'update-comment': { type: 'boolean' },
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
  const toStdout = options.output === STDIO;
  if (toStdout && options['update-comment']) {
    throw usageError('-o - writes no map file for the comment to name', 'resolve');
  }
  const [start] = positionals;
  // null: no map file (inline, or standard output).
  const output = options.inline || toStdout ? null : path.resolve(options.output ?? `${start}.map`);
  if (output !== null && realOrSelf(output) === realOrSelf(path.resolve(start))) {
    throw usageError(`-o names ${start} itself`, 'resolve');
  }

  const { steps, end } = walk(start);
  if (output !== null) refuseChainOutput(output, options.output, steps, end);
  const outDir = output === null ? path.dirname(steps[0].file) : path.dirname(output);
  const merged = mergeSteps(loadSourceMap(), steps, outDir, mergeOptionsOf(options));

  const [first] = steps;
  if (toStdout) {
    process.stdout.write(`${merged.toString()}\n`);
  } else if (output === null) {
    rewriteComment(first, merged.toUrl());
  } else {
    writeOutput(output, merged.toString(), shown(output));
    // A built file changes only when asked: then it leads to the map just
    // written, not to the one it named before (an unmerged map, or an
    // inline one a browser prefers).
    const named = first.mapFile !== null && realOrSelf(first.mapFile) === realOrSelf(output);
    if (options['update-comment'] && !named) {
      rewriteComment(first, encodePath(path.relative(path.dirname(first.file), output)));
    }
  }

  if (options.quiet) return;
  const lines = steps.map(
    (step) => `${shown(step.file)} (${step.mapFile === null ? 'inline map' : `map ${shown(step.mapFile)}`})`,
  );
  if (end !== null) lines.push(shown(end));
  // Standard output holds the map alone when it is the output.
  (toStdout ? process.stderr : process.stdout).write(`${lines.join('\n')}\n`);
}

module.exports = { resolve, RESOLVE_USAGE, RESOLVE_HELP };
