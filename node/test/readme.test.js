'use strict';
// The README's JavaScript examples, run as written in a folder holding the
// files they name. A line that ends in a comment giving its value (`// true`,
// `// undefined`, `// [1, 'SourceIndexInvalid', 11, 2]`, `// 'text'`) is checked
// for that value, and `// throws Error: message` for that exception; values
// the README shortens with `...` are not checked.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
const blocks = [...readme.matchAll(/```js\n([\s\S]*?)```/g)].map((match) => match[1]);

// The example's claims as assertions, each counting itself when it has run;
// their number is returned beside the code.
function withChecks(code) {
  let checks = 0;
  const lines = code.split('\n').map((line) => {
    const thrown = line.match(/^(\s*)(.+?);\s*\/\/ throws Error: (.+)$/);
    if (thrown) {
      checks += 1;
      return `${thrown[1]}assert.throws(() => { ${thrown[2]}; }, { message: ${JSON.stringify(thrown[3])} }); checked += 1;`;
    }
    const valued = line.match(/^(\s*)(?!const |let |var )(.+?);\s*\/\/\s*(true|false|undefined|\[[^\]]*\]|'[^']*')$/);
    if (!valued || valued[3].includes('...')) return line;
    checks += 1;
    return `${valued[1]}assert.deepStrictEqual((${valued[2]}), ${valued[3]}); checked += 1;`;
  });
  return { code: lines.join('\n'), checks };
}

// A folder with the maps the examples read (the repository's example chain
// under the names the README gives them) and the package under its name.
function exampleFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-readme-'));
  const chain = path.join(root, 'examples', 'chain');
  fs.copyFileSync(path.join(chain, 'step3.js.map'), path.join(dir, 'app.min.js.map'));
  fs.copyFileSync(path.join(chain, 'step2.js.map'), path.join(dir, 'app.js.map'));
  fs.mkdirSync(path.join(dir, 'node_modules'));
  fs.symlinkSync(root, path.join(dir, 'node_modules', 'morlin-sourcemap'), 'dir');
  return dir;
}

test('the README has JavaScript examples to run', () => {
  assert.ok(blocks.length >= 2, `found ${blocks.length}`);
});

for (const [index, block] of blocks.entries()) {
  test(`README example ${index + 1} runs as written and gives the values it shows`, (t) => {
    if (process.env.MORLIN_SOURCEMAP_MODULE) {
      // The examples load the package by its name, which is the build in build/.
      t.skip('the examples run against the package, not a module built elsewhere');
      return;
    }
    const { code, checks } = withChecks(block);
    assert.ok(checks > 0, 'an example that shows no value checks nothing');
    const dir = exampleFolder();
    try {
      const program = [
        "const assert = require('node:assert/strict');",
        // The error example uses a map that the chain above would accept.
        "const good = require('node:fs').readFileSync('app.js.map', 'utf8');",
        "const { SourceMap } = require('morlin-sourcemap');",
        // Every check must have run: one inside a `catch` runs only if the call threw,
        // one in a callback once its promise settles, so they are counted at the exit.
        'let checked = 0;',
        "process.on('exit', (code) => { if (code === 0) console.log(`checked ${checked}`); });",
        // At the top level of a CommonJS file, as a reader who copies it runs it.
        code.replace(/^const \{ SourceMap \} = require\('morlin-sourcemap'\);.*$/m, ''),
      ].join('\n');
      const file = path.join(dir, 'example.js');
      fs.writeFileSync(file, program);
      const run = spawnSync(process.execPath, [file], { cwd: dir, encoding: 'utf8', timeout: 60000 });
      assert.equal(run.status, 0, run.stderr);
      assert.equal(run.stdout, `checked ${checks}\n`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

