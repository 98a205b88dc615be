'use strict';
// scripts/build-jobs.js: how many compilers a build from source runs at once.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { buildJobs, cgroupCpuLimit } = require('../../scripts/build-jobs.js');

// A file system of the given files; any other read fails as a missing file does.
const files = (contents) => ({
  readFile: (file) => {
    if (Object.hasOwn(contents, file)) return contents[file];
    throw Object.assign(new Error(`ENOENT: ${file}`), { code: 'ENOENT' });
  },
});

test('a cgroup quota is read from the own cgroup and every one above it, the smallest holding', () => {
  const cases = [
    { name: 'no cgroup file', files: {}, limit: null },
    { name: 'v2, no quota anywhere', files: { '/proc/self/cgroup': '0::/a/b\n', '/sys/fs/cgroup/a/b/cpu.max': 'max 100000\n' }, limit: null },
    { name: 'v2, the own cgroup', files: { '/proc/self/cgroup': '0::/a\n', '/sys/fs/cgroup/a/cpu.max': '200000 100000\n' }, limit: 2 },
    {
      name: 'v2, a parent smaller than the own',
      files: {
        '/proc/self/cgroup': '0::/a/b\n',
        '/sys/fs/cgroup/a/b/cpu.max': '400000 100000\n',
        '/sys/fs/cgroup/a/cpu.max': '150000 100000\n',
      },
      limit: 1.5,
    },
    {
      name: 'v1, cpu and cpuacct mounted together',
      files: {
        '/proc/self/cgroup': '4:memory:/x\n3:cpu,cpuacct:/docker/x\n',
        '/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us': '300000\n',
        '/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us': '100000\n',
      },
      limit: 3,
    },
    {
      name: 'v1, no quota (-1)',
      files: {
        '/proc/self/cgroup': '1:cpu:/\n',
        '/sys/fs/cgroup/cpu/cpu.cfs_quota_us': '-1\n',
        '/sys/fs/cgroup/cpu/cpu.cfs_period_us': '100000\n',
      },
      limit: null,
    },
    { name: 'v2, a file that says nothing', files: { '/proc/self/cgroup': '0::/\n', '/sys/fs/cgroup/cpu.max': 'garbage\n' }, limit: null },
  ];
  for (const c of cases) assert.equal(cgroupCpuLimit(files(c.files)), c.limit, c.name);
});

test('jobs: CMAKE_BUILD_PARALLEL_LEVEL where set, else the CPUs the process may use, never below one', () => {
  const cases = [
    { env: {}, available: 15, cpuLimit: null, jobs: 15 },
    { env: {}, available: 15, cpuLimit: 4, jobs: 4 },
    { env: {}, available: 2, cpuLimit: 8, jobs: 2 },
    { env: {}, available: 15, cpuLimit: 1.5, jobs: 1 },
    { env: {}, available: 15, cpuLimit: 0.5, jobs: 1 },
    { env: { CMAKE_BUILD_PARALLEL_LEVEL: '3' }, available: 15, cpuLimit: 2, jobs: 3 },
    { env: { CMAKE_BUILD_PARALLEL_LEVEL: '' }, available: 6, cpuLimit: null, jobs: 6 },
    { env: { CMAKE_BUILD_PARALLEL_LEVEL: 'lots' }, available: 6, cpuLimit: null, jobs: 6 },
  ];
  for (const c of cases) assert.equal(buildJobs(c), c.jobs, JSON.stringify(c));
});
