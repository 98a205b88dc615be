'use strict';
// How the drop-in names a source, against trace-mapping's resolvedSources
// (resolve-uri), for paths that resolve to themselves and near misses that do not.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TraceMap } = require('@jridgewell/trace-mapping');
const { resolveSources } = require('../../lib/remapping/resolve.js');

test('sources resolve as trace-mapping resolves them', () => {
  const sources = [
    'a.ts', 'src/a.ts', 'src/deep/a.b.ts', 'é/ü.ts', 'a b/c', 'a\\b', 'a..b/c', 'a/.b', 'a/b.',
    'a/./b', 'a/../b', '../a', './a', 'a//b', 'a/', '.a', 'a/.', 'a/..', '.', '..', 'a:b', 'a?x', 'a#x',
    '', null, 'http://host/a/../b', '/abs/./a', '//host/p', 'file:///x/y', 'webpack://pkg/./src/a.ts',
  ];
  for (const sourceRoot of [undefined, '', 'root', 'root/', './root', '../up', 'http://h/r']) {
    for (const mapUrl of ['', 'x.map', 'dir/x.map', 'a/b/c/x.map', 'dir/.hidden/x.map', 'a b/x.map', 'dir/sub/', './dir/x.map', '../dir/x.map', 'dir/../x.map', 'http://h/dir/x.map']) {
      const expected = new TraceMap({ version: 3, sources, sourceRoot, names: [], mappings: '' }, mapUrl).resolvedSources;
      assert.deepEqual(resolveSources(sources, sourceRoot, mapUrl), expected, `sourceRoot ${sourceRoot}, map at "${mapUrl}"`);
    }
  }
});
