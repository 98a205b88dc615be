// A CommonJS consumer of the package. Its types must be those the ESM
// consumer sees: at run time both get one and the same class.
import sourcemap = require('morlin-sourcemap');
import type * as esm from 'morlin-sourcemap' with { 'resolution-mode': 'import' };

const { SourceMap } = sourcemap;

expectType<Equal<typeof SourceMap, typeof esm.SourceMap>>();
expectType<Equal<sourcemap.ExternalSourceMap, esm.ExternalSourceMap>>();

declare const chain: readonly string[];
const merged = SourceMap.mergeMaps(chain);
expectType<Equal<typeof merged, esm.SourceMap>>();
expectType<Equal<sourcemap.MergeOptions, esm.MergeOptions>>();
SourceMap.mergeMaps(chain, { pruneSources: true, excludeContent: false, file: undefined });
void SourceMap.mergeMapsAsync(chain, { sourceRoot: true, ignoreList: true, indexMaps: true });
// @ts-expect-error options are booleans
SourceMap.mergeMaps(chain, { pruneSources: 1 });
// @ts-expect-error and only those the module knows
SourceMap.mergeMaps(chain, { prune: true });
expectType<Equal<ReturnType<typeof merged.toUrl>, string>>();
SourceMap.newFromExternalSourcemap(merged.toExternalSourcemap()).toString();

// @ts-expect-error instances come only from the static methods
new SourceMap();
// @ts-expect-error a JSON text is not a handle
SourceMap.newFromExternalSourcemap(merged.toString());
