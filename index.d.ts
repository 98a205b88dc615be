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
   * @param maps source-map JSON texts, one per build step
   * @throws {Error} with `code` "GenericFailure" for a map that cannot be read
   *   or merged, "InvalidArg" when `maps` is not an array, "StringExpected" for
   *   an element that is not a string
   */
  static mergeMaps<T extends SourceMap>(this: { readonly prototype: T }, maps: readonly string[]): T;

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
