// plenvik --mcp driven by the protocol's own TypeScript client over its stdio transport:
// the tools listed and called, a screenshot against --screenshot of the same run, failed
// expectations and scripts, the exit key and a restart, and bad lines and methods answered
// with their error codes while the session goes on.
//   run-with-sdk protocol_test.mjs   (PLENVIK_NATIVE, PLENVIK_MCP_TEST_DEPS set)
import assert from 'assert/strict';
import { spawnSync } from 'child_process';
import fs from 'fs';
import { createRequire } from 'module';
import os from 'os';
import path from 'path';
import { decodePng } from './png.mjs';

const native = process.env.PLENVIK_NATIVE;
const deps = process.env.PLENVIK_MCP_TEST_DEPS;
if (!native || !deps) throw new Error('set PLENVIK_NATIVE and PLENVIK_MCP_TEST_DEPS');
const require = createRequire(path.join(deps, 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const { EmptyResultSchema, McpError } = require('@modelcontextprotocol/sdk/types.js');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'plenvik-mcp-'));
// No reply depends on time; the limit only stops a hung run.
const patient = { timeout: 600000 };

const transport = new StdioClientTransport({
  command: native, args: ['--mcp'], cwd: scratch, env: process.env, stderr: 'pipe',
});
let serverErrors = '';
transport.stderr.on('data', (chunk) => { serverErrors += chunk; });
const client = new Client({ name: 'plenvik-protocol-test', version: '1.0.0' });
const clientErrors = [];
client.onerror = (error) => clientErrors.push(error);
await client.connect(transport, patient);

const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, patient);
const text = (result) => result.content.map((item) => item.text).join('\n');
async function rejects(promise, code, field) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof McpError, String(error));
    assert.equal(error.code, code, error.message);
    if (field) assert.equal(error.data?.field, field, error.message);
    return true;
  });
}

// The server names itself and its version, as --version does.
const version = spawnSync(native, ['--version']).stdout.toString().trim();
assert.deepEqual(client.getServerVersion().name, 'plenvik');
assert.equal(`plenvik ${client.getServerVersion().version}`, version);
assert.ok(client.getServerCapabilities().tools);

const { tools } = await client.listTools({}, patient);
assert.deepEqual(tools.map((tool) => tool.name).sort(),
  ['expect', 'hash', 'press', 'release', 'restart', 'run_script', 'screenshot', 'state',
    'tap', 'type', 'wait']);
for (const tool of tools) {
  assert.equal(tool.inputSchema.type, 'object', tool.name);
  assert.ok(tool.description.length > 20, tool.name);
}

// 6*7= on the keypad; the state as structured content and as the state line.
const typed = await call('type', { text: '6*7=' });
assert.ok(!typed.isError, text(typed));
const state = await call('state');
assert.equal(state.structuredContent.text, '42');
assert.equal(state.structuredContent.ended, 0);
assert.deepEqual(JSON.parse(text(state)), state.structuredContent);

// The screenshot's pixels are those --screenshot writes after the same keys, at 1:1 and
// scaled twice, nearest-neighbour.
const reference = path.join(scratch, 'reference.png');
const shot = spawnSync(native, ['--headless', '--type', '6*7=', '--screenshot', reference]);
assert.equal(shot.status, 0, shot.stderr.toString());
const expected = decodePng(fs.readFileSync(reference));
const image = (result) => {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'image');
  assert.equal(result.content[0].mimeType, 'image/png');
  return decodePng(Buffer.from(result.content[0].data, 'base64'));
};
const picture = image(await call('screenshot'));
assert.equal(picture.width, expected.width);
assert.equal(picture.height, expected.height);
assert.ok(picture.rgb.equals(expected.rgb), 'the screenshot differs from --screenshot');
const zoomed = image(await call('screenshot', { zoom: 2 }));
assert.equal(zoomed.width, 2 * expected.width);
assert.equal(zoomed.height, 2 * expected.height);
for (const [x, y] of [[0, 0], [17, 33], [expected.width - 1, expected.height - 1]]) {
  for (const [dx, dy] of [[0, 0], [1, 1]]) {
    const at = ((2 * y + dy) * zoomed.width + 2 * x + dx) * 3;
    const from = (y * expected.width + x) * 3;
    assert.ok(zoomed.rgb.subarray(at, at + 3).equals(expected.rgb.subarray(from, from + 3)), `${x},${y}`);
  }
}

// A failed expectation is a tool result marked as an error, with its message.
const held = await call('expect', { line: 'expect-text "42"' });
assert.ok(!held.isError, text(held));
const failed = await call('expect', { line: 'expect-text "41"' });
assert.equal(failed.isError, true);
assert.equal(text(failed), 'expect-text: expected "41", found "42"');

// A failing script: passed or not, and the line and message where it stopped.
const script = await call('run_script', { script: 'tap clear\ntype 2+2=\nexpect-text "5"\ntype 1\n' });
assert.equal(script.isError, true);
assert.equal(script.structuredContent.passed, false);
assert.equal(script.structuredContent.line, 3);
assert.equal(script.structuredContent.message, 'expect-text: expected "5", found "4"');
assert.match(text(script), /line 3: expect-text: expected "5", found "4"/);
const passing = await call('run_script', { script: 'expect-text "4"\n' });
assert.ok(!passing.isError, text(passing));
assert.equal(passing.structuredContent.passed, true);

// The exit key ends the application; the event tools say so; restart brings it back.
const exit = await call('tap', { key: 'exit' });
assert.ok(!exit.isError, text(exit));
const after = await call('tap', { key: 'select' });
assert.equal(after.isError, true);
assert.match(text(after), /the application has ended/);
assert.equal((await call('state')).structuredContent.ended, 1);
const restarted = await call('restart');
assert.ok(!restarted.isError, text(restarted));
const fresh = await call('state');
assert.equal(fresh.structuredContent.ended, 0);
assert.equal(fresh.structuredContent.text, '');
// A key by its code: select (11) enters the highlighted "5".
assert.ok(!(await call('tap', { key: 11 })).isError);
assert.equal((await call('state')).structuredContent.text, '5');

// Unknown methods and bad arguments: the protocol's error codes, naming the field.
await rejects(client.request({ method: 'plenvik/evaluate', params: {} }, EmptyResultSchema, patient), -32601);
await rejects(call('type', { text: 5 }), -32602, 'text');
await rejects(call('tap', { key: 'enter' }), -32602, 'key');
await rejects(call('wait', { milliseconds: -5 }), -32602, 'milliseconds');
await rejects(call('screenshot', { zoom: 0 }), -32602, 'zoom');
await rejects(call('no_such_tool'), -32602, 'name');

// Lines that are not JSON, written straight to the server's standard input (the
// transport sends only well-formed messages): each gets a parse error, and the session
// goes on. The client cannot match a reply without an id to a request and reports it.
const replies = [];
transport._process.stdout.on('data', (chunk) => replies.push(chunk.toString()));
transport._process.stdin.write('this is not JSON\n{"jsonrpc":"2.0","id":\n');
await client.ping(patient);
const parseErrors = replies.join('').split('\n').filter((line) => line.includes('"code":-32700'));
assert.equal(parseErrors.length, 2, replies.join(''));
for (const line of parseErrors) assert.equal(JSON.parse(line).id, null);
assert.equal(clientErrors.length, 2, clientErrors.join('\n'));
const goesOn = await call('type', { text: '9' });
assert.ok(!goesOn.isError);
assert.equal((await call('state')).structuredContent.text, '59');

// Closing the server's input ends the application normally: exit status 0, nothing said.
const exited = new Promise((resolve) => transport._process.on('exit', (code) => resolve(code)));
transport._process.stdin.end();
assert.equal(await exited, 0);
assert.equal(serverErrors, '');
await client.close();
fs.rmSync(scratch, { recursive: true, force: true });
console.log('mcp protocol: every check held');
