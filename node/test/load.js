'use strict';
// The module under test: the .node file named by MORLIN_SOURCEMAP_MODULE (for
// example a sanitizer build), or else the package from the repository root.
const path = require('node:path');

const override = process.env.MORLIN_SOURCEMAP_MODULE;
const modulePath = override
  ? path.resolve(override)
  : path.join(__dirname, '..', '..', 'build', 'morlin_sourcemap.node');
const binding = override ? require(modulePath) : require('../..');

const moduleDir = path.dirname(modulePath);

module.exports = {
  // A small valid map: one source, one name, two segments.
  TEXT: '{"version":3,"sources":["a.js"],"names":["x"],"mappings":"AAAAA,EAAE"}',
  // The message every refused merge starts with.
  INTERNAL: '[Morlin-SourceMap] Internal SourceMap Error',
  binding,
  SourceMap: binding.SourceMap,
  modulePath,
  moduleDir,
  // The test-only addon that stands for other native code, built next to the module.
  loadForeignAddon: () => require(path.join(moduleDir, 'test_foreign_external.node')),
};
