'use strict';
// Merges the example chain (TypeScript -> esbuild bundle -> esbuild lowering
// -> terser) into one map from the minified file straight to the .ts sources.
// The chain is given last step first: the minifier's map, then the lowering's,
// then the bundler's.
const fs = require('node:fs');
const path = require('node:path');
const { SourceMap } = require('..');

const chain = ['step3.js.map', 'step2.js.map', 'step1.js.map'].map((name) =>
  fs.readFileSync(path.join(__dirname, 'chain', name), 'utf8'),
);
const merged = SourceMap.mergeMaps(chain);
console.log(merged.toString());
