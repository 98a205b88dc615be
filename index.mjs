// The ESM entry loads the CommonJS one, so both share one native module and
// one SourceMap class: an instance made through either passes instanceof in
// the other.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { SourceMap } = require('./index.js');

export { SourceMap };
