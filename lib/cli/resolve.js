'use strict';
// `resolve`: the maps of a built file's tree, found from the sourceMappingURL
// comments of its files, composed into one by morlin-sourcemap/remapping.

const path = require('node:path');
const { PROGRAM, usageError } = require('./errors.js');
const { STDIO, parseCommandArgs, answeredHelpOrVersion } = require('./args.js');
const { shown, realOrSelf, fileId, writeOutput } = require('./files.js');
const { encodePath } = require('./urls.js');
const { followTree } = require('./tree.js');

const RESOLVE_USAGE = `${PROGRAM} resolve <file.js> [-o <map>] [--inline] [--quiet]`;

const RESOLVE_HELP = `Usage: ${RESOLVE_USAGE}

Follows the source maps of a built file back through its build steps and
writes one map from the file straight to the original sources.

The file's last sourceMappingURL comment names its map: a path relative to
the file, or a data: URL. Each source of a map (found through the map's
sourceRoot) that is a file on disk ending in a sourceMappingURL comment of its
own is followed too, through its map, and so on: a bundle's map leads to the
map of each module it holds. The tree of maps found is composed as
morlin-sourcemap/remapping composes it (what @jridgewell/remapping writes),
and its files are printed, one per line, each source under its map.

The map is written to <file.js>.map, or to the -o file, with its sources
relative to where it is written. It may replace the file's own map, never
another file the tree reads or names. The file itself is left as it is,
unless --update-comment or --inline asks for its comment to change.

Options:
  -o, --output <map>   write the map to <map> instead of <file.js>.map; with
                       -, to standard output (its sources relative to the
                       file, the files of the tree to standard error)
      --update-comment change the file's sourceMappingURL comment to name the
                       map written, when it names another map or an inline one
      --inline         put the map into the file's comment as a data: URL and
                       write no map file
      --fill-content   give an original source that has no content in its map
                       the text of its file, when it is a regular file under
                       the working directory
      --exclude-content  write no sourcesContent
  -q, --quiet          print nothing when it succeeds
  -h, --help           show this help
  -v, -V, --version    show the version

The map lists only the sources and names its mappings use, applies each map's
sourceRoot, keeps the ignoreList and the file's own map's file: --prune,
--source-root, --ignore-list, --file and --standard ask for nothing more.
Index maps (sections) are not followed; merge --index-maps reads them.

Only files are read, and nothing is run: a comment that names a map by a URL
other than a data: or file: URL is an error.

Example: terser made app.min.js (app.min.js.map) from app.js, which esbuild
bundled (app.js.map) from src/a.js and src/b.js, which tsc made (src/a.js.map,
src/b.js.map) from src/a.ts and src/b.ts:

  ${PROGRAM} resolve app.min.js
`;

// Every file the tree reads or leads to, with what it is to the tree; not
// the start file's own map, which the map written is made to replace.
function filesOfTree(files) {
  const role = (name) => (file) => ({ file, role: `a ${name} of the chain` });
  const built = files.filter((entry) => entry.kind === 'built');
  const sources = files.filter((entry) => entry.kind === 'source' && entry.file !== null);
  return [
    ...built.map((entry) => entry.file).map(role('built file')),
    ...built.slice(1).flatMap((entry) => entry.mapFile ?? []).map(role('map')),
    ...sources.map((entry) => entry.file).map(role('source')),
  ];
}

// The map must not be written over a file of the tree: that would destroy a
// source, or break the tree for the next run. given: the -o argument, if any.
function refuseTreeOutput(output, given, files) {
  const id = fileId(output);
  if (id === null) return;
  const clash = filesOfTree(files).find(({ file }) => fileId(file) === id);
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

// The map's text as read from outDir: the sources that are paths made
// relative to it.
function rebasedText(map, outDir) {
  const { sources } = map;
  const isPath = (source) => typeof source === 'string' && path.isAbsolute(source);
  const relative = (source) => path.relative(outDir, source).split(path.sep).join('/') || '.';
  if (sources.some(isPath)) map.sources = sources.map((source) => (isPath(source) ? relative(source) : source));
  return map.toString();
}

const DATA_URL = 'data:application/json;charset=utf-8;base64,';

// How the walk's files are printed: one per line, each source under the file
// whose map names it.
function treeLines(files) {
  return files.map((entry) => {
    const indent = '  '.repeat(entry.depth);
    if (entry.kind === 'built') {
      return `${indent}${shown(entry.file)} (${entry.mapFile === null ? 'inline map' : `map ${shown(entry.mapFile)}`})`;
    }
    if (entry.file !== null) {
      if (entry.filled) return `${indent}${shown(entry.file)} (content read)`;
      if (entry.outside) return `${indent}${shown(entry.file)} (outside the working directory: content not read)`;
      return `${indent}${shown(entry.file)}`;
    }
    // A URL is shown as the map names it.
    if (!path.isAbsolute(entry.source)) return `${indent}${entry.source}`;
    return `${indent}${shown(entry.source)} (not a file on disk)`;
  });
}

function rewriteComment(step, url) {
  const { content, comment } = step;
  const updated = content.slice(0, comment.urlStart) + url + content.slice(comment.urlEnd);
  writeOutput(step.file, Buffer.from(updated, 'latin1'), shown(step.file));
}

// walk: how the maps are found from the start file (see tree.js).
function resolve(args, { walk = followTree } = {}) {
  const { values: options, positionals } = parseCommandArgs('resolve', args, {
    output: { type: 'string', short: 'o' },
    inline: { type: 'boolean' },
    'update-comment': { type: 'boolean' },
    'fill-content': { type: 'boolean' },
    quiet: { type: 'boolean', short: 'q' },
  });
  if (answeredHelpOrVersion(options, RESOLVE_HELP)) return;
  if (positionals.length === 0) throw usageError('resolve needs the file to start from', 'resolve');
  if (positionals.length > 1) {
    throw usageError(`resolve takes one file, not ${positionals.length}`, 'resolve');
  }
  if (options['index-maps']) {
    throw usageError('resolve follows no index maps (sections); merge --index-maps reads them', 'resolve');
  }
  if (options['fill-content'] && options['exclude-content']) {
    throw usageError('--fill-content reads the contents that --exclude-content leaves out: give one', 'resolve');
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

  const { files, map } = walk(start, {
    fillContent: !!options['fill-content'],
    excludeContent: !!options['exclude-content'],
  });
  if (output !== null) refuseTreeOutput(output, options.output, files);
  const [first] = files;
  const outDir = output === null ? path.dirname(first.file) : path.dirname(output);
  const text = rebasedText(map, outDir);

  if (toStdout) {
    process.stdout.write(`${text}\n`);
  } else if (output === null) {
    rewriteComment(first, DATA_URL + Buffer.from(text).toString('base64'));
  } else {
    writeOutput(output, text, shown(output));
    // A built file changes only when asked: then it leads to the map just
    // written, not to the one it named before (an unmerged map, or an
    // inline one a browser prefers).
    const named = first.mapFile !== null && realOrSelf(first.mapFile) === realOrSelf(output);
    if (options['update-comment'] && !named) {
      rewriteComment(first, encodePath(path.relative(path.dirname(first.file), output)));
    }
  }

  if (options.quiet) return;
  // Standard output holds the map alone when it is the output.
  (toStdout ? process.stderr : process.stdout).write(`${treeLines(files).join('\n')}\n`);
}

module.exports = { resolve, RESOLVE_USAGE, RESOLVE_HELP };
