// Writes the reader benchmark's inputs into bench/generated/reader/ (git-ignored):
//   reader_content.map   a real bundle map whose bytes are mostly sourcesContent
//   reader_mappings.map  the same map without sourcesContent: mostly mappings
// The maps come from esbuild bundling typescript 5 (one 9 MB JavaScript file;
// later majors ship a native compiler with a small JavaScript shim). Both must
// be installed in a scratch directory outside the repo, given as the argument:
//   (cd /tmp/gen && npm install --no-save esbuild typescript@5)
//   node bench/make_reader_input.mjs /tmp/gen [output directory]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const packages = path.resolve(process.argv[2] ?? process.cwd());
const require = createRequire(path.join(packages, 'package.json'));
const esbuild = require('esbuild');
const entry = require.resolve('typescript');

const outDir = path.resolve(
    process.argv[3] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), 'generated', 'reader'));
fs.mkdirSync(outDir, { recursive: true });

for (const [name, sourcesContent] of [['reader_content', true], ['reader_mappings', false]]) {
  const result = await esbuild.build({
    stdin: { contents: `export * from ${JSON.stringify(entry)};`, resolveDir: packages },
    bundle: true,
    platform: 'node',
    format: 'cjs',
    minify: true,
    sourcemap: 'external',
    sourcesContent,
    outfile: path.join(outDir, `${name}.js`),
    write: false,
    logLevel: 'error',
  });
  const map = result.outputFiles.find((file) => file.path.endsWith('.map'));
  const file = path.join(outDir, `${name}.map`);
  fs.writeFileSync(file, map.contents);
  const parsed = JSON.parse(map.text);
  const contentBytes = (parsed.sourcesContent ?? []).reduce((n, s) => n + (s?.length ?? 0), 0);
  console.log(`${file}: ${map.contents.length} bytes, mappings ${parsed.mappings.length},` +
              ` sourcesContent ${contentBytes}`);
}
