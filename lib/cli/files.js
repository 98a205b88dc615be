'use strict';
// Files as the commands read and write them: only regular files are read,
// every failure is a CliError that names the file.

const fs = require('node:fs');
const path = require('node:path');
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

// Only a regular file is read: a comment naming /dev/zero or a FIFO must not
// hang the command. describe: how a failure starts ("cannot read x").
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

function writeOutput(file, text, name = file) {
  try {
    fs.writeFileSync(file, text);
  } catch (error) {
    throw new CliError(`cannot write ${name}: ${describeFsError(error)}`, 1);
  }
}

module.exports = { shown, isFile, realOrSelf, readRegularFile, readStdin, writeOutput };
