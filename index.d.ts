// Types of the CommonJS entry (index.js). The ESM entry re-exports these, so
// both module systems see one class, as they do at run time.

declare const externalSourceMapBrand: unique symbol;

/**
 * An opaque handle to the map of a `SourceMap` instance, made by
 * `toExternalSourcemap()` for other native code. JavaScript can only pass it
 * on, for example to `SourceMap.newFromExternalSourcemap()`.
 */
export interface ExternalSourceMap {
  readonly [externalSourceMapBrand]: 'ExternalSourceMap';
}

/**
 * A map text: a string, or its UTF-8 bytes as a `Buffer` or `Uint8Array`
 * (for example from `fs.readFileSync(path)`).
 */
export type SourceMapText = string | Uint8Array;

/**
 * What a merge keeps beyond its own rules, each off by default; with none on,
 * the result is exactly that of a call without options. Other keys, and
 * values other than booleans and `undefined`, are refused with code
 * "InvalidArg".
 */
export interface MergeOptions {
  /** Write `"sourcesContent":[]`; no content is read or kept. */
  excludeContent?: boolean;
  /**
   * List only the sources and names that some mapping of the result uses, in
   * order of first use (as `@jridgewell/remapping` does): the intermediate
   * files of the chain disappear.
   */
  pruneSources?: boolean;
  /**
   * Resolve each map's `sources` against its own `sourceRoot` before they are
   * compared and written (`"lib/"` and `"a.ts"` give `"lib/a.ts"`); the result
   * has no `sourceRoot`.
   */
  sourceRoot?: boolean;
  /**
   * Read every map's `ignoreList` (or `x_google_ignoreList` where it is
   * absent) and write `"ignoreList"` with the result's sources that an input
   * ignores; left out when there are none.
   */
  ignoreList?: boolean;
  /** Write the first map's `file` instead of `null`. */
  file?: boolean;
  /**
   * Accept index maps (`sections`, each with an `offset` and a `map`) anywhere
   * in the chain, flattened in order; nested index maps, sections with a
   * `url`, and sections out of order or overlapping are refused.
   */
  indexMaps?: boolean;
}

/**
 * The `Error` that `mergeMaps` throws and `mergeMapsAsync` rejects with. Its
 * message and `code` are those of the README's error table; the other
 * properties are present where the failure tells them.
 */
export interface SourceMapError extends Error {
  code: string;
  /** The index of the refused text in the array, as the message counts it. */
  mapIndex?: number;
  /** For a text refused as JSON: the line of the fault (from 1), as in the message. */
  line?: number;
  /** For a text refused as JSON: the byte column of the fault (from 1), as in the message. */
  column?: number;
  /** For a fault in a map's `mappings`: its name. */
  kind?:
    | 'BadBase64Digit'
    | 'TruncatedValue'
    | 'ValueOverflow'
    | 'NegativeValue'
    | 'ValueTooLarge'
    | 'SourceIndexInvalid'
    | 'NameIndexInvalid';
  /** For a fault in a map's `mappings`: the byte offset of the value at fault in that text. */
  mappingsOffset?: number;
  /** For a fault in a map's `mappings`: the 0-based generated line it is on. */
  generatedLine?: number;
}

/**
 * A source map held natively. Instances come only from the static methods;
 * `new SourceMap()` throws.
 */
export declare class SourceMap {
  // Protected rather than private so that subclasses can be declared; their
  // instances, too, come only from the static methods.
  protected constructor();

  /**
   * Merges the maps of a build chain into one map from the final file to the
   * original sources. Give the maps last build step first: the original
   * positions of `maps[i]` are generated positions of `maps[i + 1]`.
   * Called on a subclass, it returns an instance of that subclass.
   *
   * @param maps source-map JSON texts, one per build step: strings, or their
   *   UTF-8 bytes as Buffers or Uint8Arrays, mixed as they come
   * @param options what the result keeps beyond the merge's own rules
   * @throws {SourceMapError} with `code` "GenericFailure" for a map that cannot
   *   be read or merged, "InvalidArg" when `maps` is not an array or `options`
   *   is not valid, "StringExpected" for an element that is neither a string
   *   nor a Uint8Array
   */
  static mergeMaps<T extends SourceMap>(
    this: { readonly prototype: T },
    maps: readonly SourceMapText[],
    options?: MergeOptions,
  ): T;

  /**
   * `mergeMaps` without blocking: the texts are read during the call, the
   * merge runs on a thread of Node.js's pool, and the promise settles with an
   * instance of the class it is called on. Every failure rejects with the
   * `SourceMapError` that `mergeMaps` would throw.
   */
  static mergeMapsAsync<T extends SourceMap>(
    this: { readonly prototype: T },
    maps: readonly SourceMapText[],
    options?: MergeOptions,
  ): Promise<T>;

  /**
   * Makes a new instance holding a copy of the map behind a handle made by
   * `toExternalSourcemap()`.
   */
  static newFromExternalSourcemap<T extends SourceMap>(
    this: { readonly prototype: T },
    handle: ExternalSourceMap,
  ): T;

  /** Does nothing; kept for callers that expect the method. */
  toComment(): undefined;

  /**
   * A handle to this instance's map for other native code. The handle keeps
   * the map alive (not the instance), and `newFromExternalSourcemap()` copies
   * the map as it is at the time of that call.
   */
  toExternalSourcemap(): ExternalSourceMap;

  /** Does nothing; kept for callers that expect the method. */
  toMap(): undefined;

  /** The map as compact source-map JSON (version 3). */
  toString(): string;

  /** The JSON of `toString()` as a `data:application/json;charset=utf-8;base64,` URL. */
  toUrl(): string;
}

export {};
