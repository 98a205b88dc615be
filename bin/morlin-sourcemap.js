#!/usr/bin/env node
'use strict';
// Command-line front of SourceMap.mergeMaps. Every failure ends as one line on
// stderr: exit status 1 for a map that cannot be read or merged, 2 for a
// command line that cannot be understood.

const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');

const PROGRAM = 'morlin-sourcemap';

const HELP = `Usage: ${PROGRAM} merge <map>... [-o <file>] [--url]

Merges the source maps of a build chain into one map that leads from the final
output straight back to the original sources.

Give the maps last build step first: the map of the final output, then the map
of the step before it, and so on back to the map of the first step, which names
the original sources. The result is source-map JSON, or with --url a data: URL.

Options:
  -o, --output <file>  write to <file> instead of standard output
      --url            write a data: URL instead of the JSON text
  -h, --help           show this help
  -v, --version        show the version

Example: app.ts bundled into app.js (map app.js.map), then minified into
app.min.js (map app.min.js.map); the minifier's map comes first:

  ${PROGRAM} merge app.min.js.map app.js.map -o app.min.merged.map
`;

// An error already phrased for the user, with the exit status it ends in.
class CliError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

function usageError(message) {
  return new CliError(`${message} (see '${PROGRAM} merge --help')`, 2);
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

function parseMergeArgs(args) {
  let parsed;
  try {
    parsed = parseArgs({
      args,
      allowPositionals: true,
      options: {
        output: { type: 'string', short: 'o' },
        url: { type: 'boolean' },
        help: { type: 'boolean', short: 'h' },
      },
    });
  } catch (error) {
    if (typeof error.code === 'string' && error.code.startsWith('ERR_PARSE_ARGS_')) {
      // Drop parseArgs' advice about '--': it is longer than the problem.
      const reason = firstLine(error.message).replace(/\. To \w+ a positional argument.*$/, '');
      throw usageError(reason[0].toLowerCase() + reason.slice(1));
    }
    throw error;
  }
  return { maps: parsed.positionals, ...parsed.values };
}

function loadSourceMap() {
  try {
    return require('../index.js').SourceMap;
  } catch (error) {
    // The entry's own message already says what to run.
    throw new CliError(firstLine(error.message), 1);
  }
}

// The text of a refused map names it by its place in the chain ("source map
// 1: ..."); the user knows it by its file name.
const INDEXED_REASON = /^\[Morlin-SourceMap\] [^,]*, source map (\d+): (.*)$/s;

function mergeError(SourceMap, files, texts, error) {
  const message = firstLine(error && error.message);
  const indexed = INDEXED_REASON.exec(message);
  if (indexed && Number(indexed[1]) < files.length) {
    return new CliError(`${files[Number(indexed[1])]}: ${indexed[2]}`, 1);
  }
  // A map whose mappings are broken is refused without saying which one;
  // loading each map alone finds it.
  const reason = message.replace(/^\[Morlin-SourceMap\] /, '');
  for (let i = 0; i < texts.length; i += 1) {
    try {
      SourceMap.mergeMaps([texts[i]]);
    } catch {
      return new CliError(`${files[i]}: invalid mappings (${reason})`, 1);
    }
  }
  return new CliError(`cannot merge ${files.join(', ')}: ${reason}`, 1);
}

function merge(args) {
  const options = parseMergeArgs(args);
  if (options.help) {
    process.stdout.write(HELP);
    return;
  }
  if (options.maps.length === 0) {
    throw usageError('merge needs at least one map file');
  }
  if (options.output === '') {
    throw usageError('-o needs a file name');
  }

  const texts = options.maps.map((file) => {
    try {
      return fs.readFileSync(file, 'utf8');
    } catch (error) {
      throw new CliError(`cannot read ${file}: ${describeFsError(error)}`, 1);
    }
  });

  const SourceMap = loadSourceMap();
  let merged;
  try {
    merged = SourceMap.mergeMaps(texts);
  } catch (error) {
    throw mergeError(SourceMap, options.maps, texts, error);
  }
  const text = options.url ? merged.toUrl() : merged.toString();

  if (options.output === undefined) {
    process.stdout.write(`${text}\n`);
    return;
  }
  try {
    fs.writeFileSync(options.output, text);
  } catch (error) {
    throw new CliError(`cannot write ${options.output}: ${describeFsError(error)}`, 1);
  }
}

function main(args) {
  const [command, ...rest] = args;
  switch (command) {
    case 'merge':
      return merge(rest);
    case '-h':
    case '--help':
    case 'help':
      process.stdout.write(HELP);
      return undefined;
    case '-v':
    case '--version':
      process.stdout.write(`${require(path.join(__dirname, '..', 'package.json')).version}\n`);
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
