// The official MCP TypeScript SDK client drives `vorn serve` over HTTP+SSE
// with its SSEClientTransport. Run by sdk_sse.sh, which starts the server.
'use strict';
const { createRequire } = require('module');
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const sdk = createRequire(path.join(process.env.SDK_DIR, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { SSEClientTransport } = sdk('@modelcontextprotocol/sdk/client/sse.js');

function withTimeout(p, ms, what) {
  let timer;
  return Promise.race([
    p.finally(() => clearTimeout(timer)),
    new Promise((_, rej) => { timer = setTimeout(() => rej(new Error(`timed out: ${what}`)), ms); }),
  ]);
}

// The server serves one SSE client at a time: a client that has just closed
// may still hold the slot for a moment, which a new stream sees as 409.
async function connect(name) {
  for (let attempt = 1; ; attempt++) {
    const client = new Client({ name, version: '1.0.0' });
    const transport = new SSEClientTransport(new URL(process.env.SSE_URL));
    try {
      await withTimeout(client.connect(transport), 60000, 'connect');
      return client;
    } catch (e) {
      await client.close().catch(() => {});
      if (attempt >= 100 || !/409/.test(String(e && e.message))) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

async function main() {
  fs.writeFileSync(path.join(process.env.WORKSPACE, 'hello.txt'), 'hello over sse\n');
  const client = await connect('vorn-sse-interop-test');
  assert.deepStrictEqual(client.getServerVersion(), { name: 'vorn', version: '0.1.0' });
  assert.deepStrictEqual(client.getServerCapabilities(), { tools: { listChanged: false }, logging: {} });
  console.log('ok   connected over HTTP+SSE (endpoint event followed)');

  const { tools } = await client.listTools();
  assert.deepStrictEqual(tools.map((t) => t.name), ['read_file', 'write_file', 'http_fetch', 'run_code', 'run_command']);
  console.log('ok   tools/list:', tools.map((t) => t.name).join(', '));

  const read = await client.callTool({ name: 'read_file', arguments: { path: 'hello.txt' } });
  assert.notStrictEqual(read.isError, true, JSON.stringify(read));
  assert.match(read.content[0].text, /hello over sse/);
  console.log('ok   read_file allowed and executed');

  const denied = await client.callTool({ name: 'write_file', arguments: { path: 'x.txt', content: 'no' } });
  assert.strictEqual(denied.isError, true);
  assert.strictEqual(denied.content[0].text, 'denied: write_file — missing_capability:fs.write');
  assert.ok(!fs.existsSync(path.join(process.env.WORKSPACE, 'x.txt')));
  console.log('ok   write_file denied:', denied.content[0].text);

  assert.deepStrictEqual(await client.ping(), {});
  assert.deepStrictEqual(await client.setLoggingLevel('error'), {});
  console.log('ok   ping and logging/setLevel answered');
  await client.close();

  // Closing frees the one client slot: a second client connects and is served.
  const again = await connect('vorn-sse-interop-test-2');
  const second = await again.listTools();
  assert.strictEqual(second.tools.length, 5);
  console.log('ok   a second client connects after the first closed');
  await again.close();
}

main().then(() => process.exit(0), (e) => { console.error('FAIL', e); process.exit(1); });
