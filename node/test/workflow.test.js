'use strict';
// .github/workflows/prebuild.yml, which cannot run here: parsed as YAML and
// checked for what would make it fail or publish the wrong thing on GitHub.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const YAML = require('yaml');
const { PLATFORMS } = require('../../lib/prebuilt.js');

const root = path.join(__dirname, '..', '..');
const file = path.join(root, '.github', 'workflows', 'prebuild.yml');
const text = fs.readFileSync(file, 'utf8');

describe('the release workflow', () => {
  const document = YAML.parseDocument(text, { prettyErrors: true, uniqueKeys: true });
  const workflow = document.toJS();
  const jobs = workflow.jobs ?? {};
  const steps = Object.entries(jobs).flatMap(([job, body]) => (body.steps ?? []).map((step) => ({ job, step })));

  test('is YAML without errors, warnings or repeated keys', () => {
    assert.deepEqual(document.errors.map(String), []);
    assert.deepEqual(document.warnings.map(String), []);
    assert.equal(typeof workflow.name, 'string');
    assert.ok(workflow.on && typeof workflow.on === 'object');
  });

  test('builds each platform package once, on a runner of its system', () => {
    const entries = jobs.build.strategy.matrix.include;
    assert.deepEqual(entries.map((entry) => entry.platform).sort(), [...PLATFORMS].sort());
    for (const entry of entries) {
      const system = entry.platform.split('-')[0];
      const runner = { linux: /^ubuntu-/, darwin: /^macos-/, win32: /^windows-/ }[system];
      assert.match(entry.runner, runner, entry.platform);
      if (entry.platform.endsWith('-arm64-gnu')) assert.match(entry.runner, /-arm$/);
      if (entry.platform.endsWith('-musl')) assert.match(entry.container, /alpine/);
    }
  });

  test('every job and step is well formed: a runner, steps that each use an action or run a command, needs that exist', () => {
    for (const [name, job] of Object.entries(jobs)) {
      assert.ok(job['runs-on'], `${name} has runs-on`);
      assert.ok(Array.isArray(job.steps) && job.steps.length > 0, `${name} has steps`);
      for (const needed of [job.needs ?? []].flat()) assert.ok(jobs[needed], `${name} needs ${needed}`);
    }
    for (const { job, step } of steps) {
      const kinds = ['uses', 'run'].filter((key) => key in step);
      assert.equal(kinds.length, 1, `${job}: ${JSON.stringify(step)}`);
      if (step.uses) assert.match(step.uses, /^[\w.-]+\/[\w.-]+(\/[\w./-]+)?@[\w.-]+$/, step.uses);
      for (const key of Object.keys(step)) {
        assert.ok(['name', 'id', 'if', 'uses', 'run', 'with', 'env', 'shell', 'working-directory', 'continue-on-error', 'timeout-minutes'].includes(key), `${job}: step key ${key}`);
      }
    }
  });

  test('names only matrix values its matrix defines', () => {
    const defined = new Set(jobs.build.strategy.matrix.include.flatMap((entry) => Object.keys(entry)));
    for (const [, name] of text.matchAll(/\$\{\{[^}]*?\bmatrix\.([\w-]+)/g)) assert.ok(defined.has(name), `matrix.${name}`);
    for (const [, name] of text.matchAll(/\bmatrix\.([\w-]+)\s*[!=]=/g)) assert.ok(defined.has(name), `matrix.${name}`);
  });

  test('runs files that exist, and tests that exist', () => {
    const commands = steps.filter(({ step }) => step.run).map(({ step }) => step.run).join('\n');
    const named = [...commands.matchAll(/(?:^|\s)((?:scripts|node\/test)\/[\w./-]+\.(?:js|sh))/g)].map((m) => m[1]);
    assert.ok(named.includes('scripts/fetch-tbb-source.sh') && named.includes('scripts/pack.js'), named.join(' '));
    for (const name of named) assert.ok(fs.existsSync(path.join(root, name)), name);
    const scripts = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).scripts;
    for (const [, script] of commands.matchAll(/npm run ([\w:-]+)/g)) assert.ok(scripts[script], `npm run ${script}`);
  });

  test('publishes only from a version tag, after every build, each artifact where the packer looks for it', () => {
    const publish = jobs.publish;
    assert.deepEqual([publish.needs].flat(), ['build']);
    assert.match(publish.if, /startsWith\(github\.ref, 'refs\/tags\/v'\)/);
    const upload = jobs.build.steps.find((step) => step.uses && step.uses.startsWith('actions/upload-artifact@'));
    assert.equal(upload.with.name, 'platform-${{ matrix.platform }}');
    assert.equal(upload.with.path, 'npm/${{ matrix.platform }}/morlin_sourcemap.node');
    const copy = publish.steps.find((step) => step.run && step.run.includes('artifacts/platform-'));
    assert.match(copy.run, /cp "artifacts\/platform-\$platform\/morlin_sourcemap\.node" "npm\/\$platform\/"/);
    // The platform packages go first: the main package must not be published naming ones that are not.
    const release = publish.steps.find((step) => step.run && step.run.includes('npm publish'));
    assert.ok(release.run.indexOf('tail -n +2') < release.run.indexOf('head -n 1'), release.run);
    // The token comes from a secret and only into the publishing step.
    assert.equal(release.env.NODE_AUTH_TOKEN, '${{ secrets.NPM_TOKEN }}');
    assert.doesNotMatch(text.replace(release.env.NODE_AUTH_TOKEN, ''), /secrets\./);
    assert.deepEqual(workflow.permissions, { contents: 'read' });
  });
});
