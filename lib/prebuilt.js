'use strict';
// The prebuilt module: one package per platform (@morlin-sourcemap/linux-x64-gnu
// and so on), each an optional dependency of this one with `os`, `cpu` and
// `libc` set, so that npm installs only the one that fits the machine.

// The platforms a module is prebuilt for, as named in the package names.
const PLATFORMS = ['linux-x64-gnu', 'linux-arm64-gnu', 'linux-x64-musl', 'darwin-x64', 'darwin-arm64', 'win32-x64'];

const SCOPE = '@morlin-sourcemap';

// Linux's C library: glibc reports its version in the process report, musl
// does not. The network part of the report is skipped where Node.js can, as
// it may wait on name lookups.
function linuxLibc() {
  const report = process.report;
  const excluded = report.excludeNetwork;
  try {
    report.excludeNetwork = true;
    return report.getReport().header.glibcVersionRuntime ? 'gnu' : 'musl';
  } finally {
    report.excludeNetwork = excluded;
  }
}

// This machine's platform as the package names spell it: linux-x64-gnu.
function currentPlatform({ platform = process.platform, arch = process.arch, libc = null } = {}) {
  if (platform !== 'linux') return `${platform}-${arch}`;
  return `${platform}-${arch}-${libc ?? linuxLibc()}`;
}

function packageName(platform = currentPlatform()) {
  return `${SCOPE}/${platform}`;
}

// The platforms this machine may be. On Linux the C library decides, and
// the process report that tells it takes milliseconds; npm installs only the
// package whose libc fits, so the installed one is found without asking.
function candidatePlatforms({ platform = process.platform, arch = process.arch } = {}) {
  if (platform !== 'linux') return [`${platform}-${arch}`];
  return ['gnu', 'musl'].map((libc) => `${platform}-${arch}-${libc}`);
}

// The platform package's module, when one is installed and loads: { binding }.
// Otherwise why not, in a few words: { problem, cause }, cause being the
// error of the load that failed, if any.
function loadPrebuilt(platforms = candidatePlatforms()) {
  let failed = null;
  for (const platform of platforms) {
    const name = packageName(platform);
    let file;
    try {
      require.resolve(`${name}/package.json`);
      file = require.resolve(name);
    } catch {
      continue;
    }
    try {
      return { name, binding: require(file) };
    } catch (error) {
      const cause = String(error && error.message).split('\n', 1)[0];
      failed ??= { name, problem: `the prebuilt module ${name} did not load (${cause})`, cause: error };
    }
  }
  if (failed) return failed;
  const platform = platforms.length === 1 ? platforms[0] : currentPlatform();
  const name = packageName(platform);
  return {
    name,
    problem: PLATFORMS.includes(platform)
      ? `the prebuilt module for ${platform} is not installed (the optional dependency ${name})`
      : `no prebuilt module is published for ${platform} (looked for ${name})`,
  };
}

module.exports = { PLATFORMS, SCOPE, candidatePlatforms, currentPlatform, packageName, loadPrebuilt };
