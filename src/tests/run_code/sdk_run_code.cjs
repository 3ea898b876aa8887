// The official MCP TypeScript SDK client calls `run_code` on `vorn serve`
// over stdio: ordinary scripts answer their result, hostile ones (endless
// loops, endless recursion, huge strings, endless allocation) are contained,
// and after each the same session serves the next call. Run by
// sdk_run_code.sh, which installs the SDK and makes the scratch directories.
'use strict';
const { createRequire } = require('module');
const { execFileSync } = require('child_process');
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const sdk = createRequire(path.join(process.env.SDK_DIR, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');

// A contained run may take long on a slow, sanitized build: no deadline
// short of the test's own.
const CALL_OPTIONS = { timeout: 900000, maxTotalTimeout: 900000 };

const STEP_LIMIT = 'step limit exceeded \u2014 execution aborted (possible non-terminating computation)';
const ALLOCATION_LIMIT = 'allocation limit exceeded \u2014 execution aborted (excessive object allocation)';
const HEAP_LIMIT = 'heap limit exceeded \u2014 execution aborted (excessive property storage)';
const ABORTED = 'sandboxed execution aborted (resource ceiling): ';
const THREW = 'sandboxed code threw: ';

const checks = [];
function check(name, fn) { checks.push({ name, fn }); }

async function main() {
  const ws = process.env.WORKSPACE;
  const env = { ...process.env, VORN_WORKSPACE: ws, VORN_AUDIT_DB: process.env.AUDIT_DB, VORN_PROFILE: 'reviewer' };
  for (const k of ['VORN_HTTP_ADDR', 'VORN_MAX_PROFILE', 'VORN_POLICY_FILE', 'VORN_MAX_CALLS',
                   'VORN_MAX_CALLS_PER_TOOL', 'VORN_RATE_PER_MIN', 'VORN_AUDIT_KEY', 'VORN_AUDIT_KEY_FILE'])
    delete env[k];
  const transport = new StdioClientTransport({
    command: process.env.VORN_EXE, args: ['serve'], env, cwd: ws, stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr.on('data', (d) => { stderr += d; });
  const client = new Client({ name: 'vorn-run-code-test', version: '1.0.0' });

  // Every run_code call goes through `call`, which keeps the outcome the
  // audit log must show for it: contained when the caller got an error.
  const expected = [];
  const call = async (args) => {
    const r = await client.callTool({ name: 'run_code', arguments: args }, undefined, CALL_OPTIONS);
    expected.push(r.isError ? 'contained' : 'executed');
    return r;
  };
  const run = (source, extra = {}) => call({ source, ...extra });
  const expectText = (r, text, isError) => {
    assert.strictEqual(r.content.length, 1, JSON.stringify(r));
    assert.strictEqual(r.content[0].type, 'text');
    assert.strictEqual(r.content[0].text, text);
    if (isError) assert.strictEqual(r.isError, true, JSON.stringify(r));
    else assert.ok(!r.isError, JSON.stringify(r));
  };
  // The call after every contained run: the gateway is still serving.
  const next = async () => {
    expectText(await run('[1,2,3,4].reduce((a,b)=>a+b,0)'), 'sandboxed run completed.\nresult: 10', false);
  };

  check('connects and lists run_code', async () => {
    await client.connect(transport);
    const { tools } = await client.listTools();
    const rc = tools.find((t) => t.name === 'run_code');
    assert.ok(rc, 'run_code is listed');
    assert.deepStrictEqual(rc.inputSchema.required, ['language', 'source']);
  });
  check('2 + 3 * 4 gives 14', async () => {
    expectText(await run('2 + 3 * 4', { language: 'javascript' }), 'sandboxed run completed.\nresult: 14', false);
  });
  check('console lines come before the result', async () => {
    expectText(await run("console.log('hi', 1 + 1); console.log([1, 'a']); 'done'", { language: 'js' }),
      'sandboxed run completed.\nconsole:\nhi 2\n[ 1, \'a\' ]\nresult: done', false);
  });
  check('a loop without end is contained by the step ceiling', async () => {
    expectText(await run('for (;;) {}'), ABORTED + STEP_LIMIT, true);
    await next();
  });
  check('catch and finally cannot swallow the step ceiling', async () => {
    expectText(await run('let n = 0; while (true) { try { for (;;) n++; } catch (e) { n = 0; } finally { n--; } }'),
      ABORTED + STEP_LIMIT, true);
    await next();
  });
  check('recursion without end is contained', async () => {
    expectText(await run('function f(n) { return f(n + 1) + 1; } f(0)'),
      THREW + 'Uncaught RangeError: Maximum call stack size exceeded', true);
    await next();
  });
  check('recursion that catches its own overflow is contained', async () => {
    const r = await run('function f() { try { f(); } catch (e) { f(); } } f()');
    assert.strictEqual(r.isError, true, JSON.stringify(r));
    // Steps, or the storage of the error objects it makes: one ceiling ends it.
    assert.match(r.content[0].text, /^sandboxed execution aborted \(resource ceiling\): [a-z]+ limit exceeded \u2014 execution aborted \(/);
    await next();
  });
  check('a string doubled without end is contained', async () => {
    expectText(await run("let s = 'x'; for (;;) s += s;"), THREW + 'Uncaught RangeError: Invalid string length', true);
    await next();
  });
  check('allocation without end is contained', async () => {
    // The object count or the property storage it needs: one ceiling ends it.
    const r = await run('let head = null; for (;;) head = { next: head };');
    assert.strictEqual(r.isError, true, JSON.stringify(r));
    assert.ok([ABORTED + ALLOCATION_LIMIT, ABORTED + HEAP_LIMIT].includes(r.content[0].text), r.content[0].text);
    await next();
  });
  check('a syntax error and a throw are contained', async () => {
    const r = await run('let = ;');
    assert.strictEqual(r.isError, true, JSON.stringify(r));
    assert.match(r.content[0].text, /^sandboxed code has a syntax error: SyntaxError: .* \(at \d+\.\.\d+\)$/);
    expectText(await run("throw 'boom'"), THREW + 'Uncaught boom', true);
    expectText(await run('null.x'), THREW + "Uncaught TypeError: Cannot read properties of null (reading 'x')", true);
    await next();
  });
  check('language and source are checked before any run', async () => {
    expectText(await call({ language: 'JS', source: '1' }),
      "run_code: unsupported language 'JS' \u2014 P0 supports javascript.", true);
    expectText(await call({ language: 'js' }), "run_code: missing 'source' string argument.", true);
    expectText(await call({ source: 7 }), "run_code: missing 'source' string argument.", true);
  });
  check('each run starts from a fresh realm', async () => {
    expectText(await run('globalThis.leak = 42; Array.prototype.sum = 1; leak'),
      'sandboxed run completed.\nresult: 42', false);
    expectText(await run('typeof leak + " " + typeof [].sum'), 'sandboxed run completed.\nresult: undefined undefined',
      false);
  });

  let passed = 0, failed = 0;
  for (const c of checks) {
    try {
      await c.fn();
      passed++;
      console.log(`ok ${c.name}`);
    } catch (e) {
      failed++;
      console.log(`not ok ${c.name}: ${e && e.stack || e}`);
    }
  }
  await client.close();

  // Every call is in the audit log with its outcome.
  try {
    const out = path.join(process.env.SCRATCH, 'audit.jsonl');
    execFileSync(process.env.VORN_EXE, ['export', out], { env, cwd: ws, stdio: ['ignore', 'pipe', 'pipe'] });
    const rows = fs.readFileSync(out, 'utf8').trim().split('\n').map((l) => JSON.parse(l))
      .filter((r) => r.tool === 'run_code');
    assert.deepStrictEqual(rows.map((r) => r.outcome), expected);
    assert.ok(rows.every((r) => r.decision === 'allow' && r.reason === ''), JSON.stringify(rows));
    passed++;
    console.log('ok every run_code call is recorded with its outcome');
  } catch (e) {
    failed++;
    console.log(`not ok every run_code call is recorded with its outcome: ${e && e.stack || e}`);
  }
  if (failed) console.log(`--- vorn stderr ---\n${stderr}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.log(`not ok: ${e && e.stack || e}`); process.exit(1); });
