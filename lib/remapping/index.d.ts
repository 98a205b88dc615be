// Types of morlin-sourcemap/remapping, under the names @jridgewell/remapping
// 2.3.5 publishes.

/**
 * Traces every mapping of the first map through the maps after it (last
 * build step first) and the maps `loader` gives for their sources, back to
 * the original files: exactly as @jridgewell/remapping 2.3.5 does.
 */
declare function remapping(
  input: remapping.SourceMapInput | remapping.SourceMapInput[],
  loader: remapping.SourceMapLoader,
  options?: boolean | remapping.Options,
): remapping.SourceMap;

declare namespace remapping {
  /** A segment: [column], [column, source, line, column] or the same with a name index. */
  type SourceMapSegment =
    | [number]
    | [number, number, number, number]
    | [number, number, number, number, number];

  interface SourceMapV3 {
    file?: string | null;
    names: string[];
    sourceRoot?: string;
    sources: (string | null)[];
    sourcesContent?: (string | null)[];
    version: 3;
    ignoreList?: number[];
  }

  interface EncodedSourceMap extends SourceMapV3 {
    mappings: string;
  }
  type RawSourceMap = EncodedSourceMap;

  interface DecodedSourceMap extends SourceMapV3 {
    mappings: SourceMapSegment[][];
  }

  type XInput = { x_google_ignoreList?: SourceMapV3['ignoreList'] };

  /** A map as a JSON text, or as an object with encoded or decoded mappings. */
  type SourceMapInput =
    | string
    | (EncodedSourceMap & XInput)
    | (DecodedSourceMap & XInput);

  type LoaderContext = {
    readonly importer: string;
    readonly depth: number;
    source: string;
    content: string | null | undefined;
    ignore: boolean | undefined;
  };

  type SourceMapLoader = (
    file: string,
    ctx: LoaderContext,
  ) => SourceMapInput | null | undefined | void;

  type Options = {
    excludeContent?: boolean;
    decodedMappings?: boolean;
  };

  /** The merged map: remapping's fields, and toString() giving its JSON text. */
  class SourceMap {
    file?: string | null;
    mappings: EncodedSourceMap['mappings'] | DecodedSourceMap['mappings'];
    sourceRoot?: string;
    names: string[];
    sources: (string | null)[];
    sourcesContent?: (string | null)[];
    version: 3;
    ignoreList: number[] | undefined;
    toString(): string;
  }

  export {
    SourceMapSegment,
    EncodedSourceMap,
    RawSourceMap,
    DecodedSourceMap,
    SourceMapInput,
    SourceMapLoader,
    LoaderContext,
    Options,
    SourceMap,
    remapping as default,
  };
}

export = remapping;
