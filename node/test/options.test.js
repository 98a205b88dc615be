'use strict';
// The options of mergeMaps and mergeMapsAsync: how the argument is read, and
// what each option does to a real chain made by esbuild and terser.
const test = require('node:test');
const assert = require('node:assert/strict');
const remapping = require('@jridgewell/remapping');
const { SourceMap, TEXT, INTERNAL } = require('./load');
const chains = require('./real_chains');
const { assertAgreesWithRemapping } = require('./peer_agreement');

const OPTION_NAMES = 'excludeContent, pruneSources, sourceRoot, ignoreList, file and indexMaps';

const json = (merged) => JSON.parse(merged.toString());

// The refusal of a merge, as its message, code and place properties.
function refusal(texts, options) {
  try {
    SourceMap.mergeMaps(texts, options);
  } catch (error) {
    const { message, code, mapIndex, line, column } = error;
    return { message, code, mapIndex, line, column };
  }
  return assert.fail('the merge was not refused');
}

test('options are undefined or an object of known options, each a boolean', async () => {
  const refused = [
    [null, 'Options must be an object, got null'],
    [true, 'Options must be an object, got boolean'],
    ['excludeContent', 'Options must be an object, got string'],
    [['excludeContent'], 'Options must be an object, got an array'],
    [() => {}, 'Options must be an object, got function'],
    [{ excludecontent: true }, `Unknown option \`excludecontent\`; the options are ${OPTION_NAMES}`],
    [{ excludeContent: true, 0: true }, `Unknown option \`0\`; the options are ${OPTION_NAMES}`],
    [{ excludeContent: 1 }, 'Option `excludeContent` must be a boolean, got number'],
    [{ excludeContent: 'true' }, 'Option `excludeContent` must be a boolean, got string'],
    [{ excludeContent: null }, 'Option `excludeContent` must be a boolean, got null'],
  ];
  for (const [options, message] of refused) {
    assert.throws(() => SourceMap.mergeMaps([TEXT], options), { code: 'InvalidArg', message });
    await assert.rejects(SourceMap.mergeMapsAsync([TEXT], options), { code: 'InvalidArg', message });
  }

  // Only own enumerable string keys count, and an undefined value is no value.
  const plain = SourceMap.mergeMaps([TEXT]).toString();
  const hidden = Object.defineProperty({}, 'unknown', { value: true, enumerable: false });
  const accepted = [undefined, {}, { excludeContent: false }, { excludeContent: undefined },
    Object.create({ unknown: true }), { [Symbol('unknown')]: true }, hidden];
  for (const options of accepted) {
    assert.equal(SourceMap.mergeMaps([TEXT], options).toString(), plain);
    assert.equal((await SourceMap.mergeMapsAsync([TEXT], options)).toString(), plain);
  }
});

test('an exception thrown while the options are read reaches the caller', async () => {
  const thrown = new Error('from a getter');
  const options = {
    get excludeContent() {
      throw thrown;
    },
  };
  assert.throws(() => SourceMap.mergeMaps([TEXT], options), (error) => error === thrown);
  await assert.rejects(SourceMap.mergeMapsAsync([TEXT], options), (error) => error === thrown);
});

test('excludeContent: sourcesContent is written empty and nothing else changes', async () => {
  const { texts } = await chains.esbuildTerserChain();
  const plain = JSON.parse(SourceMap.mergeMaps(texts).toString());
  assert.ok(plain.sourcesContent.length > 0);
  const expected = JSON.stringify({ ...plain, sourcesContent: [] });
  const options = { excludeContent: true };
  assert.equal(SourceMap.mergeMaps(texts, options).toString(), expected);
  const fromBuffers = await SourceMap.mergeMapsAsync(texts.map((t) => Buffer.from(t)), options);
  assert.equal(fromBuffers.toString(), expected);
  // remapping's option of the same name leaves the contents out as well; with
  // the intermediate file pruned, the sources are remapping's too.
  const theirs = remapping(texts, () => null, { excludeContent: true });
  assert.equal(theirs.sourcesContent, undefined);
  const prunedBare = json(SourceMap.mergeMaps(texts, { excludeContent: true, pruneSources: true }));
  assert.deepEqual(prunedBare.sources, theirs.sources);
  assert.deepEqual(prunedBare.sourcesContent, []);
  assertAgreesWithRemapping(prunedBare, theirs, texts);
});

test('excludeContent: contents that are no valid list of strings are refused as before', () => {
  const withContents = (contents) => `{"version":3,"mappings":"AAAA","sources":["a.js"],"sourcesContent":${contents}}`;
  const cases = ['1', '{}', '"a"', '[1]', '["a",true]', '[["a"]]', '["\\q"]', '["\\ud800x"]', '["a"', '["a",]', '["\u0001"]'];
  for (const contents of cases) {
    const text = withContents(contents);
    const expected = refusal([TEXT, text]);
    assert.equal(expected.mapIndex, 1, contents);
    assert.deepEqual(refusal([TEXT, text], { excludeContent: true }), expected, contents);
  }
  // Raw bytes that are not UTF-8, in a Buffer.
  const bytes = Buffer.concat([Buffer.from(withContents('["a').slice(0, -1)), Buffer.from([0x22, 0xc3, 0x28, 0x22, 0x5d, 0x7d])]);
  assert.deepEqual(refusal([bytes], { excludeContent: true }), refusal([bytes]));
  // Null entries and a null list are fine, as without the option.
  for (const contents of ['null', '[]', '[null,"x\\n"]']) {
    assert.equal(json(SourceMap.mergeMaps([withContents(contents)], { excludeContent: true })).sourcesContent.length, 0);
  }
});

test('file: the first map\'s file is written, as remapping keeps it', async () => {
  const { texts } = await chains.esbuildTerserChain();
  const plain = json(SourceMap.mergeMaps(texts));
  assert.equal(plain.file, null);
  const withFile = SourceMap.mergeMaps(texts, { file: true }).toString();
  const expectedFile = JSON.parse(texts[0]).file;
  assert.equal(expectedFile, 'bundle.min.js');
  assert.equal(withFile, JSON.stringify({ ...plain, file: expectedFile }));
  const theirs = remapping(texts, () => null);
  assert.equal(theirs.file, expectedFile);
  const prunedWithFile = json(SourceMap.mergeMaps(texts, { file: true, pruneSources: true }));
  assert.equal(prunedWithFile.file, theirs.file);
  assertAgreesWithRemapping(prunedWithFile, theirs, texts);
  assert.equal((await SourceMap.mergeMapsAsync(texts, { file: true })).toString(), withFile);

  // Only the first map's file counts: a later map's is not taken in its stead.
  const named = (file) => JSON.stringify({ ...JSON.parse(TEXT), file });
  const cases = [
    [[named('out.js'), named('in.js')], 'out.js'],
    [[TEXT, named('in.js')], null],
    [[named(null), named('in.js')], null],
    [[named('quote " and é.js')], 'quote " and é.js'],
  ];
  for (const [chain, file] of cases) {
    assert.equal(json(SourceMap.mergeMaps(chain, { file: true })).file, file);
    assert.equal(json(SourceMap.mergeMaps(chain)).file, null);
  }
  // A file that is no string is refused, with its place, only when it is read.
  const refused = refusal([TEXT, named(7)], { file: true });
  assert.deepEqual(refused, {
    message: `${INTERNAL}, source map 1: invalid type: integer \`7\`, expected a string at line 1 column 78`,
    code: 'GenericFailure', mapIndex: 1, line: 1, column: 78,
  });
  assert.equal(json(SourceMap.mergeMaps([named(7)])).file, null);
});

test('pruneSources: the sources, names and contents remapping lists, positions unchanged', async () => {
  const { texts } = await chains.esbuildTerserChain();
  const plain = json(SourceMap.mergeMaps(texts));
  const pruned = json(SourceMap.mergeMaps(texts, { pruneSources: true }));
  const theirs = remapping(texts, () => null);
  // The intermediate bundle is gone; what is left is what remapping lists.
  assert.ok(plain.sources.includes('bundle.js'));
  assert.deepEqual(pruned.sources, theirs.sources);
  assert.deepEqual(pruned.sourcesContent, theirs.sourcesContent);
  assert.deepEqual(pruned.names, theirs.names);
  assert.ok(pruned.names.length < plain.names.length);
  assertAgreesWithRemapping(pruned, theirs, texts);
  // Every segment leads where the plain merge's does, by text.
  const { actualPositions } = require('./chain_oracle');
  assert.deepEqual(actualPositions(JSON.stringify(pruned)), actualPositions(JSON.stringify(plain)));
  assert.equal((await SourceMap.mergeMapsAsync(texts, { pruneSources: true })).toString(), JSON.stringify(pruned));

  // With excludeContent too, the same tables without contents.
  const both = json(SourceMap.mergeMaps(texts, { pruneSources: true, excludeContent: true }));
  assert.deepEqual(both, { ...pruned, sourcesContent: [] });
});

test('ignoreList: the result\'s sources that an input ignores, as remapping marks them', async () => {
  const { texts } = await chains.esbuildTerserChain();
  // The bundler marks the package's file, as dev servers do; terser writes an
  // empty list of its own.
  const bundleMap = JSON.parse(texts[1]);
  const packaged = bundleMap.sources.flatMap((s, i) => (s.startsWith('node_modules/') ? [i] : []));
  assert.equal(packaged.length, 1);
  assert.deepEqual(JSON.parse(texts[0]).ignoreList, []);
  const withKey = (key, map = bundleMap) => [texts[0], JSON.stringify({ ...map, [key]: packaged })];
  const options = { ignoreList: true };

  const chain = withKey('ignoreList');
  const plain = json(SourceMap.mergeMaps(chain));
  assert.equal(plain.ignoreList, undefined);
  const marked = json(SourceMap.mergeMaps(chain, options));
  assert.deepEqual(marked, { ...plain, ignoreList: [plain.sources.indexOf('node_modules/tiny-pad/index.js')] });
  assert.deepEqual(Object.keys(marked).slice(-2), ['ignoreList', 'file']);

  // After pruning, the same list remapping writes for the same sources.
  const theirs = remapping(chain, () => null);
  const pruned = json(SourceMap.mergeMaps(chain, { ...options, pruneSources: true }));
  assert.deepEqual(pruned.sources, theirs.sources);
  assert.deepEqual(pruned.ignoreList, theirs.ignoreList);
  assert.deepEqual(theirs.ignoreList, [0]);
  assert.deepEqual(pruned.sourcesContent, theirs.sourcesContent);
  assertAgreesWithRemapping(pruned, theirs, chain);

  // The older key serves where the standard one is absent or null.
  const google = withKey('x_google_ignoreList');
  assert.deepEqual(json(SourceMap.mergeMaps(google, options)), marked);
  // What the options add stays with the map: a copy through a handle, and
  // the data URL, write it too.
  const kept = SourceMap.mergeMaps(chain, { ...options, file: true });
  const copy = SourceMap.newFromExternalSourcemap(kept.toExternalSourcemap());
  assert.equal(copy.toString(), kept.toString());
  assert.equal(Buffer.from(kept.toUrl().split(',')[1], 'base64').toString(), kept.toString());
  assert.equal(json(copy).file, 'bundle.min.js');
  const nullStandard = withKey('x_google_ignoreList', { ...bundleMap, ignoreList: null });
  assert.deepEqual(json(SourceMap.mergeMaps(nullStandard, options)), marked);
  const emptyStandard = withKey('x_google_ignoreList', { ...bundleMap, ignoreList: [] });
  assert.deepEqual(json(SourceMap.mergeMaps(emptyStandard, options)), plain);
  assert.equal((await SourceMap.mergeMapsAsync(google, options)).toString(), JSON.stringify(marked));

  // An intermediate file that its own map ignores is marked while it is listed.
  const minifiedMap = JSON.parse(texts[0]);
  const selfIgnored = [JSON.stringify({ ...minifiedMap, ignoreList: [0] }), texts[1]];
  assert.deepEqual(json(SourceMap.mergeMaps(selfIgnored, options)).ignoreList, [plain.sources.indexOf('bundle.js')]);
  assert.equal(json(SourceMap.mergeMaps(selfIgnored, { ...options, pruneSources: true })).ignoreList, undefined);

  // The same source spelt differently in two maps is one source.
  const spelt = (source, ignoreList) => JSON.stringify({ version: 3, sources: [source], mappings: 'AAAA', ignoreList });
  assert.deepEqual(json(SourceMap.mergeMaps([spelt('./a.js', []), spelt('a.js', [0])], options)).ignoreList, [0]);
  assert.deepEqual(json(SourceMap.mergeMaps([spelt('./a.js', [0])], options)).ignoreList, [0]);

  // An index that names no source is refused, with its place.
  assert.deepEqual(refusal([TEXT, spelt('a.js', [1])], options), {
    message: `${INTERNAL}, source map 1: invalid value: integer \`1\`, expected an index below 1 (the length of \`sources\`) at line 1 column 65`,
    code: 'GenericFailure', mapIndex: 1, line: 1, column: 65,
  });
  assert.equal(json(SourceMap.mergeMaps([spelt('a.js', [1])])).ignoreList, undefined);
});

test('sourceRoot: each map\'s sources resolved against its own root, as remapping does', async () => {
  for (const root of ['lib/', '../up/', 'https://example.com/src/']) {
    const { texts } = await chains.tscTerserChain(root);
    const compiledMap = JSON.parse(texts[1]);
    assert.equal(compiledMap.sourceRoot, root);
    assert.deepEqual(compiledMap.sources, ['shapes.ts']);
    // By default the root is not applied.
    const plain = json(SourceMap.mergeMaps(texts));
    assert.deepEqual(plain.sources, ['shapes.js', 'shapes.ts']);

    const resolved = json(SourceMap.mergeMaps(texts, { sourceRoot: true }));
    assert.deepEqual(resolved, { ...plain, sources: ['shapes.js', `${root}shapes.ts`] }, root);
    assert.equal('sourceRoot' in resolved, false);

    const pruned = json(SourceMap.mergeMaps(texts, { sourceRoot: true, pruneSources: true }));
    const theirs = remapping(texts, () => null);
    assert.deepEqual(pruned.sources, theirs.sources, root);
    assert.deepEqual(pruned.sourcesContent, theirs.sourcesContent);
    assertAgreesWithRemapping(pruned, theirs, texts);
    const fromAsync = await SourceMap.mergeMapsAsync(texts, { sourceRoot: true, pruneSources: true });
    assert.equal(fromAsync.toString(), JSON.stringify(pruned));
  }

  // One map each: the root before every source, with a '/' where it lacks
  // one, dot pieces resolved; what remapping makes of it too.
  const single = (sourceRoot, sources) => JSON.stringify({ version: 3, sourceRoot, sources, mappings: 'AAAA,CAAA' });
  const agreed = [
    ['lib/', 'a.ts', 'lib/a.ts'],
    ['lib', 'a.ts', 'lib/a.ts'],
    ['lib/src/', '../a.ts', 'lib/a.ts'],
    ['lib/', '../../a.ts', '../a.ts'],
    ['lib/', '/a.ts', 'lib/a.ts'],
    ['https://example.com/src', 'a.ts', 'https://example.com/src/a.ts'],
    ['https://example.com/src/', '../lib/./a.ts', 'https://example.com/lib/a.ts'],
    ['https://example.com/src/', '/top/a.ts', 'https://example.com/src/top/a.ts'],
    ['https://example.com/src/', '../../../a.ts', 'https://example.com/a.ts'],
    ['webpack://app/', './src/a.ts', 'webpack://app/src/a.ts'],
  ];
  for (const [root, source, expected] of agreed) {
    const text = single(root, [source]);
    assert.deepEqual(json(SourceMap.mergeMaps([text], { sourceRoot: true })).sources, [expected], `${root} + ${source}`);
    assert.deepEqual(json(SourceMap.mergeMaps([text])).sources, [json(SourceMap.mergeMaps([single(null, [source])])).sources[0]]);
    assert.equal(remapping(text, () => null).sources[0], expected, `remapping: ${root} + ${source}`);
  }
  // A source that is a URL itself stays as it is, where remapping prepends the root.
  const url = single('lib/', ['https://example.com/a.ts']);
  assert.deepEqual(json(SourceMap.mergeMaps([url], { sourceRoot: true })).sources, ['https://example.com/a.ts']);
  // Two maps whose resolved sources are the same are one source.
  const shared = json(SourceMap.mergeMaps([single('lib/', ['a.ts']), single('', ['lib/a.ts'])], { sourceRoot: true }));
  assert.deepEqual(shared.sources, ['lib/a.ts']);
  // A root that is no string is refused only when it is read.
  assert.match(refusal([single(1, ['a.ts'])], { sourceRoot: true }).message, /invalid type: integer `1`, expected a string at line 1 column 27$/);
  assert.deepEqual(json(SourceMap.mergeMaps([single(1, ['a.ts'])])).sources, ['a.ts']);
});

test('sourceRoot: what the roots of a merge copy is bounded across all its maps and sections', async () => {
  // 600 KiB of roots (600 bytes over 1,024 sources): one such map is within
  // the 1 MiB any merge may copy, two are not, chained or as sections.
  const sources = Array.from({ length: 1024 }, (_, i) => `s${i}`);
  const map = { sourceRoot: 'r'.repeat(600), sources, mappings: 'AAAA' };
  const text = JSON.stringify(map);
  const indexMap = (count) => JSON.stringify({ sections: Array.from({ length: count }, (_, line) => ({ offset: { line, column: 0 }, map })) });
  const options = { sourceRoot: true, indexMaps: true };
  for (const texts of [[text], [indexMap(1)]]) {
    const merged = json(SourceMap.mergeMaps(texts, options));
    assert.ok(merged.sources.includes(`${'r'.repeat(600)}/s1023`));
  }
  const counted = 'a `sourceRoot` of 600 bytes for 1024 sources: more than 1048576 bytes of roots in all';
  const twoSections = indexMap(2);
  const refused = [
    [[text, text], 1, 13],
    [[text, TEXT, text], 2, 13],
    [[twoSections], 0, twoSections.lastIndexOf('"sourceRoot"') + 12],
    [[text, indexMap(2)], 1, twoSections.indexOf('"sourceRoot"') + 12],
  ];
  for (const [texts, mapIndex, column] of refused) {
    const expected = { message: `${INTERNAL}, source map ${mapIndex}: ${counted} at line 1 column ${column}`, code: 'GenericFailure', mapIndex, line: 1, column };
    assert.deepEqual(refusal(texts, options), expected);
    await assert.rejects(SourceMap.mergeMapsAsync(texts, options), expected);
  }
  // Without the option no root is read, and none counts.
  assert.equal(json(SourceMap.mergeMaps([text, text])).sources.length, 1024);
});

// The plain map that source-map's consumer of index maps makes of one.
async function flattenedByMozilla(indexMap) {
  const { SourceMapConsumer, SourceMapGenerator } = require('source-map');
  const consumer = await new SourceMapConsumer(indexMap);
  try {
    return JSON.stringify(SourceMapGenerator.fromSourceMap(consumer).toJSON());
  } finally {
    consumer.destroy();
  }
}

test('indexMaps: sections flattened as the standard says, anywhere in the chain', async () => {
  const { texts, indexMap } = await chains.concatenatedChain();
  const options = { indexMaps: true };
  const sections = JSON.parse(indexMap).sections;
  assert.equal(sections.length, 2);
  assert.ok(sections[1].offset.line > 0);
  // By default an index map is refused as a map without mappings.
  assert.match(refusal(texts).message, /^.*, source map 1: missing field `mappings` at line 1 column \d+$/);

  // Alone, the flattened map leads every position where source-map's
  // consumer of index maps leads it.
  const { actualPositions } = require('./chain_oracle');
  const flat = await flattenedByMozilla(indexMap);
  const alone = SourceMap.mergeMaps([indexMap], options).toString();
  const byPosition = (listing) => listing.map((p) => JSON.stringify(p)).sort();
  assert.deepEqual(byPosition(actualPositions(alone)), byPosition(actualPositions(SourceMap.mergeMaps([flat]).toString())));

  // Last in the chain: as if the flattened map stood there.
  const merged = SourceMap.mergeMaps(texts, options).toString();
  assert.deepEqual(actualPositions(merged), actualPositions(SourceMap.mergeMaps([texts[0], flat]).toString()));
  const pruned = json(SourceMap.mergeMaps(texts, { ...options, pruneSources: true }));
  const theirs = remapping([texts[0], flat], () => null);
  assert.deepEqual(pruned.sources, theirs.sources);
  assert.deepEqual(pruned.sourcesContent, theirs.sourcesContent);
  assertAgreesWithRemapping(pruned, theirs, [texts[0], flat]);
  assert.equal((await SourceMap.mergeMapsAsync(texts, options)).toString(), merged);

  // First in the chain: a banner line put before the minified file, told by
  // one section one line down.
  const bannered = JSON.stringify({ version: 3, sections: [{ offset: { line: 1, column: 0 }, map: JSON.parse(texts[0]) }] });
  const shifted = JSON.parse(texts[0]);
  shifted.mappings = `;${shifted.mappings}`;
  const withBanner = SourceMap.mergeMaps([bannered, indexMap], options).toString();
  assert.deepEqual(actualPositions(withBanner), actualPositions(SourceMap.mergeMaps([JSON.stringify(shifted), flat]).toString()));
  // With file, the index map's own file is the one written.
  assert.equal(json(SourceMap.mergeMaps([indexMap], { ...options, file: true })).file, 'all.js');
});

test('indexMaps: nested, overlapping and misplaced sections are refused with their place', () => {
  const map = '{"version":3,"sources":["a.js"],"mappings":"AAAA;AAAA,EAAA"}';
  const sectioned = (offsets, inner = map) => `{"version":3,"sections":[${offsets.map(([line, column]) => `{"offset":{"line":${line},"column":${column}},"map":${inner}}`).join(',\n')}]}`;
  const options = { indexMaps: true };
  const cases = [
    [sectioned([[0, 0], [1, 1]]), 'section 1 at line 1 column 1 overlaps the sections before it, which map line 1 column 2', 2, 11],
    [sectioned([[2, 0], [1, 5]]), 'section 1 at line 1 column 5 starts before the section before it, at line 2 column 0', 2, 11],
    [sectioned([[0, 0]], sectioned([[0, 0]])), 'an index map in a section: index maps do not nest', 1, 86],
  ];
  for (const [text, description, line, column] of cases) {
    assert.deepEqual(refusal([TEXT, text], options), {
      message: `${INTERNAL}, source map 1: ${description} at line ${line} column ${column}`,
      code: 'GenericFailure', mapIndex: 1, line, column,
    });
  }
  // An empty index map is a map of nothing; a null `sections` is no index map.
  assert.equal(SourceMap.mergeMaps(['{"version":3,"sections":[]}'], options).toString(), SourceMap.mergeMaps(['{"mappings":""}']).toString());
  assert.match(refusal(['{"version":3,"sections":null}'], options).message, /missing field `mappings` at line 1 column 29$/);
  // Sections that touch without overlapping are fine.
  assert.equal(json(SourceMap.mergeMaps([sectioned([[0, 0], [1, 3]])], options)).mappings, 'AAAA;AAAA,EAAA,CAAA;AAAA,EAAA');
  // A fault in a section's mappings is a mapping fault of its map.
  const broken = refusal([TEXT, sectioned([[0, 0]], '{"mappings":"A!"}')], options);
  assert.equal(broken.message, INTERNAL);
  assert.equal(broken.mapIndex, 1);
});
