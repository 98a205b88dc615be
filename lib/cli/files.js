'use strict';
// Files as the commands read and write them: only regular files are read,
// every failure is a CliError that names the file.

const fs = require('node:fs');
const path = require('node:path');
const { MAX_STRING_LENGTH } = require('node:buffer').constants;
const { CliError, describeFsError } = require('./errors.js');

// How a path is shown: relative to where the command runs.
function shown(file) {
  return path.relative(process.cwd(), file) || '.';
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

// What tells a file apart from every other, whatever path names it (a
// link, a hard link); null when there is no such file.
function fileId(file) {
  try {
    const { dev, ino } = fs.statSync(file, { bigint: true });
    return `${dev}:${ino}`;
  } catch {
    return null;
  }
}

// Only a regular file is read: a comment naming /dev/zero or a FIFO must not
// hang the command. describe: how a failure starts ("cannot read x"); limit:
// the most bytes taken, a larger file is refused before it is read.
function readRegularFile(file, describe, limit = Infinity) {
  let stats;
  try {
    stats = fs.statSync(file);
  } catch (error) {
    throw new CliError(`${describe}: ${describeFsError(error)}`, 1);
  }
  if (!stats.isFile()) throw new CliError(`${describe}: not a regular file`, 1);
  if (stats.size > limit) throw new CliError(`${describe}: larger than the ${limit} bytes a text can hold`, 1);
  try {
    return fs.readFileSync(file);
  } catch (error) {
    throw new CliError(`${describe}: ${describeFsError(error)}`, 1);
  }
}

// The most bytes Node.js decodes into one string; more is refused before it
// fills memory.
const MAX_TEXT_BYTES = MAX_STRING_LENGTH;

// Everything left on a descriptor that is not a regular file (a pipe, a
// terminal), refused as soon as it passes `limit` bytes. A descriptor left
// non-blocking by the parent is read on through a fresh one, which blocks.
function readAll(fd, limit, reopen = () => fs.openSync('/dev/stdin', 'r')) {
  let buffer = Buffer.allocUnsafe(Math.min(1 << 16, limit + 1));
  let length = 0;
  let opened = null;
  try {
    for (;;) {
      if (length === buffer.length) {
        const grown = Buffer.allocUnsafe(Math.min(buffer.length * 2, limit + 1));
        buffer.copy(grown, 0, 0, length);
        buffer = grown;
      }
      let count;
      try {
        count = fs.readSync(opened ?? fd, buffer, length, buffer.length - length, null);
      } catch (error) {
        if (error.code !== 'EAGAIN' || opened !== null) throw error;
        opened = reopen();
        continue;
      }
      if (count === 0) return buffer.subarray(0, length);
      length += count;
      if (length > limit) return null;
    }
  } finally {
    if (opened !== null) fs.closeSync(opened);
  }
}

function readStdin() {
  let bytes;
  try {
    bytes = readAll(0, MAX_TEXT_BYTES);
  } catch (error) {
    throw new CliError(`cannot read standard input: ${describeFsError(error)}`, 1);
  }
  if (bytes === null) {
    throw new CliError(`cannot read standard input: longer than the ${MAX_TEXT_BYTES} bytes a text can hold`, 1);
  }
  return bytes.toString('utf8');
}

function writeOutput(file, text, name = file) {
  try {
    fs.writeFileSync(file, text);
  } catch (error) {
    throw new CliError(`cannot write ${name}: ${describeFsError(error)}`, 1);
  }
}

module.exports = { shown, isFile, realOrSelf, fileId, readRegularFile, readAll, readStdin, writeOutput };
