#!/usr/bin/env node
'use strict';
// Packs what is published, with `npm pack`, into DIR: the main package, its
// package.json given the platform packages as optional dependencies at its
// own version, and each platform package under npm/ whose module is built
// (`npm run prebuild`). Prints the tarballs' paths, one per line.
//
// The checkout's package.json lists no optional dependencies: npm would
// fetch a published module into a checkout, and index.js would load it
// rather than the module built there.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { PLATFORMS, packageName } = require('../lib/prebuilt.js');

const root = path.join(__dirname, '..');

// The npm that runs this script (npm run, npm test), else the one on PATH.
function npm(args, cwd) {
  const cli = process.env.npm_execpath;
  const [command, prefix] = cli && cli.endsWith('.js') ? [process.execPath, [cli]] : ['npm', []];
  const result = spawnSync(command, [...prefix, ...args], {
    cwd,
    encoding: 'utf8',
    env: { ...process.env, npm_config_loglevel: 'error', npm_config_update_notifier: 'false' },
    shell: command === 'npm' && process.platform === 'win32',
  });
  if (result.error) throw result.error;
  if (result.status !== 0) throw new Error(`npm ${args.join(' ')} failed in ${cwd}: ${result.stderr}`);
  return result.stdout;
}

// The main package's manifest as published.
function publishedManifest(manifest) {
  const optionalDependencies = Object.fromEntries(PLATFORMS.map((platform) => [packageName(platform), manifest.version]));
  return { ...manifest, optionalDependencies };
}

function packMain(outDir) {
  const files = JSON.parse(npm(['pack', '--dry-run', '--json', '--ignore-scripts'], root))[0].files.map((file) => file.path);
  const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'morlin-sourcemap-stage-'));
  try {
    for (const file of files) {
      fs.mkdirSync(path.dirname(path.join(stage, file)), { recursive: true });
      fs.copyFileSync(path.join(root, file), path.join(stage, file));
    }
    const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
    fs.writeFileSync(path.join(stage, 'package.json'), `${JSON.stringify(publishedManifest(manifest), null, 2)}\n`);
    return pack(stage, outDir);
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
}

function pack(dir, outDir) {
  const [result] = JSON.parse(npm(['pack', '--json', '--ignore-scripts', '--pack-destination', outDir], dir));
  return path.join(outDir, result.filename);
}

// The platform packages whose module is built here.
function builtPlatforms() {
  return PLATFORMS.filter((platform) => fs.existsSync(path.join(root, 'npm', platform, 'morlin_sourcemap.node')));
}

function packAll(outDir) {
  fs.mkdirSync(outDir, { recursive: true });
  const out = path.resolve(outDir);
  return [packMain(out), ...builtPlatforms().map((platform) => pack(path.join(root, 'npm', platform), out))];
}

if (require.main === module) {
  if (process.argv.length !== 3) {
    process.stderr.write('usage: node scripts/pack.js DIR\n');
    process.exit(2);
  }
  for (const tarball of packAll(process.argv[2])) process.stdout.write(`${tarball}\n`);
}

module.exports = { publishedManifest, packMain, pack, builtPlatforms, packAll };
