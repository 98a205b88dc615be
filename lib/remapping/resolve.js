'use strict';
// How remapping names a source: the source, behind the map's sourceRoot (as a
// directory), resolved against the folder of the file the map belongs to, by
// the rules of @jridgewell/resolve-uri 3.1: URLs keep their scheme and host,
// paths are normalised ("." and ".." and empty segments), a relative result
// stays relative, with "./" kept in front when the base or the input had one.

const SCHEME = /^[\w+.-]+:\/\//;
const URL_PARTS = /^([\w+.-]+:)\/\/([^@/#?]*@)?(\[[^\]]+\]|[^:/#?]*)(:\d+)?(\/[^#?]*)?(\?[^#]*)?(#.*)?/;
const FILE_PARTS = /^file:(?:\/\/((?![a-z]:)[^/#?]*)?)?(\/?[^#?]*)(\?[^#]*)?(#.*)?/i;

// Kinds of reference, from the least to the most complete.
const EMPTY = 1;
const HASH = 2;
const QUERY = 3;
const RELATIVE = 4;
const ABSOLUTE_PATH = 5;
const SCHEME_RELATIVE = 6;
const ABSOLUTE = 7;

function url(scheme, user, host, port, path, query, hash, kind) {
  return { scheme, user, host, port, path, query, hash, kind };
}

function absoluteUrl(input) {
  const m = URL_PARTS.exec(input);
  return url(m[1], m[2] || '', m[3], m[4] || '', m[5] || '/', m[6] || '', m[7] || '', ABSOLUTE);
}

function fileUrl(input) {
  const m = FILE_PARTS.exec(input);
  const path = m[2];
  return url('file:', '', m[1] || '', '', path.startsWith('/') ? path : `/${path}`, m[3] || '', m[4] || '', ABSOLUTE);
}

function parse(input) {
  if (input.startsWith('//')) {
    const u = absoluteUrl(`http:${input}`);
    u.scheme = '';
    u.kind = SCHEME_RELATIVE;
    return u;
  }
  if (input.startsWith('/')) {
    const u = absoluteUrl(`http://foo.com${input}`);
    u.scheme = '';
    u.host = '';
    u.kind = ABSOLUTE_PATH;
    return u;
  }
  if (input.startsWith('file:')) return fileUrl(input);
  if (SCHEME.test(input)) return absoluteUrl(input);
  const u = absoluteUrl(`http://foo.com/${input}`);
  u.scheme = '';
  u.host = '';
  u.kind = !input ? EMPTY : input.startsWith('?') ? QUERY : input.startsWith('#') ? HASH : RELATIVE;
  return u;
}

// The folder part of a path; a path ending in ".." is all folder.
function folderOf(path) {
  if (path.endsWith('/..')) return path;
  return path.slice(0, path.lastIndexOf('/') + 1);
}

// Drops "." and empty segments and folds ".." into the segment before it;
// excess ".." stay only in a relative path. A trailing "/" stays where the
// path ended in a folder.
function normalize(u, kind) {
  const relative = kind <= RELATIVE;
  const pieces = u.path.split('/');
  let pointer = 1;
  let real = 0;
  let trailingSlash = false;
  for (let i = 1; i < pieces.length; i++) {
    const piece = pieces[i];
    if (!piece) {
      trailingSlash = true;
      continue;
    }
    trailingSlash = false;
    if (piece === '.') continue;
    if (piece === '..') {
      if (real) {
        trailingSlash = true;
        real--;
        pointer--;
      } else if (relative) {
        pieces[pointer++] = piece;
      }
      continue;
    }
    pieces[pointer++] = piece;
    real++;
  }
  let path = '';
  for (let i = 1; i < pointer; i++) path += `/${pieces[i]}`;
  if (!path || (trailingSlash && !path.endsWith('/..'))) path += '/';
  u.path = path;
}

function startsRelative(text) {
  return /^[.?#]/.test(text);
}

function resolveUri(input, base) {
  if (!input && !base) return '';
  const u = parse(input);
  let kind = u.kind;
  if (base && kind !== ABSOLUTE) {
    const b = parse(base);
    // Each kind takes from the base what it lacks, and all that the kinds
    // above it lack too.
    if (kind === EMPTY) u.hash = b.hash;
    if (kind <= HASH) u.query = b.query;
    if (kind <= RELATIVE) {
      normalize(b, b.kind);
      u.path = u.path === '/' ? b.path : folderOf(b.path) + u.path;
    }
    if (kind <= ABSOLUTE_PATH) {
      u.user = b.user;
      u.host = b.host;
      u.port = b.port;
    }
    if (kind <= SCHEME_RELATIVE) u.scheme = b.scheme;
    if (b.kind > kind) kind = b.kind;
  }
  normalize(u, kind);
  const queryHash = u.query + u.hash;
  switch (kind) {
    case HASH:
    case QUERY:
      return queryHash;
    case RELATIVE: {
      const path = u.path.slice(1);
      if (!path) return queryHash || '.';
      if (startsRelative(base || input) && !startsRelative(path)) return `./${path}${queryHash}`;
      return path + queryHash;
    }
    case ABSOLUTE_PATH:
      return u.path + queryHash;
    default:
      return `${u.scheme}//${u.user}${u.host}${u.port}${u.path}${queryHash}`;
  }
}

// The folder of the file a map belongs to, with its "/".
function mapFolder(mapUrl) {
  if (!mapUrl) return '';
  return mapUrl.slice(0, mapUrl.lastIndexOf('/') + 1);
}

// A relative path that resolves to itself against no base: segments that are
// neither empty nor "." nor "..", no scheme, query or hash, no leading ".".
const PLAIN = /^(?![.])(?:(?!\.\.?(?:\/|$))[^/?#:]+\/)*(?!\.\.?$)[^/?#:]+$/;

// The resolved sources of a map at `mapUrl` with `sourceRoot`.
function resolveSources(sources, sourceRoot, mapUrl) {
  const from = mapFolder(mapUrl);
  // Such a path against the folder of such a path is the two joined: most
  // sources of most maps, whether read with a base or without.
  const plainBase = !from || PLAIN.test(mapUrl);
  const prefix = sourceRoot ? `${sourceRoot}/` : '';
  const resolved = new Array(sources.length);
  for (let i = 0; i < sources.length; i++) {
    const input = prefix + (sources[i] || '');
    resolved[i] = plainBase && PLAIN.test(input) ? from + input : resolveUri(input, from);
  }
  return resolved;
}

module.exports = { resolveUri, resolveSources };
