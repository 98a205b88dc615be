'use strict';
// How the command line fails: every failure ends as one line on stderr, exit
// status 1 for a map that cannot be read or merged, 2 for a command line that
// cannot be understood.

const PROGRAM = 'morlin-sourcemap';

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

function firstLine(text) {
  return String(text).split('\n', 1)[0];
}

// fs messages read "ENOENT: no such file or directory, open 'x'"; the file is
// named by the caller already, so keep only the description.
function describeFsError(error) {
  const message = firstLine(error.message);
  const match = /^[A-Z0-9_]+: (.*?)(?:, \w+(?: '.*')?)?$/.exec(message);
  return match ? match[1] : message;
}

module.exports = { PROGRAM, CliError, usageError, firstLine, describeFsError };
