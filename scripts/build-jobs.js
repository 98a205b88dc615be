#!/usr/bin/env node
'use strict';
// How many compilers a build from source runs at once: one per CPU this
// process may use, which on a shared machine or in a container is fewer than
// the machine has (`cmake --build --parallel` alone starts one per source
// file with Make). CMAKE_BUILD_PARALLEL_LEVEL, where set, decides instead.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// The CPUs a cgroup quota allows, or null for none. cgroup v2 writes it as
// "200000 100000" (two CPUs) in cpu.max, v1 as cpu.cfs_quota_us over
// cpu.cfs_period_us (a quota of -1 is none); the process's own cgroup and
// each one above it may set one, and the smallest holds.
function cgroupCpuLimit({ readFile = (file) => fs.readFileSync(file, 'utf8') } = {}) {
  let groups;
  try {
    groups = readFile('/proc/self/cgroup');
  } catch {
    return null;
  }
  const read = (file) => {
    try {
      return readFile(file).trim();
    } catch {
      return null;
    }
  };
  const limits = [];
  const up = (dir, each) => {
    for (let at = dir; ; at = path.posix.dirname(at)) {
      each(at);
      if (at === '/' || at === '.' || at === '') break;
    }
  };
  const v2 = /^0::(.*)$/m.exec(groups);
  if (v2) {
    up(v2[1], (dir) => {
      const [quota, period] = (read(path.posix.join('/sys/fs/cgroup', dir, 'cpu.max')) ?? 'max').split(/\s+/);
      if (quota !== 'max') limits.push(Number(quota) / Number(period));
    });
  }
  const v1 = /^\d+:(?:[^:]*,)?cpu(?:,[^:]*)?:(.*)$/m.exec(groups);
  if (v1) {
    for (const mount of ['cpu', 'cpu,cpuacct', 'cpuacct,cpu']) {
      up(v1[1], (dir) => {
        const quota = read(path.posix.join('/sys/fs/cgroup', mount, dir, 'cpu.cfs_quota_us'));
        const period = read(path.posix.join('/sys/fs/cgroup', mount, dir, 'cpu.cfs_period_us'));
        if (quota !== null && period !== null && Number(quota) > 0) limits.push(Number(quota) / Number(period));
      });
    }
  }
  const valid = limits.filter((cpus) => Number.isFinite(cpus) && cpus > 0);
  return valid.length > 0 ? Math.min(...valid) : null;
}

function buildJobs({
  env = process.env,
  available = os.availableParallelism(),
  cpuLimit = process.platform === 'linux' ? cgroupCpuLimit() : null,
} = {}) {
  const chosen = /^\s*(\d+)\s*$/.exec(env.CMAKE_BUILD_PARALLEL_LEVEL ?? '');
  if (chosen && Number(chosen[1]) > 0) return Number(chosen[1]);
  // A quota of 1.5 CPUs keeps one compiler busy, not two.
  const jobs = cpuLimit === null ? available : Math.min(available, Math.floor(cpuLimit));
  return Math.max(1, jobs);
}

if (require.main === module) process.stdout.write(`${buildJobs()}\n`);

module.exports = { buildJobs, cgroupCpuLimit };
