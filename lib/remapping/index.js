'use strict';
// morlin-sourcemap/remapping: a drop-in for @jridgewell/remapping 2.3.5. The
// tree is walked here, calling the loader exactly where and as remapping
// calls it; the maps are read, composed and written natively, in one call
// once the walk is done.
const { resolveSources } = require('./resolve.js');

// The native entries, from the class the module loaded (see remap_binding.h).
let native = null;

// What the native reader tells of a text it refuses (see remap_binding.cpp).
const SYNTAX = 1;
const INVALID = 2;
const SECTIONED = 3;
const BROKEN = 4;

// A map of the tree: where it came from (for messages), its resolved
// sources, and what the native side needs of it.
class Node {
  constructor(label, resolved, native, ignoreList, record, contents) {
    this.label = label;
    this.resolved = resolved;
    this.native = native; // a record index, or [mappings, names]
    this.ignoreList = ignoreList;
    this.record = record; // the record index of a text, else -1
    this.contents = contents; // an object's sourcesContent, when the map is one
    this.children = null;
    this.file = undefined;
  }
}

function fail(label, what) {
  const error = new Error(`remapping: ${label} ${what}`);
  return error;
}

const isArray = Array.isArray;

// remapping's own refusals, word for word.
function invalidSourceMap(parsed) {
  return new Error(`invalid source map: ${JSON.stringify(parsed)}`);
}
function sectioned() {
  return new Error('TraceMap passed sectioned source map, please use FlattenMap export instead');
}

// Mappings given as arrays, flattened for the native side: the number of
// lines, then per line its number of segments, then per segment its number
// of values and the values. Positions must be whole numbers from 0 to 2^31 - 1.
function flattenSegments(mappings, label) {
  let size = 1 + mappings.length;
  for (let i = 0; i < mappings.length; i++) {
    const line = mappings[i];
    if (!isArray(line)) throw fail(label, `has \`mappings[${i}]\` that is not an array`);
    for (let j = 0; j < line.length; j++) {
      const segment = line[j];
      if (!isArray(segment)) throw fail(label, `has \`mappings[${i}][${j}]\` that is not an array`);
      size += 1 + segment.length;
    }
  }
  const flat = new Int32Array(size);
  let at = 0;
  flat[at++] = mappings.length;
  for (let i = 0; i < mappings.length; i++) {
    const line = mappings[i];
    flat[at++] = line.length;
    for (let j = 0; j < line.length; j++) {
      const segment = line[j];
      const n = segment.length;
      if (n !== 1 && n !== 4 && n !== 5) {
        throw fail(label, `has \`mappings[${i}][${j}]\` of ${n} values (a segment has 1, 4 or 5)`);
      }
      flat[at++] = n;
      for (let k = 0; k < n; k++) {
        const v = segment[k];
        if (typeof v !== 'number' || !(v >= 0 && v <= 0x7fffffff) || Math.floor(v) !== v) {
          throw fail(label, `has \`mappings[${i}][${j}][${k}]\` that is not a position (a whole number from 0 to 2^31 - 1)`);
        }
        flat[at++] = v;
      }
    }
  }
  return flat;
}

function checkTexts(list, key, label, nullItems) {
  if (!list) return;
  if (!isArray(list)) throw fail(label, `has \`${key}\` that is not an array`);
  for (let i = 0; i < list.length; i++) {
    const item = list[i];
    if (typeof item === 'string' || (nullItems && item == null)) continue;
    throw fail(label, `has \`${key}[${i}]\` that is not a string${nullItems ? ' or null' : ''}`);
  }
}

// What native.parse() gives beside a header joined into one string (see
// joinedHeaderOf in remap_binding.cpp): the record's index, its number of
// sources, whether it has a file, and its ignored indices (a count, -1 for
// none, then the indices).
const NUMBERS = new Int32Array(64);

// A text's map from a joined header.
function joinedMap(header, mapUrl, label) {
  const [record, count, hasFile, ignores] = NUMBERS;
  const parts = header.split('\0');
  const ignored = ignores < 0 ? null : Array.from(NUMBERS.subarray(4, 4 + ignores));
  const node = new Node(label, resolveSources(parts.slice(2), parts[0], mapUrl), record, ignored, record, null);
  node.file = hasFile ? parts[1] : undefined;
  node.sourceCount = count;
  return node;
}

// One input read as remapping's TraceMap reads it, for the map at `mapUrl`
// (a text's header may be given, read beforehand).
function readMap(input, mapUrl, label, given) {
  if (typeof input === 'string') {
    const header = given ?? native.parse(input, NUMBERS);
    if (typeof header === 'string') return joinedMap(header, mapUrl, label);
    if (header[0] >= 0 && header.length === 5) {
      const [record, sources, sourceRoot, file, ignored] = header;
      const node = new Node(label, resolveSources(sources, sourceRoot, mapUrl), record, ignored, record, null);
      node.file = file;
      node.sourceCount = sources.length;
      return node;
    }
    const [kind, what, line, column] = header;
    if (kind === INVALID) throw invalidSourceMap(JSON.parse(input));
    if (kind === SECTIONED) throw sectioned();
    if (kind === SYNTAX) throw fail(label, `is not valid JSON: ${what} at line ${line}, column ${column}`);
    throw fail(label, what);
  }
  if (input === null || typeof input !== 'object' || isArray(input)) {
    throw fail(label, 'is not a source map (a JSON text or an object)');
  }
  // A TraceMap of @jridgewell/trace-mapping is taken as it is, with the
  // sources it resolved itself.
  const traced = !!input._decodedMemo;
  const { file, names, sourceRoot, sources, sourcesContent } = input;
  const ignoreList = input.ignoreList || input.x_google_ignoreList || undefined;
  checkTexts(names, 'names', label, false);
  if (sourceRoot && typeof sourceRoot !== 'string') throw fail(label, 'has `sourceRoot` that is not a string');
  if (!isArray(sources)) throw fail(label, 'has `sources` that is not an array');
  checkTexts(sources, 'sources', label, true);
  checkTexts(sourcesContent, 'sourcesContent', label, true);
  if (ignoreList && !isArray(ignoreList)) throw fail(label, 'has `ignoreList` that is not an array');
  if (file && typeof file !== 'string') throw fail(label, 'has `file` that is not a string');
  let resolved;
  if (traced) {
    resolved = input.resolvedSources;
    checkTexts(resolved, 'resolvedSources', label, false);
  } else {
    resolved = resolveSources(sources, sourceRoot, mapUrl);
  }
  const mappings = traced ? (input._decoded ?? input._encoded) : input.mappings;
  let nativeMappings;
  if (typeof mappings === 'string') nativeMappings = mappings;
  else if (isArray(mappings)) nativeMappings = flattenSegments(mappings, label);
  else if (input.sections) throw sectioned();
  else throw invalidSourceMap(input);
  const nameList = names || [];
  const node = new Node(label, resolved, [nativeMappings, nameList, nameList.join('\0')], ignoreList, -1, sourcesContent || null);
  node.file = file || undefined;
  node.sourceCount = sources.length;
  return node;
}

// Texts of this many characters in all are read side by side.
const PARALLEL_CHARS = 1 << 20;

// Whether the given maps hold several texts that are large in all.
function largeTexts(inputs) {
  let texts = 0;
  let chars = 0;
  for (let i = 0; i < inputs.length; i++) {
    if (typeof inputs[i] !== 'string') continue;
    texts++;
    chars += inputs[i].length;
  }
  return texts > 1 && chars >= PARALLEL_CHARS;
}

// The walk: remapping's buildSourceMapTree, node for node. `given`, when set,
// is what the loader already gave for the last map's first sources (see
// remapping() below): sources before `given.index` were left originals with the
// context as it was, and source `given.index` gave what `given` holds.
function buildTree(input, loader, given) {
  const inputs = isArray(input) ? input : [input];
  if (inputs.length === 0) throw new Error('remapping: no source map given (an empty array)');
  const nodes = [];
  const originals = { sources: [], contents: [], fallbacks: [], ignores: [] };
  const headers = largeTexts(inputs) ? native.parseMany(inputs) : [];
  const maps = inputs.map((m, i) => readMap(m, '', `map ${i}`, headers[i]));
  const root = maps.pop();
  for (let i = 0; i < maps.length; i++) {
    if (maps[i].sourceCount > 1) {
      throw new Error(
        `Transformation map ${i} must have exactly one source file.\n` +
          'Did you specify these with the most recent transformation maps first?',
      );
    }
  }

  const build = (node, importer, importerDepth, given) => {
    nodes.push(node);
    const depth = importerDepth + 1;
    const { resolved } = node;
    const children = new Array(resolved.length);
    for (let i = 0; i < resolved.length; i++) {
      let sourceMap, source, content, ignore;
      if (given !== null && i <= given.index) {
        if (i < given.index) source = resolved[i] || '';
        else ({ sourceMap, source, content, ignore } = given);
      } else {
        const ctx = { importer, depth, source: resolved[i] || '', content: undefined, ignore: undefined };
        if (typeof loader !== 'function') throw new TypeError('remapping: the loader is not a function');
        sourceMap = loader(ctx.source, ctx);
        ({ source, content, ignore } = ctx);
      }
      if (typeof source !== 'string') {
        throw fail(`the loader's context for "${resolved[i]}"`, 'was given a `source` that is not a string');
      }
      if (sourceMap) {
        const child = readMap(sourceMap, source, `the map the loader gave for "${source}"`);
        children[i] = nodes.length;
        build(child, source, depth, null);
        continue;
      }
      const k = originals.sources.length;
      originals.sources.push(source);
      let fallback = false;
      let text = content;
      if (content === undefined) {
        if (node.record >= 0) fallback = true;
        else text = node.contents ? node.contents[i] : null;
      }
      if (text !== undefined && text !== null && typeof text !== 'string') {
        throw fail(`the loader's context for "${source}"`, 'was given a `content` that is not a string or null');
      }
      originals.contents.push(fallback ? undefined : text ?? null);
      originals.fallbacks.push(node.record, i);
      const ignored = ignore !== undefined ? ignore : node.ignoreList ? node.ignoreList.includes(i) : false;
      originals.ignores.push(ignored ? 1 : 0);
      children[i] = ~k;
    }
    node.children = children;
  };

  build(root, '', 0, given);
  return { chain: maps, nodes, originals };
}

// The tree as the native side takes it. The transformation maps come first,
// in input order, each with the next as its one child (the last one's child
// is the walked root); then the walked maps, the root first.
function toNative(walk) {
  const { chain, nodes, originals } = walk;
  const offset = chain.length;
  let size = 2 * chain.length;
  for (const node of nodes) size += 1 + node.children.length;
  const children = new Int32Array(size);
  let at = 0;
  for (let i = 0; i < chain.length; i++) {
    children[at++] = 1;
    children[at++] = i + 1;
  }
  for (const node of nodes) {
    children[at++] = node.children.length;
    for (const c of node.children) children[at++] = c >= 0 ? c + offset : c;
  }
  const all = chain.concat(nodes);
  return {
    top: all[0],
    labels: all.map((n) => n.label),
    args: [
      all.map((n) => n.native),
      children,
      originals.sources,
      originals.contents,
      Int32Array.from(originals.fallbacks),
      Uint8Array.from(originals.ignores),
    ],
  };
}

const KEYS = ['version', 'file', 'mappings', 'names', 'ignoreList', 'sourceRoot', 'sources', 'sourcesContent'];
// The fields the native result gives, by the number field() takes.
const FIELD = { mappings: 0, names: 1, sources: 2, sourcesContent: 3, ignoreList: 4 };
// A field not yet read or set.
const HOLE = Symbol('unread');
// How the written result lists its contents.
const CONTENT_KEY = ',"sourcesContent":[';

// Mappings as arrays from their flattened form.
function unflatten(flat) {
  let at = 0;
  const lines = new Array(flat[at++]);
  for (let i = 0; i < lines.length; i++) {
    const line = new Array(flat[at++]);
    for (let j = 0; j < line.length; j++) {
      const n = flat[at++];
      line[j] =
        n === 1
          ? [flat[at]]
          : n === 4
            ? [flat[at], flat[at + 1], flat[at + 2], flat[at + 3]]
            : [flat[at], flat[at + 1], flat[at + 2], flat[at + 3], flat[at + 4]];
      at += n;
    }
    lines[i] = line;
  }
  return lines;
}

/**
 * The merged map, with remapping's fields as its own enumerable properties in
 * remapping's order. The large ones are made on first use; until any field is
 * used or set, toString() writes the text natively.
 */
class SourceMap {
  #composed; // an external holding the result, or (for a small one) its text
  #parsed = null;
  #decoded;
  #excludeContent;
  #contents = null; // the given contents the result's are, and which (see quick())
  #contentFrom = null;
  #touched = false;
  #held = null; // the fields read or set, by FIELD number (HOLE: not yet)
  #file;

  constructor(composed, file, options, contents = null, contentFrom = null) {
    this.#composed = composed;
    this.#contents = contents;
    this.#contentFrom = contentFrom;
    this.#file = file;
    this.#decoded = !!options.decodedMappings;
    this.#excludeContent = !!options.excludeContent;
    this.version = 3;
    this.file = file;
    // The other fields in remapping's order: sourceRoot a plain undefined, the
    // rest lazy. One property at a time: V8 takes this much faster than
    // Object.defineProperties with all of them.
    const lazy = SourceMap.#lazy;
    Object.defineProperty(this, 'mappings', lazy.mappings);
    Object.defineProperty(this, 'names', lazy.names);
    Object.defineProperty(this, 'ignoreList', lazy.ignoreList);
    this.sourceRoot = undefined;
    Object.defineProperty(this, 'sources', lazy.sources);
    if (!this.#excludeContent) Object.defineProperty(this, 'sourcesContent', lazy.sourcesContent);
  }

  static #lazy = Object.fromEntries(
    Object.keys(FIELD).map((key) => {
      const which = FIELD[key];
      return [
        key,
        {
          enumerable: true,
          configurable: true,
          get() {
            const held = this.#held;
            if (held !== null && held[which] !== HOLE) return held[which];
            return SourceMap.#settle(this, which, SourceMap.#value(this, key));
          },
          set(value) {
            SourceMap.#settle(this, which, value);
          },
        },
      ];
    }),
  );

  // A field of a result held as its text. The contents, by far the largest
  // part to parse, come last and are parsed apart, only when read (no
  // unescaped quote follows a comma inside a string, so the key is found
  // where it is a key).
  static #value(map, key) {
    const text = map.#composed;
    if (typeof text === 'string') {
      if (map.#contentFrom !== null) {
        if (key === 'sourcesContent') return SourceMap.#givenContents(map);
        map.#parsed ??= JSON.parse(text);
        return map.#parsed[key];
      }
      const at = map.#excludeContent ? -1 : text.indexOf(CONTENT_KEY);
      if (key === 'sourcesContent') return JSON.parse(text.slice(at + CONTENT_KEY.length - 1, -1));
      map.#parsed ??= JSON.parse(at < 0 ? text : `${text.slice(0, at)}}`);
      return map.#parsed[key];
    }
    if (key === 'mappings' && map.#decoded) return unflatten(native.field(map.#composed, 5));
    return native.field(map.#composed, FIELD[key]);
  }

  // The result's contents, from the given ones they are.
  static #givenContents(map) {
    const from = map.#contentFrom;
    const given = map.#contents;
    const contents = new Array(from.length);
    for (let i = 0; i < from.length; i++) contents[i] = from[i] < 0 ? null : given[from[i]];
    return contents;
  }

  // The field holds `value` from now on. It stays an accessor: making it a
  // data property costs V8 more than the whole read of a small result.
  static #settle(map, which, value) {
    map.#touched = true;
    (map.#held ??= [HOLE, HOLE, HOLE, HOLE, HOLE])[which] = value;
    return value;
  }

  #untouched() {
    if (this.#touched || this.version !== 3 || this.file !== this.#file || this.sourceRoot !== undefined) {
      return false;
    }
    const keys = Object.keys(this);
    const expected = this.#excludeContent ? 7 : 8;
    if (keys.length !== expected) return false;
    for (let i = 0; i < expected; i++) if (keys[i] !== KEYS[i]) return false;
    return true;
  }

  toString() {
    if (!this.#untouched()) return JSON.stringify(this);
    if (typeof this.#composed === 'string') {
      // Contents given as strings are written here, as JSON.stringify writes them.
      if (this.#contentFrom === null || this.#excludeContent) return this.#composed;
      return `${this.#composed.slice(0, -1)},"sourcesContent":${JSON.stringify(SourceMap.#givenContents(this))}}`;
    }
    return native.json(this.#composed, this.file, this.#excludeContent, this.#decoded);
  }
}

// Texts up to this many characters in all are first merged in one native
// call (see quick() in remap_binding.cpp): most merges are of small maps whose
// loader finds no further map.
const QUICK_CHARS = 128 * 1024;

// What quick() takes for the given maps, or null for the walk: texts as they
// are; an object read as the walk reads it (one it would refuse is left to
// the walk, which then refuses it in its turn).
function quickArgs(input) {
  const given = isArray(input) ? input : [input];
  const count = given.length;
  const maps = new Array(count);
  let chars = 0;
  let last = null;
  let file;
  for (let i = 0; i < count; i++) {
    const map = given[i];
    if (typeof map === 'string') {
      maps[i] = map;
      chars += map.length;
    } else {
      let node;
      try {
        node = readMap(map, '', '');
      } catch {
        return null;
      }
      if (node.record >= 0 || (i + 1 < count && node.sourceCount > 1)) return null;
      const [mappings, , joined] = (maps[i] = node.native);
      chars += (typeof mappings === 'string' ? mappings.length : 4 * mappings.length) + joined.length;
      if (i === 0) file = node.file;
      if (i + 1 === count) last = node;
    }
    if (chars >= QUICK_CHARS) return null;
  }
  if (last === null) return [maps, undefined, undefined, undefined, file];
  const { resolved, contents, ignoreList } = last;
  const texts = new Array(resolved.length);
  const ignores = new Uint8Array(resolved.length);
  for (let i = 0; i < resolved.length; i++) {
    const text = contents ? contents[i] : null;
    texts[i] = text ?? null;
    if (ignoreList && ignoreList.includes(i)) ignores[i] = 1;
  }
  return [maps, resolved, texts, ignores, file];
}

function remapping(input, loader, options) {
  const opts = typeof options === 'object' ? options : { excludeContent: !!options, decodedMappings: false };
  if (opts === null) throw new TypeError('remapping: options is null (give an object, a boolean or nothing)');
  const flags = (opts.excludeContent ? 1 : 0) | (opts.decodedMappings ? 2 : 0);
  const args = typeof loader === 'function' ? quickArgs(input) : null;
  const quick = args === null ? undefined : native.quick(args[0], flags, args[1], args[2], args[3], args[4], TABLES);
  if (quick === undefined) return general(input, loader, opts, flags, null);
  // Read out of TABLES before the loader runs: it may merge maps of its own.
  const plainFields = quick[0] === undefined ? plainResultFields(args, quick, opts) : null;
  // The result is right if the loader leaves each source of the last map an
  // original with the context untouched. It is called as in the walk, and at
  // the first source where it does anything else the walk takes over from there.
  const plain = quick[0] === undefined;
  const resolved = plain ? args[1] : quick[1];
  for (let i = 0; i < resolved.length; i++) {
    const ctx = { importer: '', depth: 1, source: resolved[i], content: undefined, ignore: undefined };
    const sourceMap = loader(ctx.source, ctx);
    const { source, content, ignore } = ctx;
    if (sourceMap || source !== resolved[i] || content !== undefined || ignore !== undefined) {
      return general(input, loader, opts, flags, { index: i, sourceMap, source, content, ignore });
    }
  }
  if (plain) return new PlainSourceMap(...plainFields);
  const [text, , file, contentFrom] = quick;
  return contentFrom === undefined
    ? new SourceMap(text, file, opts)
    : new SourceMap(text, file, opts, args[2], contentFrom);
}

// The result of maps that were all objects, made of their own strings as
// quick() tells which: fields with their values from the start, as
// remapping's result has them, and its toString().
const PlainSourceMap = class SourceMap {
  constructor(file, mappings, names, ignoreList, sources, sourcesContent) {
    this.version = 3;
    this.file = file;
    this.mappings = mappings;
    this.names = names;
    this.ignoreList = ignoreList;
    this.sourceRoot = undefined;
    this.sources = sources;
    if (sourcesContent !== undefined) this.sourcesContent = sourcesContent;
  }

  toString() {
    return JSON.stringify(this);
  }
};

// Where quick() writes the tables of a result made of given strings (see
// givenFields in remap_binding.cpp); a larger one it made in its place is kept.
let TABLES = new Int32Array(1024);

// The fields of a PlainSourceMap from what quick() gave.
function plainResultFields(args, fields, opts) {
  const [maps, resolved, contents, , file] = args;
  const [, mappings, tables] = fields;
  TABLES = tables;
  const names = new Array(tables[0]);
  const sources = new Array(tables[1]);
  const contentCount = tables[2];
  const ignoreList = new Array(tables[3]);
  let at = 4;
  for (let i = 0; i < names.length; i++, at += 2) names[i] = maps[tables[at]][1][tables[at + 1]];
  for (let i = 0; i < sources.length; i++) sources[i] = resolved[tables[at++]];
  let sourcesContent;
  if (!opts.excludeContent) {
    sourcesContent = new Array(contentCount);
    for (let i = 0; i < contentCount; i++) {
      const from = tables[at + i];
      sourcesContent[i] = from < 0 ? null : contents[from];
    }
  }
  at += contentCount;
  for (let i = 0; i < ignoreList.length; i++) ignoreList[i] = tables[at++];
  const decoded = opts.decodedMappings ? unflatten(mappings) : mappings;
  return [file, decoded, names, ignoreList, sources, sourcesContent];
}

function general(input, loader, opts, flags, given) {
  native.begin();
  let composed;
  let top;
  try {
    const tree = toNative(buildTree(input, loader, given));
    top = tree.top;
    composed = native.compose(...tree.args, top.file || undefined, flags);
    if (isArray(composed)) {
      const [map, what, line, offset] = composed;
      throw fail(tree.labels[map], `has bad mappings: ${what} at generated line ${line}, offset ${offset}`);
    }
  } finally {
    native.end();
  }
  return new SourceMap(composed, top.file || undefined, opts);
}

// The entry over the native module that `NativeSourceMap` comes from; the
// package's own is the default, a test may give another build.
function withModule(NativeSourceMap) {
  native = NativeSourceMap[Symbol.for('morlin-sourcemap.remapping')];
  return remapping;
}

remapping.default = remapping;
Object.defineProperty(remapping, 'withModule', { value: withModule });
module.exports = withModule(require('../../index.js').SourceMap);
