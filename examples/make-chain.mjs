// Rebuilds the example chain in chain/ with real tools, one map per build step:
//   1. esbuild bundles the TypeScript sources into one ES2022 file  -> step1.js(.map)
//   2. esbuild lowers that file to ES2015                           -> step2.js(.map)
//   3. terser minifies the lowered file                             -> step3.js(.map)
// Each map leads from its step's output back to its step's input, so the merge
// takes them last step first: [step3, step2, step1].
import { build, transform } from 'esbuild';
import { minify } from 'terser';
import { writeFile, mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.join(here, 'chain');
await mkdir(out, { recursive: true });

const bundled = await build({
  entryPoints: [path.join(here, 'src', 'main.ts')],
  bundle: true,
  format: 'esm',
  target: 'es2022',
  sourcemap: 'external',
  sourceRoot: '',
  outfile: path.join(out, 'step1.js'),
  absWorkingDir: here,
  write: false,
});
const step1 = bundled.outputFiles.find((f) => f.path.endsWith('.js')).text;
const step1Map = bundled.outputFiles.find((f) => f.path.endsWith('.map')).text;

const lowered = await transform(step1, {
  target: 'es2015',
  format: 'esm',
  sourcemap: 'external',
  sourcefile: 'step1.js',
});

const minified = await minify(
  { 'step2.js': lowered.code },
  { module: true, sourceMap: { filename: 'step3.js', includeSources: true } },
);

await writeFile(path.join(out, 'step1.js'), step1);
await writeFile(path.join(out, 'step1.js.map'), step1Map);
await writeFile(path.join(out, 'step2.js'), lowered.code);
await writeFile(path.join(out, 'step2.js.map'), lowered.map);
await writeFile(path.join(out, 'step3.js'), minified.code);
await writeFile(path.join(out, 'step3.js.map'), minified.map);
console.log(`wrote ${out}`);
