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
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import remapping from '@jridgewell/remapping';
import { SourceMapConsumer, SourceMapGenerator } from 'source-map';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

export const LIBS = ['ours', 'remapping', 'source-map', 'floor'];

// The module under test: the package entry by default, or a built .node file
// given by path (for measuring a build in another directory).
export function loadOurs(modulePath) {
  const loaded = modulePath ? require(path.resolve(modulePath)) : require(path.join(here, '..'));
  return loaded.SourceMap;
}

// applySourceMap needs the name under which each map refers to the file the
// next map describes; in a chain of single-source steps that is the one source
// of every map but the last.
// Read straight from the text: parsing a map of many megabytes only for this
// would distort the peak memory of the run that follows.
export function linkNames(texts) {
  return texts.slice(0, -1).map((text) => {
    const found = /"sources"\s*:\s*\[\s*("(?:[^"\\]|\\.)*")\s*\]/.exec(text);
    if (!found) throw new Error('every chain step before the first has exactly one source');
    return JSON.parse(found[1]);
  });
}

export function makeRunners(SourceMap) {
  return {
    ours: (chain) => SourceMap.mergeMaps(chain.texts).toString(),

    remapping: (chain) => remapping(chain.texts, () => null).toString(),

    'source-map': async (chain) => {
      const { texts, links } = chain;
      const last = await new SourceMapConsumer(texts[0]);
      const generator = SourceMapGenerator.fromSourceMap(last);
      last.destroy();
      for (let i = 1; i < texts.length; i++) {
        const earlier = await new SourceMapConsumer(texts[i]);
        generator.applySourceMap(earlier, links[i - 1]);
        earlier.destroy();
      }
      return generator.toString();
    },

    floor: (chain) => {
      let bytes = 0;
      for (const text of chain.texts) bytes += Buffer.from(text).length;
      const out = Buffer.from(chain.output);
      bytes += out.length;
      const back = out.toString();
      if (back.length + bytes === 0) throw new Error('unreachable');
      return back;
    },
  };
}
