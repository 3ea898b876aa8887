// Interoperability: the official MCP TypeScript SDK client drives
// `vorn serve` over stdio. Run by sdk_stdio.sh, which installs the SDK and
// makes the scratch directories.
'use strict';
const { createRequire } = require('module');
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const sdk = createRequire(path.join(process.env.SDK_DIR, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');

const checks = [];
function check(name, fn) { checks.push({ name, fn }); }

async function main() {
  const ws = process.env.WORKSPACE;
  const greeting = 'hello from the workspace\nsecond line é\n';
  fs.writeFileSync(path.join(ws, 'hello.txt'), greeting);

  const env = { ...process.env, VORN_WORKSPACE: ws, VORN_AUDIT_DB: process.env.AUDIT_DB };
  for (const k of ['VORN_HTTP_ADDR', 'VORN_PROFILE', 'VORN_POLICY_FILE', 'VORN_MAX_CALLS',
                   'VORN_MAX_CALLS_PER_TOOL', 'VORN_RATE_PER_MIN', 'VORN_AUDIT_KEY', 'VORN_AUDIT_KEY_FILE'])
    delete env[k];
  const transport = new StdioClientTransport({
    command: process.env.VORN_EXE, args: ['serve'], env, cwd: ws, stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr.on('data', (d) => { stderr += d; });
  const client = new Client({ name: 'vorn-interop-test', version: '1.0.0' });

  check('connects and learns the server', async () => {
    await client.connect(transport);
    assert.deepStrictEqual(client.getServerVersion(), { name: 'vorn', version: '0.1.0' });
    assert.match(client.getInstructions(), /^Vorn governs every tool call/);
    assert.deepStrictEqual(client.getServerCapabilities(), { tools: { listChanged: false }, logging: {} });
  });
  check('ping answers', async () => {
    assert.deepStrictEqual(await client.ping(), {});
  });
  check('logging/setLevel answers {} and an unknown level is invalid params', async () => {
    assert.deepStrictEqual(await client.setLoggingLevel('warning'), {});
    const { z } = sdk('zod');
    await assert.rejects(client.request({ method: 'logging/setLevel', params: { level: 'loud' } }, z.object({}).passthrough()),
      (e) => e.code === -32602);
  });
  check('lists the five tools in catalogue order', async () => {
    const { tools } = await client.listTools();
    assert.deepStrictEqual(tools.map((t) => t.name),
      ['read_file', 'write_file', 'http_fetch', 'run_code', 'run_command']);
    const read = tools[0];
    assert.strictEqual(read.description, 'Read a file within the workspace.');
    assert.deepStrictEqual(read.inputSchema.required, ['path']);
  });
  check('read_file returns the workspace file', async () => {
    const r = await client.callTool({ name: 'read_file', arguments: { path: 'hello.txt' } });
    assert.ok(!r.isError, JSON.stringify(r));
    assert.strictEqual(r.content.length, 1);
    assert.strictEqual(r.content[0].type, 'text');
    assert.strictEqual(r.content[0].text, greeting);
  });
  check('write_file is refused for the reviewer profile', async () => {
    const r = await client.callTool({ name: 'write_file', arguments: { path: 'x.txt', content: 'y' } });
    assert.strictEqual(r.isError, true);
    assert.strictEqual(r.content[0].text, 'denied: write_file — missing_capability:fs.write');
    assert.ok(!fs.existsSync(path.join(ws, 'x.txt')));
  });
  check('an unknown method is a JSON-RPC error and the session goes on', async () => {
    const { z } = sdk('zod');
    await assert.rejects(client.request({ method: 'resources/templates/list', params: {} }, z.object({}).passthrough()),
      (e) => e.code === -32601);
    const { tools } = await client.listTools();
    assert.strictEqual(tools.length, 5);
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
  if (failed) console.log(`--- vorn stderr ---\n${stderr}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.log(`not ok: ${e && e.stack || e}`); process.exit(1); });
