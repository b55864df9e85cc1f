// Connects the official MCP TypeScript SDK client to `velmarune-vault mcp` the way an
// assistant application does, lists the tools, calls both and fails on any error, including
// errors the SDK only reports through onerror.
// Usage: node sdk_client_test.mjs PATH_TO_VELMARUNE_VAULT
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const executable = process.argv[2];
if (!executable) throw new Error('usage: node sdk_client_test.mjs PATH_TO_VELMARUNE_VAULT');

const reported = [];
const transport = new StdioClientTransport({ command: executable, args: ['mcp'], stderr: 'pipe' });
let serverErrors = '';
transport.stderr?.on('data', (chunk) => { serverErrors += chunk; });
const client = new Client({ name: 'velmarune-sdk-test', version: '1.0.0' });
client.onerror = (error) => reported.push(`client: ${error}`);

const checks = [];
const check = async (name, body) => {
  await body();
  checks.push(name);
};

try {
  await check('connect', async () => {
    await client.connect(transport);
    assert.deepEqual(client.getServerVersion(), { name: 'velmarune-vault', version: '0.1.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    assert.match(client.getInstructions() ?? '', /pass_store/);
  });

  await check('ping', async () => {
    assert.deepEqual(await client.ping(), {});
  });

  await check('tools/list', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), ['pass_store', 'seal']);
    for (const tool of tools) {
      assert.ok(tool.title && tool.description && tool.inputSchema && tool.outputSchema);
    }
    const seal = tools.find((tool) => tool.name === 'seal');
    assert.equal(seal.annotations.readOnlyHint, true);
    assert.equal(seal.annotations.idempotentHint, true);
  });

  await check('tools/call seal', async () => {
    const result = await client.callTool({ name: 'seal', arguments: { secret: 'abc' } });
    assert.equal(result.isError, false);
    assert.equal(result.structuredContent.sealed_bytes, 3);
    assert.match(result.structuredContent.expected_digest, /^[0-9a-f]{64}$/);
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  });

  await check('tools/call pass_store', async () => {
    const result = await client.callTool({
      name: 'pass_store',
      arguments: { service: 'github', user: 'octocat', secret: 'hunter2' },
    });
    assert.equal(result.isError, false);
    assert.deepEqual(result.structuredContent, { service: 'github', status: 'stored' });
  });

  await check('unknown tool', async () => {
    await assert.rejects(client.callTool({ name: 'unseal', arguments: {} }), /Unknown tool: unseal/);
  });
} finally {
  await client.close();
}

assert.deepEqual(reported, [], `the SDK reported errors:\n${reported.join('\n')}`);
assert.equal(serverErrors, '', 'the server wrote to standard error');
console.log(`${checks.length} passed, 0 failed`);
