'use strict';
// Errors of the merge told in the user's terms (lib/cli/merge_errors.js). The
// errors of a real merge are in cli.test.js; here, what a text is taken for.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { notAMapError } = require('../../lib/cli/merge_errors.js');

test('notAMapError: a script is named as one, with the resolve command for its file', () => {
  const withComment = (hint) => `x: JavaScript, not a source map; to follow the maps its sourceMappingURL comment names, run: morlin-sourcemap resolve ${hint}`;
  const looksLike = (hint) => `x: looks like JavaScript, not a source map; give its map instead, or for a file that ends in a sourceMappingURL comment run: morlin-sourcemap resolve ${hint}`;
  const cases = [
    ['a script with a comment', 'a();\n//# sourceMappingURL=a.map\n', 'a.js', withComment('a.js')],
    ['a name the shell would split', 'a();\n//# sourceMappingURL=a.map\n', 'my app.js', withComment("'my app.js'")],
    ['a name with a quote', 'a();\n//# sourceMappingURL=a.map\n', "it's.js", withComment("'it'\\''s.js'")],
    ['no file, from standard input', '"use strict";\na();\n', undefined, looksLike('<file.js>')],
    ['a script known by its start', 'import x from "y";\n', 'bundle.txt', looksLike('bundle.txt')],
    ['a script known by its name', 'x\n', 'a.mjs', looksLike('a.mjs')],
    ['text that is no script', 'hello\n', 'notes.txt', null],
    // A map with a fault of its own, whatever its contents hold.
    ['a JSON object', JSON.stringify({ sourcesContent: ['a();\n//# sourceMappingURL=a.map\n'] }), 'a.js', null],
  ];
  for (const [name, text, file, message] of cases) {
    const error = notAMapError('x', text, file);
    assert.equal(error && error.message, message, name);
    if (error) assert.equal(error.status, 1, name);
  }
});
