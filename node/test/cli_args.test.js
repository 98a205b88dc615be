'use strict';
// The command line's words (lib/cli/args.js) and how its failures are told
// (lib/cli/errors.js).
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { MERGE_FLAGS, mergeOptionsOf, parseCommandArgs } = require('../../lib/cli/args.js');
const { describeFsError } = require('../../lib/cli/errors.js');

describe('parseCommandArgs', () => {
  const options = { output: { type: 'string', short: 'o' } };

  test('gives the flags of the merge and the command\'s own options', () => {
    const { values, positionals } = parseCommandArgs('merge', ['a.map', '--prune', '-o', 'x.map', 'b.map'], options);
    assert.deepEqual(positionals, ['a.map', 'b.map']);
    assert.deepEqual({ ...values }, { prune: true, output: 'x.map' });
  });

  // What parseArgs says, in one line with the command's hint, without its
  // advice about '--'.
  const refused = [
    [['--bogus'], "unknown option '--bogus'"],
    [['-x'], "unknown option '-x'"],
    [['-o'], "option '-o, --output <value>' argument missing"],
    [['--prune=yes'], "option '--prune' does not take an argument"],
  ];
  for (const command of ['merge', 'resolve']) {
    for (const [args, reason] of refused) {
      test(`${command} ${args.join(' ')}`, () => {
        assert.throws(() => parseCommandArgs(command, args, options), {
          message: `${reason} (see 'morlin-sourcemap ${command} --help')`,
          status: 2,
        });
      });
    }
  }
});

test('mergeOptionsOf: each flag its option; --standard all but the contents', () => {
  const all = Object.fromEntries(Object.values(MERGE_FLAGS).map((option) => [option, true]));
  const { excludeContent, ...standard } = all;
  assert.equal(excludeContent, true);
  const cases = [
    [{}, {}],
    ...Object.entries(MERGE_FLAGS).map(([flag, option]) => [{ [flag]: true }, { [option]: true }]),
    [{ standard: true }, standard],
    [{ standard: true, 'exclude-content': true }, all],
  ];
  for (const [values, expected] of cases) assert.deepEqual(mergeOptionsOf(values), expected, JSON.stringify(values));
});

test('describeFsError keeps what went wrong and drops the code and the path', () => {
  const failure = (call) => {
    try {
      call();
    } catch (error) {
      return error;
    }
    assert.fail('the call succeeded');
  };
  const cases = [
    [() => fs.readFileSync('/no/such/file'), 'no such file or directory'],
    [() => fs.readFileSync('/'), 'illegal operation on a directory'],
    [() => fs.writeFileSync("/no/such/it's here", ''), 'no such file or directory'],
    [() => fs.readSync(-1, Buffer.alloc(1)), failure(() => fs.readSync(-1, Buffer.alloc(1))).message],
  ];
  for (const [call, expected] of cases) assert.equal(describeFsError(failure(call)), expected);
});
