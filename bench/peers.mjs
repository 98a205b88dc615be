// The four runners the benchmark times, each taking one chain (map texts, last
// build step first) and returning the merged map as JSON text:
//
//   ours        SourceMap.mergeMaps(chain).toString()
//   remapping   @jridgewell/remapping with the chain as its array of
//               transformations (it takes the same last-step-first order)
//   source-map  Mozilla source-map: a generator made from the last step's map,
//               then applySourceMap with each earlier step's map in turn
//   floor       only moving the texts across: Buffer.from of every input and
//               of our output, and toString of the output buffer; no merge
//               can take less than this
//
// A variant changes what every runner is given or asked for:
//
//   buffers         the maps as Buffers read from their files. Ours takes them
//                   as they are; the peers take strings only, so they decode
//                   each Buffer first, inside the timed run. The floor is only
//                   our output's trip: the inputs are outside V8 already.
//   excludeContent  ours with { excludeContent: true }, remapping with its own
//                   option of that name; source-map has none and is not run
//   pruneSources    ours with { pruneSources: true }; remapping as usual, since
//                   it lists only the sources its segments reach anyway;
//                   source-map has no such option and is not run
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import remapping from '@jridgewell/remapping';
import { SourceMapConsumer, SourceMapGenerator } from 'source-map';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

export const LIBS = ['ours', 'remapping', 'source-map', 'floor'];
export const VARIANTS = ['plain', 'buffers', 'excludeContent', 'pruneSources'];

// The options object each variant passes to mergeMaps, if any.
export const VARIANT_OPTIONS = { excludeContent: { excludeContent: true }, pruneSources: { pruneSources: true } };

// The module under test: the package entry by default, or a built .node file
// given by path (for measuring a build in another directory).
export function loadOurs(modulePath) {
  const loaded = modulePath ? require(path.resolve(modulePath)) : require(path.join(here, '..'));
  return loaded.SourceMap;
}

// The "sources" array of a map text or Buffer, read from the front only:
// parsing a map of many megabytes for this would distort the peak memory of
// the run that follows. Every map here lists its sources before its contents
// and mappings, so a growing window finds it.
function sourcesOf(input) {
  const total = input.length;
  for (let window = 1 << 16; ; window *= 4) {
    const end = Math.min(window, total);
    const head = typeof input === 'string' ? input.slice(0, end) : input.toString('utf8', 0, end);
    const found = /"sources"\s*:\s*(\[(?:\s*"(?:[^"\\]|\\.)*"\s*,?)*\s*\])/.exec(head);
    if (found) return JSON.parse(found[1]);
    if (end === total) throw new Error('a map without a "sources" array');
  }
}

// applySourceMap needs the name under which each map refers to the file the
// next map describes; in a chain of single-source steps that is the one source
// of every map but the last. A step that left no code (a module of types only)
// has no source at all; there is nothing to apply onto it.
export function linkNames(texts) {
  return texts.slice(0, -1).map((text) => {
    const sources = sourcesOf(text);
    if (sources.length > 1) throw new Error('every chain step before the first has at most one source');
    return sources.length ? sources[0] : null;
  });
}

async function sourceMapMerge(texts, links) {
  const last = await new SourceMapConsumer(texts[0]);
  const generator = SourceMapGenerator.fromSourceMap(last);
  last.destroy();
  for (let i = 1; i < texts.length; i++) {
    const earlier = await new SourceMapConsumer(texts[i]);
    // A link of '' matches no source: the earlier map is read but changes nothing.
    generator.applySourceMap(earlier, links[i - 1] ?? '');
    earlier.destroy();
  }
  return generator.toString();
}

function floorStrings(chain) {
  let bytes = 0;
  for (const text of chain.texts) bytes += Buffer.from(text).length;
  const out = Buffer.from(chain.output);
  bytes += out.length;
  const back = out.toString();
  if (back.length + bytes === 0) throw new Error('unreachable');
  return back;
}

function floorOutputOnly(chain) {
  const out = Buffer.from(chain.output);
  const back = out.toString();
  if (back.length + out.length === 0) throw new Error('unreachable');
  return back;
}

// A runner is missing where a library cannot do what the variant asks.
// `merge` is ours without toString, so that the two parts can be timed apart.
export function makeRunners(SourceMap, variant = 'plain') {
  if (!VARIANTS.includes(variant)) throw new Error(`no variant ${variant}`);
  const options = VARIANT_OPTIONS[variant];
  const buffers = variant === 'buffers';
  const merge = buffers
    ? (chain) => SourceMap.mergeMaps(chain.buffers)
    : options
      ? (chain) => SourceMap.mergeMaps(chain.texts, options)
      : (chain) => SourceMap.mergeMaps(chain.texts);
  const strings = buffers ? (chain) => chain.buffers.map((b) => b.toString()) : (chain) => chain.texts;
  const remappingOptions = variant === 'excludeContent' ? { excludeContent: true } : undefined;
  return {
    merge,
    ours: (chain) => merge(chain).toString(),
    remapping: (chain) => remapping(strings(chain), () => null, remappingOptions).toString(),
    'source-map': options ? undefined : (chain) => sourceMapMerge(strings(chain), chain.links),
    floor: buffers ? floorOutputOnly : floorStrings,
  };
}
