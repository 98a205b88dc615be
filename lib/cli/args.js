'use strict';
// The command line's words: the options both commands share, the flags that
// turn on options of the merge, and how a parse failure is told.

const path = require('node:path');
const { parseArgs } = require('node:util');
const { firstLine, usageError } = require('./errors.js');

// Standard input or standard output, where a file name is expected.
const STDIO = '-';

// The flags of the merge's options, each the option of mergeMaps it turns on.
const MERGE_FLAGS = {
  'exclude-content': 'excludeContent',
  prune: 'pruneSources',
  'source-root': 'sourceRoot',
  'ignore-list': 'ignoreList',
  file: 'file',
  'index-maps': 'indexMaps',
};

// The options that give what the standard writes and this merge leaves out
// by default; the standard keeps contents, so --exclude-content is not one.
const STANDARD_FLAGS = ['prune', 'source-root', 'ignore-list', 'file', 'index-maps'];

const MERGE_OPTIONS_HELP = `Merge options (all off by default):
      --exclude-content  write "sourcesContent":[] and read no contents
      --prune            list only the sources and names the mappings use;
                         the intermediate files of the chain disappear
      --source-root      apply each map's sourceRoot to its sources
      --ignore-list      keep the sources that a map's ignoreList names
      --file             write the first map's file instead of null
      --index-maps       accept index maps (sections), flattened in order
      --standard         the standard's fields at once: --prune,
                         --source-root, --ignore-list, --file, --index-maps`;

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
    if (values[flag] || (values.standard && STANDARD_FLAGS.includes(flag))) options[option] = true;
  }
  return options;
}

// The values and positionals of a command's arguments; a line parseArgs
// refuses is a usage error of that command.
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

function version() {
  return `${require(path.join(__dirname, '..', '..', 'package.json')).version}\n`;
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

module.exports = {
  STDIO,
  MERGE_FLAGS,
  MERGE_OPTIONS_HELP,
  mergeOptionsOf,
  parseCommandArgs,
  answeredHelpOrVersion,
  version,
};
