'use strict';
// `merge`: the maps of a chain, given as files, merged into one.

const { PROGRAM, usageError } = require('./errors.js');
const { STDIO, MERGE_OPTIONS_HELP, mergeOptionsOf, parseCommandArgs, answeredHelpOrVersion } = require('./args.js');
const { readRegularFile, readStdin, writeOutput } = require('./files.js');
const { loadSourceMap, mergeOrThrow } = require('./merge_errors.js');

const MERGE_USAGE = `Usage: ${PROGRAM} merge <map>... [-o <file>] [--url]`;

const MERGE_BODY = `
Merges the source maps of a build chain into one map that leads from the final
output straight back to the original sources.

Give the maps last build step first: the map of the final output, then the map
of the step before it, and so on back to the map of the first step, which names
the original sources. The result is source-map JSON, or with --url a data: URL.
A map given as - is read from standard input.

Options:
  -o, --output <file>  write to <file> instead of standard output (- for
                       standard output; ./- for a file of that name)
      --url            write a data: URL instead of the JSON text
  -h, --help           show this help
  -v, -V, --version    show the version

${MERGE_OPTIONS_HELP}

Example: app.ts bundled into app.js (map app.js.map), then minified into
app.min.js (map app.min.js.map); the minifier's map comes first:

  ${PROGRAM} merge app.min.js.map app.js.map -o app.min.merged.map
`;

const MERGE_HELP = `${MERGE_USAGE}\n${MERGE_BODY}`;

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
  if (maps.filter((map) => map === STDIO).length > 1) {
    throw usageError("standard input ('-') holds one map: give it once");
  }

  const texts = maps.map((file) =>
    file === STDIO ? readStdin() : readRegularFile(file, `cannot read ${file}`).toString('utf8'),
  );

  const SourceMap = loadSourceMap();
  const names = maps.map((file) => (file === STDIO ? 'standard input' : file));
  const files = maps.map((file) => (file === STDIO ? undefined : file));
  const merged = mergeOrThrow(SourceMap, names, texts, files, mergeOptionsOf(options));
  const text = options.url ? merged.toUrl() : merged.toString();

  if (options.output === undefined || options.output === STDIO) {
    process.stdout.write(`${text}\n`);
    return;
  }
  writeOutput(options.output, text);
}

module.exports = { merge, MERGE_USAGE, MERGE_BODY, MERGE_HELP };
