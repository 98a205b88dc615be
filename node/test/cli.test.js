'use strict';
// The morlin-sourcemap command, run as users run it, on the example chain.
// Its results are compared with what the package's API gives for the same
// maps, so these tests hold whatever the merge itself produces.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { SourceMap } = require('../../index.js');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'morlin-sourcemap.js');
const chainDir = path.join(root, 'examples', 'chain');
// Last build step first, as mergeMaps takes them: terser, lowering, bundle.
const chain = ['step3.js.map', 'step2.js.map', 'step1.js.map'];
const read = (file) => fs.readFileSync(path.join(chainDir, file), 'utf8');

let work;
before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-cli-'));
  for (const file of chain) fs.copyFileSync(path.join(chainDir, file), path.join(work, file));
  // Refused by the reader, which names the text's index and the position.
  fs.writeFileSync(path.join(work, 'truncated.map'), '{"version":3,"mappings":"AAAA"');
  // Read fine, refused when its mappings are loaded, without an index.
  fs.writeFileSync(path.join(work, 'bad-mappings.map'), '{"version":3,"sources":["a.js"],"mappings":"A!"}');
  // Opened for reading, it waits for a writer that never comes.
  const mkfifo = spawnSync('mkfifo', [path.join(work, 'pipe.map')]);
  assert.equal(mkfifo.status, 0, String(mkfifo.stderr));
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

// Runs in the scratch directory, so messages name the files as given here.
function cli(...args) {
  return cliWith({}, ...args);
}

// options: input (standard input), script (another copy of the command),
// timeout (a bound on a run that must end, in ms).
function cliWith({ input, script = bin, timeout }, ...args) {
  const result = spawnSync(process.execPath, [script, ...args], { cwd: work, encoding: 'utf8', input, timeout });
  if (result.error && result.error.code === 'ETIMEDOUT') assert.fail(`morlin-sourcemap ${args.join(' ')} did not end`);
  if (result.error) throw result.error;
  return result;
}

// A line of 200,000 sourceMappingURL comments (4 MB) whose URLs all run to
// the line's end, where each fails: a scan that starts over at every comment
// reads the line once per comment, for hours. The file's real comment follows.
const COMMENTS_LINE = `${'//#sourceMappingURL='.repeat(200000)}'\n`;
// A bound on a run that must end: far beyond what one pass over the line
// takes, far below what a pass per comment takes.
const BOUND = 120000;

function assertOneLineError(result, status) {
  assert.equal(result.status, status, `stderr: ${result.stderr}`);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /^morlin-sourcemap: [^\n]+\n$/);
  assert.doesNotMatch(result.stderr, /^\s+at /m);
}

describe('merge', () => {
  const merged = () => SourceMap.mergeMaps(chain.map(read));

  test('the fixture tells the order apart', () => {
    // Otherwise a tool that reversed or sorted its arguments would pass.
    const reversed = SourceMap.mergeMaps([...chain].reverse().map(read)).toString();
    assert.notEqual(reversed, merged().toString());
  });

  const outputs = [
    { name: 'JSON', flags: [], expected: () => merged().toString() },
    { name: 'data URL', flags: ['--url'], expected: () => merged().toUrl() },
  ];
  for (const output of outputs) {
    test(`writes the ${output.name} of the merged chain to stdout`, () => {
      const result = cli('merge', ...chain, ...output.flags);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(result.stdout, `${output.expected()}\n`);
    });

    test(`writes the ${output.name} of the merged chain to the file given with -o`, () => {
      const out = `merged-${output.flags.length}.map`;
      const result = cli('merge', ...chain, ...output.flags, '-o', out);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(result.stdout, '');
      assert.equal(fs.readFileSync(path.join(work, out), 'utf8'), output.expected());
    });
  }

  for (const output of outputs) {
    test(`-o - writes the ${output.name} to stdout, as without -o, and no file of that name`, () => {
      const result = cli('merge', ...chain, ...output.flags, '-o', '-');
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(result.stdout, `${output.expected()}\n`);
      assert.ok(!fs.existsSync(path.join(work, '-')));
    });
  }

  test('a single map and --output= behave as for a chain', () => {
    const result = cli('merge', '--output=single.map', 'step1.js.map');
    assert.equal(result.status, 0, result.stderr);
    const expected = SourceMap.mergeMaps([read('step1.js.map')]).toString();
    assert.equal(fs.readFileSync(path.join(work, 'single.map'), 'utf8'), expected);
  });
});

describe('failures name the file, in one line, with status 1', () => {
  const cases = [
    {
      name: 'a map that does not exist',
      maps: ['step3.js.map', 'missing.js.map', 'step1.js.map'],
      message: /^morlin-sourcemap: cannot read missing\.js\.map: no such file or directory\n$/,
    },
    {
      name: 'a directory given as a map',
      maps: ['.'],
      message: /^morlin-sourcemap: cannot read \.: not a regular file\n$/,
    },
    // Only regular files are read: a FIFO would wait for ever, /dev/zero
    // would fill memory.
    {
      name: 'a FIFO given as a map',
      maps: ['step3.js.map', 'pipe.map'],
      message: /^morlin-sourcemap: cannot read pipe\.map: not a regular file\n$/,
    },
    {
      name: 'a device given as a map',
      maps: ['/dev/null', 'step1.js.map'],
      message: /^morlin-sourcemap: cannot read \/dev\/null: not a regular file\n$/,
    },
    {
      name: 'broken JSON in the middle of the chain',
      maps: ['step3.js.map', 'truncated.map', 'step1.js.map'],
      message: /^morlin-sourcemap: truncated\.map: .* at line 1 column \d+\n$/,
    },
    {
      name: 'broken JSON at the end of the chain',
      maps: ['step3.js.map', 'step2.js.map', 'truncated.map'],
      message: /^morlin-sourcemap: truncated\.map: .* at line 1 column \d+\n$/,
    },
    {
      name: 'mappings that cannot be loaded',
      maps: ['step3.js.map', 'bad-mappings.map', 'step1.js.map'],
      message: /^morlin-sourcemap: bad-mappings\.map: invalid mappings \(Internal SourceMap Error\)\n$/,
    },
    {
      name: 'mappings that cannot be loaded, in a chain of one',
      maps: ['bad-mappings.map'],
      message: /^morlin-sourcemap: bad-mappings\.map: invalid mappings \(Internal SourceMap Error\)\n$/,
    },
  ];
  for (const { name, maps, message } of cases) {
    test(name, () => {
      const result = cliWith({ timeout: BOUND }, 'merge', ...maps, '-o', 'never-written.map');
      assertOneLineError(result, 1);
      assert.match(result.stderr, message);
      // Only the culprit is named, not the good maps around it.
      for (const good of maps.filter((map) => /^step/.test(map))) {
        assert.ok(!result.stderr.includes(good), `${good} named in ${result.stderr}`);
      }
      assert.ok(!fs.existsSync(path.join(work, 'never-written.map')));
    });
  }

  test('an output file that cannot be written', () => {
    const result = cli('merge', 'step1.js.map', '-o', path.join('no-such-dir', 'out.map'));
    assertOneLineError(result, 1);
    assert.match(result.stderr, /cannot write no-such-dir\/out\.map: no such file or directory/);
  });
});

describe('usage errors give a hint and status 2', () => {
  const cases = [
    { args: [], message: /missing command/ },
    { args: ['frobnicate'], message: /unknown command 'frobnicate'/ },
    { args: ['--frobnicate'], message: /unknown option '--frobnicate'/ },
    { args: ['merge'], message: /at least one map/ },
    { args: ['merge', 'step1.js.map', '--minify'], message: /unknown option '--minify'/ },
    { args: ['merge', 'step1.js.map', '-o'], message: /option '-o, --output <value>' argument missing/ },
    { args: ['merge', 'step1.js.map', '--url=yes'], message: /does not take an argument/ },
  ];
  for (const { args, message } of cases) {
    test(`morlin-sourcemap ${args.join(' ')}`.trimEnd(), () => {
      const result = cli(...args);
      assertOneLineError(result, 2);
      assert.match(result.stderr, message);
      assert.match(result.stderr, /\(see 'morlin-sourcemap merge --help'\)\n$/);
    });
  }
});

describe('merge options as flags', () => {
  // A chain whose maps carry what the options read: a file, a root and an
  // ignore list; and the same chain with its first map as an index map.
  before(() => {
    const [last, ...rest] = chain.map(read);
    const bundle = JSON.parse(rest[rest.length - 1]);
    fs.writeFileSync(path.join(work, 'marked.js.map'), JSON.stringify({ ...bundle, sourceRoot: 'lib/', ignoreList: [0] }));
    const named = { ...JSON.parse(last), file: 'app.min.js' };
    fs.writeFileSync(path.join(work, 'named.js.map'), JSON.stringify(named));
    const sections = [{ offset: { line: 0, column: 0 }, map: named }];
    fs.writeFileSync(path.join(work, 'sectioned.js.map'), JSON.stringify({ version: 3, file: 'app.min.js', sections }));
  });
  const plain = ['named.js.map', 'step2.js.map', 'marked.js.map'];
  const sectioned = ['sectioned.js.map', 'step2.js.map', 'marked.js.map'];
  // What --standard turns on: every option but excludeContent.
  const standard = { pruneSources: true, sourceRoot: true, ignoreList: true, file: true, indexMaps: true };
  const cases = [
    [['--exclude-content'], { excludeContent: true }, plain],
    [['--prune'], { pruneSources: true }, plain],
    [['--source-root'], { sourceRoot: true }, plain],
    [['--ignore-list'], { ignoreList: true }, plain],
    [['--file'], { file: true }, plain],
    [['--prune', '--file'], { pruneSources: true, file: true }, plain],
    [['--index-maps'], { indexMaps: true }, sectioned],
    [['--index-maps', '--prune'], { indexMaps: true, pruneSources: true }, sectioned],
    [['--standard'], standard, plain],
    [['--standard', '--prune'], standard, sectioned],
    [['--standard', '--exclude-content'], { ...standard, excludeContent: true }, plain],
  ];
  const texts = (files) => files.map((file) => fs.readFileSync(path.join(work, file), 'utf8'));
  for (const [flags, options, files] of cases) {
    test(`${flags.join(' ')} merges as mergeMaps does with ${JSON.stringify(options)}`, () => {
      const result = cli('merge', ...files, ...flags);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      const expected = SourceMap.mergeMaps(texts(files), options).toString();
      assert.equal(result.stdout, `${expected}\n`);
      // The fixture shows every flag: the result differs without it.
      const without = { ...options };
      for (const option of Object.keys(options)) {
        if (option === 'indexMaps') continue;
        delete without[option];
        assert.notEqual(SourceMap.mergeMaps(texts(files), without).toString(), expected, option);
        without[option] = true;
      }
    });
  }

  test('an index map without --index-maps is refused, naming its file', () => {
    const result = cli('merge', ...sectioned);
    assertOneLineError(result, 1);
    assert.match(result.stderr, /^morlin-sourcemap: sectioned\.js\.map: missing field `mappings` at line 1 column \d+\n$/);
  });

  test('the help names every flag', () => {
    const { stdout } = cli('merge', '--help');
    for (const flag of ['--exclude-content', '--prune', '--source-root', '--ignore-list', '--file', '--index-maps', '--standard']) {
      assert.match(stdout, new RegExp(`\\n {6}${flag} `), flag);
    }
  });

  test('a flag with a value is a usage error', () => {
    const result = cli('merge', ...plain, '--prune=yes');
    assertOneLineError(result, 2);
  });
});

describe('help', () => {
  for (const args of [['--help'], ['-h'], ['merge', '--help'], ['merge', 'missing.js.map', '-h']]) {
    test(`morlin-sourcemap ${args.join(' ')} explains the order with an example`, () => {
      const result = cli(...args);
      assert.equal(result.status, 0);
      assert.equal(result.stderr, '');
      assert.match(result.stdout, /^Usage: morlin-sourcemap merge <map>\.\.\. \[-o <file>\] \[--url\]\n/);
      assert.match(result.stdout, /last build step first/);
      assert.match(result.stdout, /\n {2}morlin-sourcemap merge app\.min\.js\.map app\.js\.map -o app\.min\.merged\.map\n/);
    });
  }

  test('--version prints the version of the package', () => {
    const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
    const result = cli('--version');
    assert.equal(result.status, 0);
    assert.equal(result.stdout, `${version}\n`);
  });
});

describe('a map from standard input', () => {
  test('takes the place of the - among the files', () => {
    const result = cliWith({ input: read('step2.js.map') }, 'merge', 'step3.js.map', '-', 'step1.js.map');
    assert.equal(result.stderr, '');
    assert.equal(result.status, 0);
    assert.equal(result.stdout, `${SourceMap.mergeMaps(chain.map(read)).toString()}\n`);
  });

  test('a broken one is named as standard input', () => {
    const result = cliWith({ input: '{"version":3,"mappings":"AAAA"' }, 'merge', 'step3.js.map', '-');
    assertOneLineError(result, 1);
    assert.match(result.stderr, /^morlin-sourcemap: standard input: .* at line 1 column \d+\n$/);
  });

  test('is read once: a second - is a usage error', () => {
    const result = cliWith({ input: read('step1.js.map') }, 'merge', '-', '-');
    assertOneLineError(result, 2);
    assert.match(result.stderr, /standard input \('-'\) holds one map/);
  });
});

describe('a script given where a map is expected', () => {
  before(() => {
    fs.writeFileSync(path.join(work, 'app.min.js'), 'console.log(1);\n//# sourceMappingURL=app.min.js.map\n');
    fs.writeFileSync(path.join(work, 'my app.js'), 'console.log(1);\n/*# sourceMappingURL=my%20app.js.map */\n');
    fs.copyFileSync(path.join(chainDir, 'step3.js'), path.join(work, 'step3.js'));
    fs.writeFileSync(path.join(work, 'iife.txt'), '(function () { return 1; })();\n');
    fs.writeFileSync(path.join(work, 'notes.txt'), 'hello\n');
  });

  const named = (file) =>
    new RegExp(`^morlin-sourcemap: ${file.replace(/[.]/g, '\\.')}: JavaScript, not a source map; `);
  const looksLike = (file) =>
    new RegExp(`^morlin-sourcemap: ${file.replace(/[.]/g, '\\.')}: looks like JavaScript, not a source map; `);
  const cases = [
    {
      name: 'with a sourceMappingURL comment, in the middle of the chain',
      maps: ['step3.js.map', 'app.min.js', 'step1.js.map'],
      message: named('app.min.js'),
      hint: / run: morlin-sourcemap resolve app\.min\.js\n$/,
    },
    {
      name: 'with a block comment, its name quoted for the shell',
      maps: ['my app.js'],
      message: named('my app.js'),
      hint: / run: morlin-sourcemap resolve 'my app\.js'\n$/,
    },
    {
      name: 'without a comment, known by its extension and its start',
      maps: ['step3.js'],
      message: looksLike('step3.js'),
      hint: / run: morlin-sourcemap resolve step3\.js\n$/,
    },
    {
      name: 'without a comment, known by its start only',
      maps: ['step3.js.map', 'iife.txt'],
      message: looksLike('iife.txt'),
      hint: / run: morlin-sourcemap resolve iife\.txt\n$/,
    },
  ];
  for (const { name, maps, message, hint } of cases) {
    test(name, () => {
      const result = cli('merge', ...maps);
      assertOneLineError(result, 1);
      assert.match(result.stderr, message);
      assert.match(result.stderr, hint);
    });
  }

  test('a script with a long line of comments that all fail, before its own', () => {
    fs.writeFileSync(path.join(work, 'comments.js'), `x();\n${COMMENTS_LINE}//# sourceMappingURL=comments.js.map\n`);
    const result = cliWith({ timeout: BOUND }, 'merge', 'comments.js');
    assertOneLineError(result, 1);
    assert.match(result.stderr, named('comments.js'));
  });

  test('from standard input, the hint names no file', () => {
    const result = cliWith({ input: read('step3.js.map').replace(/^/, 'var x;\n') }, 'merge', '-');
    assertOneLineError(result, 1);
    assert.match(result.stderr, /^morlin-sourcemap: standard input: looks like JavaScript, not a source map; /);
    assert.match(result.stderr, / run: morlin-sourcemap resolve <file\.js>\n$/);
  });

  test('text that is neither keeps the reader\'s description', () => {
    const result = cli('merge', 'notes.txt');
    assertOneLineError(result, 1);
    assert.match(result.stderr, /^morlin-sourcemap: notes\.txt: .* at line 1 column 1\n$/);
    assert.doesNotMatch(result.stderr, /JavaScript/);
  });

  test('a JSON map refused for a fault of its own is not taken for a script by its sources\' content', () => {
    const map = {
      version: 3,
      sources: ['a.js'],
      sourcesContent: ['a();\n/*# sourceMappingURL=a.js.map */\n'],
      names: [5],
      mappings: 'AAAA',
    };
    fs.writeFileSync(path.join(work, 'typed.js.map'), JSON.stringify(map));
    const result = cli('merge', 'typed.js.map');
    assertOneLineError(result, 1);
    assert.match(result.stderr, /^morlin-sourcemap: typed\.js\.map: invalid type: integer `5`, expected a string at line 1 column \d+\n$/);
  });
});

describe('--version after the command', () => {
  const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  for (const args of [['-V'], ['merge', '-v'], ['merge', '-V'], ['merge', '--version'], ['merge', 'missing.js.map', '-V']]) {
    test(`morlin-sourcemap ${args.join(' ')}`, () => {
      const result = cli(...args);
      assert.equal(result.stderr, '');
      assert.equal(result.status, 0);
      assert.equal(result.stdout, `${version}\n`);
    });
  }
});

// The command copied into a package of its own, beside an entry that stands
// for the native module: what the command does with what the entry throws.
describe('errors of the entry', () => {
  let pkg;
  before(() => {
    pkg = fs.mkdtempSync(path.join(work, 'pkg-'));
    fs.mkdirSync(path.join(pkg, 'bin'));
    fs.copyFileSync(bin, path.join(pkg, 'bin', 'morlin-sourcemap.js'));
    fs.cpSync(path.join(root, 'lib'), path.join(pkg, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(root, 'package.json'), path.join(pkg, 'package.json'));
    for (const name of ['a.map', 'b.map', 'c.map']) fs.writeFileSync(path.join(work, name), '{}');
  });
  const script = () => path.join(pkg, 'bin', 'morlin-sourcemap.js');

  test('the load error of the real entry is printed with the program name once', () => {
    // The real index.js with no build beside it.
    fs.copyFileSync(path.join(root, 'index.js'), path.join(pkg, 'index.js'));
    fs.mkdirSync(path.join(pkg, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(root, 'lib', 'prebuilt.js'), path.join(pkg, 'lib', 'prebuilt.js'));
    const result = cliWith({ script: script() }, 'merge', 'step1.js.map');
    assertOneLineError(result, 1);
    assert.match(
      result.stderr,
      /^morlin-sourcemap: the prebuilt module for [\w-]+ is not installed \(the optional dependency @morlin-sourcemap\/[\w-]+\), and the native module has not been built; run `npm rebuild morlin-sourcemap`/,
    );
    assert.equal(result.stderr.match(/morlin-sourcemap:/g).length, 1, result.stderr);
  });

  // A chain of three is refused with the error below; each map alone merges,
  // so the file-by-file search can only say that the chain failed.
  const cases = [
    {
      name: 'mapIndex names the map whose mappings are broken',
      error: { message: '[Morlin-SourceMap] Internal SourceMap Error', mapIndex: 2 },
      stderr: 'morlin-sourcemap: c.map: invalid mappings (Internal SourceMap Error)\n',
    },
    {
      name: 'mapIndex and the message name the same map',
      error: {
        message: '[Morlin-SourceMap] Internal SourceMap Error, source map 1: expected value at line 1 column 2',
        mapIndex: 1,
      },
      stderr: 'morlin-sourcemap: b.map: expected value at line 1 column 2\n',
    },
    {
      name: 'mapIndex 0 is an index like any other',
      error: { message: '[Morlin-SourceMap] Internal SourceMap Error', mapIndex: 0 },
      stderr: 'morlin-sourcemap: a.map: invalid mappings (Internal SourceMap Error)\n',
    },
    {
      name: 'without mapIndex each map is tried alone',
      error: { message: '[Morlin-SourceMap] Internal SourceMap Error' },
      stderr: 'morlin-sourcemap: cannot merge a.map, b.map, c.map: Internal SourceMap Error\n',
    },
    {
      name: 'a mapIndex that is not a number is not used',
      error: { message: '[Morlin-SourceMap] Internal SourceMap Error', mapIndex: '2' },
      stderr: 'morlin-sourcemap: cannot merge a.map, b.map, c.map: Internal SourceMap Error\n',
    },
    {
      name: 'a mapIndex past the chain is not used',
      error: { message: '[Morlin-SourceMap] Internal SourceMap Error', mapIndex: 3 },
      stderr: 'morlin-sourcemap: cannot merge a.map, b.map, c.map: Internal SourceMap Error\n',
    },
  ];
  for (const { name, error, stderr } of cases) {
    test(name, () => {
      fs.writeFileSync(
        path.join(pkg, 'index.js'),
        `'use strict';
const thrown = ${JSON.stringify(error)};
class SourceMap {
  static mergeMaps(texts) {
    if (texts.length === 1) return new SourceMap();
    throw Object.assign(new Error(thrown.message), thrown);
  }
  toString() { return '{}'; }
}
module.exports = { SourceMap };
`,
      );
      const result = cliWith({ script: script() }, 'merge', 'a.map', 'b.map', 'c.map');
      assert.equal(result.status, 1);
      assert.equal(result.stdout, '');
      assert.equal(result.stderr, stderr);
    });
  }
});
