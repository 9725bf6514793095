// The Node runner against the native simulator: for every example script and a table of
// other command lines, the same standard output, standard error and exit status, and
// screenshots with the same pixels.
//   node node_test.mjs    (PLENVIK_NATIVE, PLENVIK_WEB_DIR, PLENVIK_SOURCE_DIR set)
import { spawnSync } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';

const native = process.env.PLENVIK_NATIVE;
const webDir = process.env.PLENVIK_WEB_DIR;
const source = process.env.PLENVIK_SOURCE_DIR;
const runner = path.join(webDir || '', 'plenvik-headless.mjs');
if (!native || !webDir || !source) throw new Error('set PLENVIK_NATIVE, PLENVIK_WEB_DIR and PLENVIK_SOURCE_DIR');
if (!fs.existsSync(runner)) {
  console.error(`node_test: ${runner} is missing: run make web`);
  process.exit(1);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'plenvik-node-'));
let failures = 0;

function run(program, args, input, cwd) {
  const command = program === 'web' ? [process.execPath, [runner, ...args]] : [native, args];
  const result = spawnSync(command[0], command[1], { input, cwd, timeout: 120000 });
  return { status: result.status, stdout: result.stdout.toString(), stderr: result.stderr.toString() };
}

function check(name, condition, detail) {
  if (condition) return;
  failures++;
  console.error(`FAIL ${name}: ${detail}`);
}

// Runs the same command line both ways, each in a folder of its own, and compares. Each
// of `files` is a picture the Node runner wrote, checked pixel for pixel by the native
// simulator reaching the same screen (`args` and `script`) and expecting it.
function same(name, args, { input, files = [] } = {}) {
  const folders = ['native', 'web'].map((side) => {
    const folder = path.join(scratch, name.replace(/\W+/g, '_'), side);
    fs.mkdirSync(folder, { recursive: true });
    return folder;
  });
  const ours = run('native', args, input, folders[0]);
  const theirs = run('web', args, input, folders[1]);
  check(name, ours.status === theirs.status, `status ${ours.status} natively, ${theirs.status} under Node\n${theirs.stderr}`);
  check(name, ours.stdout === theirs.stdout, `standard output differs:\n--- native\n${ours.stdout.slice(0, 2000)}\n--- Node\n${theirs.stdout.slice(0, 2000)}`);
  check(name, ours.stderr === theirs.stderr, `standard error differs:\n--- native\n${ours.stderr}\n--- Node\n${theirs.stderr}`);
  for (const picture of files) {
    const written = path.join(folders[1], picture.file);
    check(name, fs.existsSync(written), `${picture.file} was not written under Node`);
    if (!fs.existsSync(written)) continue;
    const compared = run('native', ['--headless', ...picture.args, '--events', '-'],
                         `${picture.script}expect-screen ${written}\n`, folders[0]);
    check(name, compared.status === 0, `${picture.file}: not the native pixels\n${compared.stderr}`);
  }
  return { ours, theirs };
}

// Every example, traced, with the hash at its end; through standard input (--events -).
const examples = fs.readdirSync(path.join(source, 'examples')).filter((f) => f.endsWith('.script')).sort();
check('examples', examples.length > 0, 'no examples found');
for (const example of examples) {
  const text = fs.readFileSync(path.join(source, 'examples', example), 'utf8') + '\nhash\n';
  const { ours } = same(`example ${example}`, ['--headless', '--events', '-', '--trace'], { input: text });
  check(`example ${example}`, ours.status === 0 && /^0x[0-9a-f]{16}$/m.test(ours.stdout),
        'the native run did not end with a hash: the comparison would prove little');
}
// The same file by name.
same('events by file', ['--headless', '--events', path.join(source, 'examples', examples[0])]);

// A reference whose header claims 16384 x 16384 pixels and that holds no pixel data: its
// size is refused from the header, before any decoding, both ways.
const hugeReference = path.join(scratch, 'huge.png');
{
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const ihdr = Buffer.alloc(4 + 4 + 13 + 4);
  ihdr.writeUInt32BE(13, 0);
  ihdr.write('IHDR', 4, 'latin1');
  ihdr.writeUInt32BE(16384, 8);
  ihdr.writeUInt32BE(16384, 12);
  ihdr[16] = 8;
  ihdr[17] = 2;
  ihdr.writeUInt32BE(crc(ihdr.subarray(4, 21)), 21);
  fs.writeFileSync(hugeReference, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), ihdr]));
}

const cases = [
  ['typed text traced', ['--headless', '--type', '1+2*3-4*5=', '--trace']],
  ['idle start and exit', ['--headless', '--trace']],
  ['refused firmware', ['--headless', '--firmware', '1.0.3', '--trace', '--screenshot', 'refused.png'],
   { files: [{ file: 'refused.png', args: ['--firmware', '1.0.3'], script: '' }] }],
  ['other product', ['--headless', '--product', 'Another Camera', '--firmware', '0.0.1', '--type', '7*7='], {}],
  ['main screen', ['--headless', '--type', '12.5*8-7', '--screenshot', 'main.png'],
   { files: [{ file: 'main.png', args: [], script: 'type 12.5*8-7\n' }] }],
  ['screenshot command', ['--headless', '--events', '-'],
   { input: 'type 9/0=\nscreenshot error.png\n',
     files: [{ file: 'error.png', args: [], script: 'type 9/0=\n' }] }],
  ['control protocol', ['--control'], { input: 'type 6*7=\nexpect-text "42"\nexpect-text "41"\nbogus\nstate\nhash\n' }],
  ['model context protocol', ['--mcp'], {
    input: [
      { method: 'initialize', params: { protocolVersion: '2025-06-18' } },
      { method: 'tools/call', params: { name: 'type', arguments: { text: '6*7=' } } },
      { method: 'tools/call', params: { name: 'state' } },
      { method: 'tools/call', params: { name: 'hash' } },
      { method: 'tools/call', params: { name: 'expect', arguments: { line: 'expect-text "41"' } } },
      { method: 'tools/call', params: { name: 'run_script', arguments: { script: 'type 1\nexpect-text "2"\n' } } },
      { method: 'tools/call', params: { name: 'tap', arguments: { key: 'exit' } } },
      { method: 'tools/call', params: { name: 'tap', arguments: { key: 'select' } } },
      { method: 'tools/call', params: { name: 'restart' } },
      { method: 'tools/call', params: { name: 'state' } },
    ].map((message, id) => JSON.stringify({ jsonrpc: '2.0', id, ...message })).join('\n') + '\nbogus\n',
  }],
  ['failed expectation', ['--headless', '--events', '-'], { input: 'type 2+2=\nexpect-text "5"\n' }],
  ['bad script', ['--headless', '--events', '-'], { input: 'press nowhere\n' }],
  // Checked as it is read: an endless device is refused at its first read, not held.
  ['endless device', ['--headless', '--events', '/dev/zero']],
  ['control byte on a stream', ['--headless', '--events', '-'], { input: 'tap select\n\u0001tap\n' }],
  ['huge reference', ['--headless', '--events', '-'], { input: `expect-screen ${hugeReference}\n` }],
  ['huge reference under the protocol', ['--control'], { input: `expect-screen ${hugeReference}\n` }],
  ['bad firmware', ['--headless', '--firmware', '1.0']],
  ['conflicting options', ['--headless', '--type', '1', '--control']],
  ['version', ['--version']],
  ['gremlins', ['--headless', '--gremlins', '2000', '--seed', '4']],
];
for (const [name, args, options] of cases) same(name, args, options);

// What this build cannot do is refused before the run, as bad usage is: status 2.
const refused = path.join(scratch, 'refused-animation');
fs.mkdirSync(refused);
const animation = run('web', ['--headless', '--type', '6*7=', '--animation', 'a.webp'], undefined, refused);
check('animation refused', animation.status === 2 && animation.stdout === '' &&
      /^plenvik: --animation: [^\n]*\n$/.test(animation.stderr) && !fs.existsSync(path.join(refused, 'a.webp')),
      `status ${animation.status}, output ${JSON.stringify(animation.stdout)}, ${animation.stderr}`);

const link = run('web', ['--headless', '--link', '#s=K6ksSFUw0zK35UqtKEhNLtEtSa0oUVAyMVLiAgA']);
check('link refused', link.status === 2 && link.stdout === '' &&
      link.stderr === 'plenvik: --link: the link\'s script does not unpack: the WebAssembly build has no zlib; give the script with --events\n',
      `status ${link.status}, output ${JSON.stringify(link.stdout)}, ${link.stderr}`);

fs.rmSync(scratch, { recursive: true, force: true });
if (failures) {
  console.error(`node_test: ${failures} comparison(s) failed`);
  process.exit(1);
}
console.log(`node_test: ${examples.length} examples and ${cases.length + 1} command lines as the native simulator`);
