// The CommonJS entry's class, so that both entries share one native module and
// one SourceMap: an instance made through either passes instanceof in the
// other. Loaded by require() rather than re-exported with `export ... from`:
// Node 20 lets a load error thrown by a re-exported CommonJS module escape the
// importer's catch, and index.js's error is the one that says what to run.
import { createRequire } from 'node:module';

const { SourceMap } = createRequire(import.meta.url)('./index.js');

export { SourceMap, SourceMap as default };
