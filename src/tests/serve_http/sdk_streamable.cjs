// The official MCP TypeScript SDK client drives `vorn serve` over
// Streamable HTTP. Run by sdk_streamable.sh, which starts the server.
'use strict';
const { createRequire } = require('module');
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const sdk = createRequire(path.join(process.env.SDK_DIR, 'package.json'));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = sdk('@modelcontextprotocol/sdk/client/streamableHttp.js');
const { LoggingMessageNotificationSchema } = sdk('@modelcontextprotocol/sdk/types.js');

function withTimeout(p, ms, what) {
  return Promise.race([p, new Promise((_, rej) => setTimeout(() => rej(new Error(`timed out: ${what}`)), ms))]);
}

async function main() {
  fs.writeFileSync(path.join(process.env.WORKSPACE, 'hello.txt'), 'hello over http\n');
  const transport = new StreamableHTTPClientTransport(new URL(process.env.MCP_URL));
  const client = new Client({ name: 'vorn-http-interop-test', version: '1.0.0' });
  const logs = [];
  let gotLog;
  const logArrived = new Promise((resolve) => { gotLog = resolve; });
  client.setNotificationHandler(LoggingMessageNotificationSchema, (n) => { logs.push(n.params); gotLog(); });

  await withTimeout(client.connect(transport), 60000, 'connect');
  assert.deepStrictEqual(client.getServerVersion(), { name: 'vorn', version: '0.1.0' });
  assert.match(transport.sessionId, /^[0-9a-f]{32}$/);
  console.log('ok   connected, session', transport.sessionId);

  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  for (const n of ['read_file', 'write_file', 'run_command']) assert.ok(names.includes(n), `${n} listed`);
  console.log('ok   tools/list:', names.join(', '));

  const read = await client.callTool({ name: 'read_file', arguments: { path: 'hello.txt' } });
  assert.notStrictEqual(read.isError, true, JSON.stringify(read));
  assert.match(read.content[0].text, /hello over http/);
  console.log('ok   read_file allowed and executed');

  const denied = await client.callTool({ name: 'write_file', arguments: { path: 'x.txt', content: 'no' } });
  assert.strictEqual(denied.isError, true);
  assert.match(denied.content[0].text, /^denied: write_file — missing_capability:fs\.write/);
  console.log('ok   write_file denied:', denied.content[0].text);

  await withTimeout(logArrived, 60000, 'log notification');
  const deny = await withTimeout((async () => {
    for (;;) {
      const hit = logs.find((l) => l.data && l.data.decision === 'deny');
      if (hit) return hit;
      await new Promise((r) => setTimeout(r, 50));
    }
  })(), 60000, 'deny notification');
  assert.strictEqual(deny.level, 'warning');
  assert.strictEqual(deny.logger, 'vorn.gateway');
  assert.deepStrictEqual(deny.data, {
    decision: 'deny', outcome: 'denied', principal: '', reason: 'missing_capability:fs.write', tool: 'write_file',
  });
  console.log('ok   notifications/message for the denied call:', JSON.stringify(deny));

  // logging/setLevel filters what the session is sent. At "error" neither
  // a denied call (warning) nor an allowed one (info) is reported; back at
  // "warning" the next denied call is. Pushes keep their order, so once that
  // one has arrived, nothing filtered can still be on its way.
  assert.deepStrictEqual(await client.setLoggingLevel('error'), {});
  const before = logs.length;
  await client.callTool({ name: 'write_file', arguments: { path: 'y.txt', content: 'no' } });
  await client.callTool({ name: 'read_file', arguments: { path: 'hello.txt' } });
  assert.deepStrictEqual(await client.setLoggingLevel('warning'), {});
  const shell = await client.callTool({ name: 'run_command', arguments: { command: 'true' } });
  assert.strictEqual(shell.isError, true);
  await withTimeout((async () => {
    while (!logs.slice(before).some((l) => l.data && l.data.tool === 'run_command'))
      await new Promise((r) => setTimeout(r, 50));
  })(), 60000, 'run_command notification');
  assert.deepStrictEqual(logs.slice(before).map((l) => [l.level, l.data.tool]), [['warning', 'run_command']]);
  console.log('ok   logging/setLevel: below the level nothing is sent, at it the notification arrives');

  await transport.terminateSession();
  assert.strictEqual(transport.sessionId, undefined);
  console.log('ok   session terminated');
  await client.close();
}

main().then(() => process.exit(0), (e) => { console.error('FAIL', e); process.exit(1); });
