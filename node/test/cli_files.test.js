'use strict';
// How the command line reads files and standard input (lib/cli/files.js).
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { readRegularFile, readAll } = require('../../lib/cli/files.js');

let work;
before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-files-'));
  fs.writeFileSync(path.join(work, 'map.json'), '{"version":3}');
  const mkfifo = spawnSync('mkfifo', [path.join(work, 'fifo')]);
  assert.equal(mkfifo.status, 0, String(mkfifo.stderr));
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

describe('readRegularFile', () => {
  test('reads a regular file', () => {
    assert.equal(readRegularFile(path.join(work, 'map.json'), 'cannot read map.json').toString(), '{"version":3}');
  });

  // Each refused without being opened: a FIFO would wait for a writer,
  // /dev/zero would never end.
  const refused = [
    ['a FIFO', () => path.join(work, 'fifo'), 'not a regular file'],
    ['an endless device', () => '/dev/zero', 'not a regular file'],
    ['a directory', () => work, 'not a regular file'],
    ['a file that does not exist', () => path.join(work, 'missing'), 'no such file or directory'],
  ];
  for (const [name, file, reason] of refused) {
    test(`refuses ${name}, in the caller's words`, () => {
      assert.throws(() => readRegularFile(file(), 'cannot read it'), { message: `cannot read it: ${reason}`, status: 1 });
    });
  }

  // A file of `size` bytes (sparse: it takes no room) read with `limit`.
  const limits = [
    { name: 'a file of exactly the limit is read', size: 13, limit: 13 },
    { name: 'a larger file is refused before it is read', size: 64 << 20, limit: 1 << 20, reason: 'larger than the 1048576 bytes a text can hold' },
  ];
  for (const { name, size, limit, reason } of limits) {
    test(name, () => {
      const file = path.join(work, `sized-${size}`);
      fs.writeFileSync(file, '');
      fs.truncateSync(file, size);
      if (reason === undefined) assert.equal(readRegularFile(file, 'cannot read it', limit).length, size);
      else assert.throws(() => readRegularFile(file, 'cannot read it', limit), { message: `cannot read it: ${reason}`, status: 1 });
    });
  }
});

describe('readAll', () => {
  test('reads to the end, over the size it starts with', () => {
    const text = 'x'.repeat(200000);
    fs.writeFileSync(path.join(work, 'long'), text);
    const fd = fs.openSync(path.join(work, 'long'), 'r');
    try {
      assert.equal(readAll(fd, text.length).toString(), text);
    } finally {
      fs.closeSync(fd);
    }
  });

  test('stops an endless input once it passes the limit', () => {
    const fd = fs.openSync('/dev/zero', 'r');
    try {
      assert.equal(readAll(fd, 100000), null);
    } finally {
      fs.closeSync(fd);
    }
  });

  test('a descriptor that would block is read on through a fresh one, keeping what was read', () => {
    // The FIFO opened without blocking, a writer holding it open with no
    // more to say yet: the read fails with EAGAIN.
    const fifo = path.join(work, 'fifo');
    const reader = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    let writer = fs.openSync(fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
    try {
      fs.writeSync(writer, 'before ');
      const reopen = () => {
        const fresh = fs.openSync(fifo, 'r');
        fs.writeSync(writer, 'after');
        fs.closeSync(writer);
        writer = null;
        return fresh;
      };
      assert.equal(readAll(reader, 1000, reopen).toString(), 'before after');
    } finally {
      fs.closeSync(reader);
      if (writer !== null) fs.closeSync(writer);
    }
  });
});
