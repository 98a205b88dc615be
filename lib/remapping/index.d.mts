// Types of the ES module entry: the same names as the CommonJS one.
import remapping = require('./index.js');

export type {
  SourceMapSegment,
  EncodedSourceMap,
  RawSourceMap,
  DecodedSourceMap,
  SourceMapInput,
  SourceMapLoader,
  LoaderContext,
  Options,
  SourceMap,
} from './index.js';

export default remapping;
