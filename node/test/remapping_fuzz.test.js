'use strict';
// Differential runs against @jridgewell/remapping on generated trees: random
// maps (unsorted lines, repeated and sourceless segments, names that are
// empty or repeated, sources that resolve in every way), random loaders that
// follow some sources into further maps in every input form and change the
// context, and both options. A seeded generator keeps every run the same.
const test = require('node:test');
const { compare } = require('./remapping_oracle');

function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  return { next, int, pick, chance: (p) => next() < p };
}

const SOURCES = ['a.js', './a.js', 'lib/b.ts', '../up/c.ts', '/abs/d.js', 'http://host/x/e.js',
  'webpack:///src/f.js', 'file:///C:/g.js', '', null, 'a.js?query', 'dir/../h.js', '//cdn/i.js', '#hash',
  '../../up/j.ts', '..', '.hidden/k.js', 'sp ace/l.js', 'x/./m.js', 'x//n.js', 'dir/', 'back\\slash.js', '../o/../p.js'];
const ROOTS = [undefined, '', 'root', 'src/', 'http://host/base/', '/abs/root', null];
const NAMES = ['x', 'y', 'zed', '', 'x', 'émoji😀', 'quote"s', 'lone\ud800', 'nul\u0000l'];
const CONTENTS = ['content a', 'line\nbreak\t"q"\\', '', null, 'lone \udc00 surrogate', '\u0001\u001f\u2028'];
const FILES = [undefined, 'out.js', '', null];

function randomMappings(r, sourceCount, nameCount, lines) {
  const decoded = [];
  for (let l = 0; l < lines; l++) {
    const line = [];
    const count = r.int(7);
    let column = 0;
    for (let s = 0; s < count; s++) {
      column = r.chance(0.2) ? r.int(30) : column + r.int(6);
      if (sourceCount === 0 || r.chance(0.15)) {
        line.push([column]);
        continue;
      }
      const segment = [column, r.int(sourceCount), r.int(lines + 2), r.int(25)];
      if (nameCount > 0 && r.chance(0.4)) segment.push(r.int(nameCount));
      line.push(segment);
      if (r.chance(0.15)) line.push([...segment]);
    }
    decoded.push(line);
  }
  return decoded;
}

function encode(decoded) {
  const chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const vlq = (v) => {
    let n = v < 0 ? (-v << 1) | 1 : v << 1;
    let out = '';
    do {
      let digit = n & 31;
      n >>>= 5;
      if (n > 0) digit |= 32;
      out += chars[digit];
    } while (n > 0);
    return out;
  };
  let source = 0, line = 0, column = 0, name = 0;
  return decoded
    .map((segments) => {
      let generated = 0;
      return segments
        .map((s) => {
          let out = vlq(s[0] - generated);
          generated = s[0];
          if (s.length === 1) return out;
          out += vlq(s[1] - source) + vlq(s[2] - line) + vlq(s[3] - column);
          source = s[1];
          line = s[2];
          column = s[3];
          if (s.length === 5) {
            out += vlq(s[4] - name);
            name = s[4];
          }
          return out;
        })
        .join(',');
    })
    .join(';');
}

function randomMap(r, maxSources) {
  const sourceCount = r.int(maxSources + 1);
  const sources = Array.from({ length: sourceCount }, () => r.pick(SOURCES));
  const names = Array.from({ length: r.int(5) }, () => r.pick(NAMES));
  const decoded = randomMappings(r, sourceCount, names.length, 1 + r.int(5));
  const map = { version: 3, sources, names, mappings: decoded };
  const file = r.pick(FILES);
  if (file !== undefined) map.file = file;
  const root = r.pick(ROOTS);
  if (root !== undefined) map.sourceRoot = root;
  if (r.chance(0.6)) {
    map.sourcesContent = Array.from({ length: r.int(sourceCount + 2) }, () => r.pick(CONTENTS));
  }
  if (r.chance(0.3)) {
    const list = Array.from({ length: r.int(3) }, () => r.int(sourceCount + 1));
    if (r.chance(0.5)) map.ignoreList = list;
    else map.x_google_ignoreList = list;
  }
  return map;
}

// A map in one of the three input forms (a JSON text only, if `text`).
function asInput(r, map, text = false) {
  const form = text ? 0 : r.int(3);
  if (form === 2) return { ...map };
  const encoded = { ...map, mappings: encode(map.mappings) };
  return form === 0 ? JSON.stringify(encoded) : encoded;
}

// A loader that, the same way on every run, follows some sources into maps of
// their own (up to a depth) and sometimes changes the context.
function makeLoader(seed) {
  return () => {
    const r = generator(seed);
    return (file, ctx) => {
      if (r.chance(0.2)) ctx.source = r.pick(['renamed.js', 'x/../y.js', '', 'http://h/z.js']);
      if (r.chance(0.2)) ctx.content = r.pick(CONTENTS);
      if (r.chance(0.15)) ctx.ignore = r.pick([true, false, 1, 0, undefined]);
      if (ctx.depth < 4 && r.chance(0.45)) return asInput(r, randomMap(r, 3));
      return r.pick([null, undefined, '', false]);
    };
  };
}

// Seeds from `first` to `last`; with `text`, the given maps are all texts, the
// form most merges of small maps take, in one native call unless the loader
// finds a map or changes the context (then the walk takes over where it did).
function run(first, last, text) {
  for (let seed = first; seed <= last; seed++) {
    const r = generator(seed);
    let input;
    if (r.chance(0.4)) {
      // A chain of transformation maps (one source each) above a tree.
      input = Array.from({ length: 1 + r.int(3) }, () => asInput(r, randomMap(r, 1), text));
      input.push(asInput(r, randomMap(r, 3), text));
    } else {
      input = asInput(r, randomMap(r, 4), text);
    }
    const options = r.pick([undefined, true, false, { excludeContent: true }, { decodedMappings: true },
      { excludeContent: true, decodedMappings: true }, {}]);
    compare(input, makeLoader(seed * 7919), options, `seed ${seed}${text ? ', texts' : ''}`);
  }
}

test('generated trees give what remapping gives, in every form and with both options', () => {
  run(1, 600, false);
});

test('given texts, generated trees give what remapping gives, whatever the loader does', () => {
  run(601, 1200, true);
});
