'use strict';
// Small real build chains for the option tests, made at test time with the
// real tools: TypeScript sources and a package under node_modules bundled by
// esbuild, then minified by terser, whose map comes first in the chain.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const esbuild = require('esbuild');
const { minify } = require('terser');
const ts = require('typescript');

const FILES = {
  'src/main.ts': [
    "import { Circle, Square, type Shape } from './shapes';",
    "import { pad } from 'tiny-pad';",
    '',
    'const shapes: Shape[] = [new Circle(2), new Square(3)];',
    'for (const shape of shapes) {',
    '  console.log(pad(shape.kind), shape.area().toFixed(2));',
    '}',
    '',
  ].join('\n'),
  'src/shapes.ts': [
    'export interface Shape {',
    '  readonly kind: string;',
    '  area(): number;',
    '}',
    'export class Circle implements Shape {',
    "  readonly kind = 'circle';",
    '  constructor(private readonly radius: number) {}',
    '  area(): number {',
    '    return Math.PI * this.radius ** 2;',
    '  }',
    '}',
    'export class Square implements Shape {',
    "  readonly kind = 'square';",
    '  constructor(private readonly side: number) {}',
    '  area(): number {',
    '    return this.side * this.side;',
    '  }',
    '}',
    '',
  ].join('\n'),
  'node_modules/tiny-pad/package.json': '{"name":"tiny-pad","main":"index.js"}\n',
  'node_modules/tiny-pad/index.js': 'exports.pad = function pad(text) {\n  return (text + "        ").slice(0, 8);\n};\n',
};

let workDir;

function workspace() {
  if (workDir === undefined) {
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-chains-'));
    for (const [name, text] of Object.entries(FILES)) {
      fs.mkdirSync(path.dirname(path.join(workDir, name)), { recursive: true });
      fs.writeFileSync(path.join(workDir, name), text);
    }
    process.on('exit', () => fs.rmSync(workDir, { recursive: true, force: true }));
  }
  return workDir;
}

// esbuild's bundle of src/main.ts: { code, map } (map as its JSON text).
function bundle(esbuildOptions = {}, outName = 'bundle.js') {
  const dir = workspace();
  const result = esbuild.buildSync({
    entryPoints: [path.join(dir, 'src/main.ts')],
    bundle: true,
    format: 'iife',
    target: 'es2019',
    sourcemap: 'external',
    outfile: path.join(dir, outName),
    absWorkingDir: dir,
    write: false,
    logLevel: 'silent',
    ...esbuildOptions,
  });
  const text = (suffix) => result.outputFiles.find((f) => f.path.endsWith(suffix)).text;
  return { code: text('.js'), map: text('.js.map') };
}

// terser's minification of `code` (the file `inName`) to `outName`.
async function minified(code, inName = 'bundle.js', outName = 'bundle.min.js') {
  const result = await minify({ [inName]: code }, { sourceMap: { filename: outName, includeSources: true } });
  return { code: result.code, map: typeof result.map === 'string' ? result.map : JSON.stringify(result.map) };
}

// The chain [terser's map, esbuild's map], with the files they describe.
async function esbuildTerserChain(esbuildOptions = {}) {
  const bundled = bundle(esbuildOptions);
  const min = await minified(bundled.code);
  return { texts: [min.map, bundled.map], bundled, minified: min };
}

// tsc's output for src/shapes.ts with the given sourceRoot: { code, map }.
function compiled(sourceRoot) {
  const dir = workspace();
  const program = ts.createProgram([path.join(dir, 'src/shapes.ts')], {
    sourceMap: true,
    inlineSources: true,
    sourceRoot,
    target: ts.ScriptTarget.ES2019,
    module: ts.ModuleKind.CommonJS,
    rootDir: path.join(dir, 'src'),
    outDir: path.join(dir, 'out'),
  });
  const out = {};
  program.emit(undefined, (name, text) => {
    out[path.basename(name)] = text;
  });
  return { code: out['shapes.js'], map: out['shapes.js.map'] };
}

// The chain [terser's map, tsc's map] for src/shapes.ts.
async function tscTerserChain(sourceRoot) {
  const output = compiled(sourceRoot);
  const min = await minified(output.code, 'shapes.js', 'shapes.min.js');
  return { texts: [min.map, output.map], compiled: output, minified: min };
}

// Two esbuild bundles (src/shapes.ts alone, and src/main.ts) joined into
// all.js, as a concatenating step does, described by an index map of one
// section per bundle; then all.js minified by terser. texts: [terser's map,
// the index map].
async function concatenatedChain() {
  const dir = workspace();
  const bundles = [
    bundle({ entryPoints: [path.join(dir, 'src/shapes.ts')], globalName: 'shapes' }, 'shapes.js'),
    bundle({}, 'main.js'),
  ];
  let code = '';
  const sections = [];
  for (const one of bundles) {
    const lines = code.split('\n');
    sections.push({ offset: { line: lines.length - 1, column: lines[lines.length - 1].length }, map: JSON.parse(one.map) });
    code += one.code;
  }
  const indexMap = JSON.stringify({ version: 3, file: 'all.js', sections });
  const min = await minified(code, 'all.js', 'all.min.js');
  return { texts: [min.map, indexMap], code, indexMap, minified: min };
}

module.exports = { FILES, workspace, bundle, minified, esbuildTerserChain, compiled, tscTerserChain, concatenatedChain };
