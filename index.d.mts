// Types of the ESM entry (index.mjs), which re-exports the CommonJS entry's
// class; re-exporting its types keeps it one class for TypeScript too.
export {
  SourceMap,
  SourceMap as default,
  type ExternalSourceMap,
  type MergeOptions,
  type SourceMapError,
  type SourceMapText,
} from './index.js';
