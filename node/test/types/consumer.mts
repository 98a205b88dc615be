// An ESM consumer of the package: what must type-check, and what must not.
import DefaultSourceMap, {
  SourceMap,
  type ExternalSourceMap,
  type SourceMapError,
} from 'morlin-sourcemap';

declare const chain: string[];

const merged = SourceMap.mergeMaps(chain);
// The default export is the same class.
expectType<Equal<typeof DefaultSourceMap, typeof SourceMap>>();
const handle = merged.toExternalSourcemap();
expectType<Equal<typeof merged, SourceMap>>();
expectType<Equal<typeof handle, ExternalSourceMap>>();
const copy = SourceMap.newFromExternalSourcemap(handle);
expectType<Equal<typeof copy, SourceMap>>();
expectType<Equal<ReturnType<SourceMap['toString']>, string>>();
expectType<Equal<ReturnType<SourceMap['toUrl']>, string>>();
expectType<Equal<ReturnType<SourceMap['toComment']>, undefined>>();
expectType<Equal<ReturnType<SourceMap['toMap']>, undefined>>();

// Frozen inputs are fine: the texts are only read.
SourceMap.mergeMaps(['{"version":3,"mappings":""}'] as const);

// The static methods make instances of the class they are called on.
class LabelledMap extends SourceMap {
  label(): string {
    return 'labelled';
  }
}
const labelled = LabelledMap.mergeMaps(chain);
expectType<Equal<typeof labelled, LabelledMap>>();
expectType<Equal<ReturnType<typeof labelled.toString>, string>>();
LabelledMap.newFromExternalSourcemap(handle).label();

// @ts-expect-error instances come only from the static methods
new SourceMap();
// @ts-expect-error nor can a subclass be constructed directly
new LabelledMap();
// @ts-expect-error a JSON text is not a handle
SourceMap.newFromExternalSourcemap('{"version":3,"mappings":""}');
// @ts-expect-error handles come only from toExternalSourcemap()
const forged: ExternalSourceMap = {};
// @ts-expect-error the maps are texts, not parsed objects
SourceMap.mergeMaps([{ version: 3, mappings: '' }]);
// @ts-expect-error the chain is an array, even of one map
SourceMap.mergeMaps('{"version":3,"mappings":""}');
const detached = SourceMap.mergeMaps;
// @ts-expect-error detached from its class, a static method has nothing to construct
detached(chain);

// Buffers and strings, mixed; the promise of the class it is called on.
declare const bytes: Uint8Array;
SourceMap.mergeMaps([bytes, new Uint8Array(0), '{}']);
const pending = LabelledMap.mergeMapsAsync([bytes, '{}']);
expectType<Equal<typeof pending, Promise<LabelledMap>>>();
// @ts-expect-error other views are not texts
SourceMap.mergeMaps([new Uint16Array(1)]);
declare const refused: SourceMapError;
expectType<Equal<typeof refused.mapIndex, number | undefined>>();
