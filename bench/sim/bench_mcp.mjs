// A round trip through plenvik --mcp with the protocol's own TypeScript client (a tap,
// then the state, each a tools/call answered before the next is sent) against the same
// through --control (a line, its reply, a line, its reply), in one run: both servers
// stay up, and rounds of each go by turns.
//   run-with-sdk bench_mcp.mjs   (PLENVIK_NATIVE and PLENVIK_MCP_TEST_DEPS set, as
//                                 scripts/run-benchmarks does)
import { spawn } from 'child_process';
import { createRequire } from 'module';
import path from 'path';

const kTrips = 500;  // a round
const kRounds = 7;

const native = process.env.PLENVIK_NATIVE;
const deps = process.env.PLENVIK_MCP_TEST_DEPS;
if (!native || !deps) throw new Error('set PLENVIK_NATIVE and PLENVIK_MCP_TEST_DEPS');
const require = createRequire(path.join(deps, 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const now = () => Number(process.hrtime.bigint()) / 1000;  // microseconds

const client = new Client({ name: 'plenvik-bench', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: native, args: ['--mcp'], stderr: 'inherit' }));
await client.listTools();  // the client checks state's results against its schema from here on

// A server that answers each line sent with one line: --control, and --mcp spoken by
// hand, which tells the server's share of the SDK's round trip from the client's.
function lineServer(args) {
  const child = spawn(native, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  let pending = '';
  const waiting = [];
  child.stdout.on('data', (chunk) => {
    pending += chunk;
    for (let end; (end = pending.indexOf('\n')) >= 0;) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      waiting.shift()(line);
    }
  });
  const ask = (line) => new Promise((resolve) => {
    waiting.push(resolve);
    child.stdin.write(line + '\n');
  });
  const close = () => {
    child.stdin.end();
    return new Promise((resolve) => child.on('exit', resolve));
  };
  return { ask, close };
}
const control = lineServer(['--control']);
const raw = lineServer(['--mcp']);
let id = 0;
const rawCall = async (name, args) => {
  const reply = JSON.parse(await raw.ask(JSON.stringify(
    { jsonrpc: '2.0', id: ++id, method: 'tools/call', params: { name, arguments: args } })));
  if (!reply.result || reply.result.isError) throw new Error(`${name} refused`);
  return reply.result;
};

const key = (i) => (i % 2 ? 'left' : 'right');
async function mcpRound() {
  const start = now();
  for (let i = 0; i < kTrips; i++) {
    await client.callTool({ name: 'tap', arguments: { key: key(i) } });
    const state = await client.callTool({ name: 'state' });
    if (state.structuredContent.ended !== 0) throw new Error('the application ended');
  }
  return (now() - start) / kTrips;
}
async function controlRound() {
  const start = now();
  for (let i = 0; i < kTrips; i++) {
    if ((await control.ask(`tap ${key(i)}`)) !== 'ok') throw new Error('tap refused');
    if (!(await control.ask('state')).startsWith('ok {')) throw new Error('state refused');
  }
  return (now() - start) / kTrips;
}
async function rawRound() {
  const start = now();
  for (let i = 0; i < kTrips; i++) {
    await rawCall('tap', { key: key(i) });
    if ((await rawCall('state', {})).structuredContent.ended !== 0) throw new Error('the application ended');
  }
  return (now() - start) / kTrips;
}

for (const round of [mcpRound, controlRound, rawRound]) await round();  // warmed up first
const mcp = [];
const line = [];
const byHand = [];
const ratios = [];
const rawRatios = [];
for (let round = 0; round < kRounds; round++) {
  mcp.push(await mcpRound());
  line.push(await controlRound());
  byHand.push(await rawRound());
  ratios.push(mcp[round] / line[round]);
  rawRatios.push(byHand[round] / line[round]);
}
const rounds = `median of ${kRounds} rounds of ${kTrips}`;
console.log(`mcp_round_trip / control_round_trip = ${median(mcp).toFixed(1)} us / ` +
            `${median(line).toFixed(1)} us = ${median(ratios).toFixed(2)}x, tap then state, ` +
            `${rounds} (no goal: the SDK's client against a pipe's lines)`);
console.log(`mcp_round_trip by hand / control_round_trip = ${median(byHand).toFixed(1)} us / ` +
            `${median(line).toFixed(1)} us = ${median(rawRatios).toFixed(2)}x, ${rounds} ` +
            '(no goal: the same JSON-RPC lines without the SDK, the server\'s share)');
await client.close();
await control.close();
await raw.close();
