// Builds the benchmark's map chains with real build tools and keeps them in
// bench/generated/ (git-ignored). Every chain is stored as one map file per
// build step; the manifest lists each chain's maps last build step first, the
// order SourceMap.mergeMaps takes them in.
//
//   typescript  the typescript package's lib/typescript.js, lowered to ES2015 by
//               esbuild, then minified by terser (about 28 MB of map text)
//   project     a TypeScript project (the .ts sources of the @jridgewell
//               source-map packages) bundled by esbuild, lowered to ES2015 by
//               esbuild, then minified by terser
//   modules     a few hundred small chains, one per module: every module that
//               typescript.js was bundled from, plus the plain-JS modules of the
//               other installed dev dependencies, each lowered by esbuild and
//               minified by terser
import { build, transform } from 'esbuild';
import { minify } from 'terser';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const require = createRequire(import.meta.url);

export const generatedDir = path.join(here, 'generated');
const manifestPath = path.join(generatedDir, 'manifest.json');

// Bump when the chains change, so old generated data is rebuilt on the next run.
const FORMAT = 1;

// Small chains are modules of this size range; smaller ones are mostly
// one-line re-exports, bigger ones are no longer "small".
const MODULE_MIN_BYTES = 512;
const MODULE_MAX_BYTES = 32 * 1024;

const log = (...args) => console.error('[bench:generate]', ...args);

function write(rel, text) {
  const file = path.join(generatedDir, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
  return rel;
}

// A map comment left in an input would make esbuild chain the old map in by
// itself; every step here must leave only its own map.
const stripMapComment = (code) => code.replace(/^\/\/# sourceMappingURL=.*$/gm, '');

async function lower(code, sourcefile) {
  const result = await transform(stripMapComment(code), {
    target: 'es2015',
    sourcemap: 'external',
    sourcesContent: true,
    sourcefile,
    logLevel: 'silent',
  });
  return result;
}

async function minifyStep(code, inputName, outputName, module) {
  const result = await minify(
    { [inputName]: code },
    { module, sourceMap: { filename: outputName, includeSources: true } },
  );
  return { code: result.code, map: result.map };
}

async function makeTypescriptChain() {
  const input = path.join(path.dirname(require.resolve('typescript')), 'typescript.js');
  log('typescript: lowering', path.relative(root, input));
  const source = fs.readFileSync(input, 'utf8');
  const lowered = await lower(source, 'typescript.js');
  write('typescript/typescript.es2015.js', lowered.code);
  const loweredMap = write('typescript/typescript.es2015.js.map', lowered.map);
  log('typescript: minifying with terser (takes a minute or two)');
  const min = await minifyStep(lowered.code, 'typescript.es2015.js', 'typescript.min.js', false);
  write('typescript/typescript.min.js', min.code);
  const minMap = write('typescript/typescript.min.js.map', min.map);
  return {
    name: 'typescript',
    title: 'typescript.js → esbuild ES2015 → terser',
    maps: [minMap, loweredMap],
  };
}

async function makeProjectChain() {
  const dir = path.join(generatedDir, 'project');
  fs.mkdirSync(dir, { recursive: true });
  const pkg = (name) => path.join(root, 'node_modules', '@jridgewell', name, 'src');
  const alias = {
    '@jridgewell/sourcemap-codec': path.join(pkg('sourcemap-codec'), 'sourcemap-codec.ts'),
    '@jridgewell/trace-mapping': path.join(pkg('trace-mapping'), 'trace-mapping.ts'),
    '@jridgewell/gen-mapping': path.join(pkg('gen-mapping'), 'gen-mapping.ts'),
    '@jridgewell/remapping': path.join(pkg('remapping'), 'remapping.ts'),
    '@jridgewell/source-map': path.join(pkg('source-map'), 'source-map.ts'),
  };
  const entry = Object.entries(alias)
    .map(([name], i) => `export * as p${i} from '${name}';`)
    .concat(`export * as example from '${path.join(root, 'examples', 'src', 'main.ts')}';`)
    .join('\n');
  log('project: bundling the TypeScript sources');
  const bundled = await build({
    stdin: { contents: entry, loader: 'ts', resolveDir: dir, sourcefile: 'entry.ts' },
    bundle: true,
    format: 'esm',
    target: 'es2022',
    platform: 'neutral',
    alias,
    sourcemap: 'external',
    sourcesContent: true,
    outfile: path.join(dir, 'bundle.js'),
    absWorkingDir: dir,
    write: false,
    logLevel: 'silent',
  });
  const bundle = bundled.outputFiles.find((f) => f.path.endsWith('.js')).text;
  const bundleMap = bundled.outputFiles.find((f) => f.path.endsWith('.map')).text;
  write('project/bundle.js', bundle);
  const step1 = write('project/bundle.js.map', bundleMap);
  const lowered = await lower(bundle, 'bundle.js');
  write('project/bundle.es2015.js', lowered.code);
  const step2 = write('project/bundle.es2015.js.map', lowered.map);
  const min = await minifyStep(lowered.code, 'bundle.es2015.js', 'bundle.min.js', true);
  write('project/bundle.min.js', min.code);
  const step3 = write('project/bundle.min.js.map', min.map);
  return {
    name: 'project',
    title: 'TypeScript project → esbuild bundle → esbuild ES2015 → terser',
    maps: [step3, step2, step1],
  };
}

// typescript.js is an esbuild bundle that marks where each of its modules
// starts with a "// src/..." line; the text between two marks is that module.
function typescriptModules() {
  const file = path.join(path.dirname(require.resolve('typescript')), 'typescript.js');
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const modules = [];
  let current = null;
  for (const line of lines) {
    const mark = /^\/\/ (src\/\S+)\.ts$/.exec(line);
    if (mark) {
      current = { name: `typescript/${mark[1]}.js`, lines: [] };
      modules.push(current);
    } else if (current) {
      current.lines.push(line);
    }
  }
  return modules.map((m) => ({ name: m.name, code: m.lines.join('\n') }));
}

function dependencyModules() {
  const modules = [];
  const walk = (dir, rel) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const name = `${rel}/${entry.name}`;
      if (entry.isDirectory()) {
        if (name !== 'node_modules/typescript' && name !== 'node_modules/.bin') walk(full, name);
      } else if (/\.(c|m)?js$/.test(entry.name)) {
        modules.push({ name, code: fs.readFileSync(full, 'utf8') });
      }
    }
  };
  walk(path.join(root, 'node_modules'), 'node_modules');
  return modules;
}

async function makeModuleChains() {
  const candidates = [...typescriptModules(), ...dependencyModules()].filter((m) => {
    const size = Buffer.byteLength(m.code);
    return size >= MODULE_MIN_BYTES && size <= MODULE_MAX_BYTES;
  });
  log(`modules: lowering and minifying ${candidates.length} modules`);
  const chains = [];
  let skipped = 0;
  for (const m of candidates) {
    const id = `m${String(chains.length).padStart(3, '0')}`;
    const base = path.basename(m.name).replace(/\.(c|m)?js$/, '');
    const loweredName = `${base}.es2015.js`;
    const minName = `${base}.min.js`;
    let lowered;
    let min;
    try {
      lowered = await lower(m.code, m.name);
      // Most modules are scripts; ES modules need terser's module mode.
      min = await minifyStep(lowered.code, loweredName, minName, false).catch(() =>
        minifyStep(lowered.code, loweredName, minName, true),
      );
    } catch {
      skipped += 1;
      continue;
    }
    const step1 = write(`modules/${id}/${loweredName}.map`, lowered.map);
    const step2 = write(`modules/${id}/${minName}.map`, min.map);
    chains.push([step2, step1]);
  }
  if (skipped) log(`modules: skipped ${skipped} that esbuild or terser would not take`);
  return {
    name: 'modules',
    title: `${chains.length} per-module chains (esbuild ES2015 → terser)`,
    chains,
  };
}

function readManifest() {
  try {
    const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
    return manifest.format === FORMAT ? manifest : null;
  } catch {
    return null;
  }
}

// Returns the manifest, generating the chains first when they are missing,
// out of date, or when asked to.
export async function ensureChains({ regenerate = false } = {}) {
  const existing = regenerate ? null : readManifest();
  if (existing) return existing;
  const started = Date.now();
  // Only this generator's own folders: others keep their inputs here too.
  for (const dir of ['typescript', 'project', 'modules', 'outputs', 'manifest.json']) {
    fs.rmSync(path.join(generatedDir, dir), { recursive: true, force: true });
  }
  fs.mkdirSync(generatedDir, { recursive: true });
  const manifest = {
    format: FORMAT,
    chains: [await makeTypescriptChain(), await makeProjectChain()],
    sets: [await makeModuleChains()],
  };
  fs.writeFileSync(manifestPath, `${JSON.stringify(manifest, null, 2)}\n`);
  log(`done in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  return manifest;
}

export function readMap(rel) {
  return fs.readFileSync(path.join(generatedDir, rel), 'utf8');
}
