'use strict';
// References as maps and comments write them: relative paths (URL-encoded or
// not), file: URLs, data: URLs, and the path a comment is given.

const path = require('node:path');
const { fileURLToPath } = require('node:url');
const { CliError } = require('./errors.js');
const { shown } = require('./files.js');

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

function decodedOrSelf(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The files a reference may name, most likely first: URL-decoded, then as
// written (a file whose name holds a '%'). Empty for a URL that is not file:.
function localCandidates(reference, baseDir) {
  if (SCHEME.test(reference)) {
    if (!/^file:/i.test(reference)) return [];
    try {
      return [fileURLToPath(reference)];
    } catch {
      return [];
    }
  }
  const decoded = path.resolve(baseDir, decodedOrSelf(reference));
  const literal = path.resolve(baseDir, reference);
  return decoded === literal ? [decoded] : [decoded, literal];
}

function withSourceRoot(source, sourceRoot) {
  if (typeof sourceRoot !== 'string' || sourceRoot === '' || SCHEME.test(source) || source.startsWith('/')) {
    return source;
  }
  return sourceRoot.endsWith('/') ? sourceRoot + source : `${sourceRoot}/${source}`;
}

// A source as a file path, when it names one: a file: URL or an absolute
// path. Null for a relative path or a URL of another scheme.
function absoluteFile(reference) {
  if (reference.startsWith('/')) return reference;
  if (!/^file:/i.test(reference)) return null;
  try {
    return fileURLToPath(reference);
  } catch {
    return null;
  }
}

const BASE64 = /^[A-Za-z0-9+/_-]*={0,2}$/;

// A data: URL is decoded here, in memory; nothing is fetched. file: the
// file whose comment holds it, for messages.
function decodeDataUrl(url, file) {
  const comma = url.indexOf(',');
  const invalid = (what) => new CliError(`${shown(file)}: its inline map is not ${what}`, 1);
  if (comma < 0) throw invalid('a valid data: URL (it has no comma)');
  const data = url.slice(comma + 1);
  if (/;base64$/i.test(url.slice(0, comma))) {
    const base64 = decodedOrSelf(data);
    if (!BASE64.test(base64) || base64.replace(/=+$/, '').length % 4 === 1) throw invalid('valid base64');
    return Buffer.from(base64, 'base64').toString('utf8');
  }
  try {
    return decodeURIComponent(data);
  } catch {
    throw invalid('valid percent-encoded text');
  }
}

// A URL path that stays one word in a comment of either form.
function encodePath(relative) {
  return relative
    .split(path.sep)
    .map((part) => encodeURIComponent(part).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`))
    .join('/');
}

module.exports = { SCHEME, decodedOrSelf, localCandidates, withSourceRoot, absoluteFile, decodeDataUrl, encodePath };
