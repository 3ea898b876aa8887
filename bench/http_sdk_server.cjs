// The comparison server of the Streamable HTTP benchmark: the official MCP
// TypeScript SDK's Streamable HTTP server with one tool, write_file, that
// answers every call with an error result (as vorn answers a denied call).
// Prints its port on standard output once listening.
'use strict';
const { createRequire } = require('module');
const http = require('http');
const path = require('path');
const { randomUUID } = require('crypto');

const sdk = createRequire(path.join(process.env.SDK_DIR, 'package.json'));
const { Server } = sdk('@modelcontextprotocol/sdk/server/index.js');
const { StreamableHTTPServerTransport } = sdk('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { ListToolsRequestSchema, CallToolRequestSchema, isInitializeRequest } = sdk('@modelcontextprotocol/sdk/types.js');

const transports = new Map();

function newServer() {
  const server = new Server({ name: 'sdk-bench', version: '1.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({
    tools: [{ name: 'write_file', inputSchema: { type: 'object', properties: { path: { type: 'string' }, content: { type: 'string' } } } }],
  }));
  server.setRequestHandler(CallToolRequestSchema, async (req) => ({
    content: [{ type: 'text', text: `denied: ${req.params.name} — missing_capability:fs.write` }],
    isError: true,
  }));
  return server;
}

const httpServer = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', async () => {
    let body;
    if (chunks.length) {
      try { body = JSON.parse(Buffer.concat(chunks).toString('utf8')); } catch { res.writeHead(400).end(); return; }
    }
    const sid = req.headers['mcp-session-id'];
    let t = sid && transports.get(sid);
    if (!t) {
      if (req.method !== 'POST' || !isInitializeRequest(body)) { res.writeHead(400).end(); return; }
      t = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        enableJsonResponse: true,
        onsessioninitialized: (id) => transports.set(id, t),
      });
      await newServer().connect(t);
    }
    await t.handleRequest(req, res, body);
  });
});
httpServer.listen(0, '127.0.0.1', () => { console.log(httpServer.address().port); });
