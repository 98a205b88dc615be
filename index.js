'use strict';

const path = require('node:path');
const { loadPrebuilt } = require('./lib/prebuilt.js');

// Where the build puts the module, as the literal require() below names it.
const moduleFile = path.join(__dirname, 'build', 'morlin_sourcemap.node');

const rebuild = 'run `npm rebuild morlin-sourcemap` (in a checkout: `npm install`) to build it';

// What went wrong and what to run, in the user's terms, from the error of require().
function describeLoadFailure(error) {
  const message = String(error && error.message);
  if (error && error.code === 'MODULE_NOT_FOUND') {
    return `the native module has not been built; ${rebuild}`;
  }
  const library = /([^\s/:]+): cannot open shared object file/.exec(message);
  if (library && library[1] !== path.basename(moduleFile)) {
    return `a shared library the native module needs is missing (${library[1]}); install it, then ${rebuild}`;
  }
  // What the loader says of a binary for another Node.js, architecture or
  // platform, or of a file that is not a module at all.
  if (
    library ||
    /NODE_MODULE_VERSION|invalid ELF header|wrong ELF class|file too short|did not self-register/.test(
      message,
    )
  ) {
    return (
      'the native module was built for another Node.js or platform ' +
      `(this is Node.js ${process.version} on ${process.platform}-${process.arch}); ${rebuild}`
    );
  }
  return `the native module could not be loaded; ${rebuild}`;
}

function load() {
  // A prebuilt module first: it needs nothing of the machine. Then one built
  // here from source, by the install script or `npm rebuild`.
  const prebuilt = loadPrebuilt();
  if (prebuilt.binding) return prebuilt.binding;
  try {
    // A literal path, so that a bundler can see the module and copy it or
    // leave it to the package.
    return require('./build/morlin_sourcemap.node');
  } catch (error) {
    // Only the first line of the cause: a MODULE_NOT_FOUND message goes on
    // with the require stack, which the user does not need to see here. It
    // names the file as the require() did; the full path says more.
    const cause = String(error && error.message)
      .split('\n', 1)[0]
      .replace("'./build/morlin_sourcemap.node'", `'${moduleFile}'`);
    const wrapped = new Error(
      `morlin-sourcemap: ${prebuilt.problem}, and ${describeLoadFailure(error)}. Cause: ${cause}`,
      { cause: error },
    );
    wrapped.code = 'ERR_MORLIN_SOURCEMAP_LOAD';
    throw wrapped;
  }
}

const { SourceMap } = load();

module.exports = { SourceMap };
