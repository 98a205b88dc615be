'use strict';
// The command line of morlin-sourcemap: the command chosen by the first
// word, and every failure told as one line on stderr.

const { PROGRAM, CliError, usageError, firstLine } = require('./errors.js');
const { version } = require('./args.js');
const { merge, MERGE_USAGE, MERGE_BODY } = require('./merge.js');
const { resolve, RESOLVE_USAGE } = require('./resolve.js');

const HELP = `${MERGE_USAGE}
       ${RESOLVE_USAGE}
${MERGE_BODY}
To follow the maps that a built file's sourceMappingURL comment names, and
the maps of its sources in turn (a bundle's modules too), instead of listing
them, see '${PROGRAM} resolve --help':

  ${PROGRAM} resolve app.min.js
`;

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

// Runs the command line as the program does: sets the exit status rather
// than exiting, so what is written still drains.
function run(args) {
  // A reader that stops early (`| head`) is not an error of ours.
  process.stdout.on('error', (error) => {
    if (error.code !== 'EPIPE') process.stderr.write(`${PROGRAM}: cannot write the output: ${error.message}\n`);
    process.exit(error.code === 'EPIPE' ? 0 : 1);
  });
  try {
    main(args);
  } catch (error) {
    // Anything unforeseen is still one line: a stack trace helps no user.
    const known = error instanceof CliError;
    process.stderr.write(`${PROGRAM}: ${known ? error.message : firstLine(error && error.message)}\n`);
    process.exitCode = known ? error.status : 1;
  }
}

module.exports = { main, run };
