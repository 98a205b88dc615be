'use strict';

const path = require('node:path');

const modulePath = path.join(__dirname, 'build', 'morlin_sourcemap.node');

function load() {
  try {
    return require(modulePath);
  } catch (error) {
    let hint;
    if (error && error.code === 'MODULE_NOT_FOUND') {
      hint = 'the native module has not been built';
    } else if (error && /NODE_MODULE_VERSION|invalid ELF|wrong ELF class/.test(String(error.message))) {
      hint = `the native module was built for another Node.js (this is ${process.version})`;
    } else {
      hint = 'the native module could not be loaded';
    }
    const wrapped = new Error(
      `morlin-sourcemap: ${hint}. Run \`npm rebuild morlin-sourcemap\` ` +
        `(in a checkout: \`npm install\`) to build it. Cause: ${error && error.message}`,
    );
    wrapped.cause = error;
    throw wrapped;
  }
}

const { SourceMap } = load();

module.exports = { SourceMap };
