// The page's figures, in one run: load to the first drawn frame and to the main screen
// (a local server, Debian's chromium-headless-shell), the module's size raw and gzipped,
// and a key press in the page (event in, LCD repainted) against the same press in the
// native headless simulator.
//   node bench_page.mjs   (PLENVIK_NATIVE, PLENVIK_WEB_DIR, PLENVIK_SOURCE_DIR and
//                          PLENVIK_WEB_TEST_DEPS set, as tests/web/CMakeLists.txt does)
import { spawnSync } from 'child_process';
import fs from 'fs';
import path from 'path';
import zlib from 'zlib';

import { environment, launch, serve } from '../../tests/web/browser.mjs';

const kLoads = 7;
const kPresses = 400;
const kNativePresses = 4000;  // enough that a process start is small beside them
const kRounds = 7;

const env = environment();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const worst = (values) => Math.max(...values);
const goal = (met, text) => `(goal ${text}: ${met ? 'met' : 'NOT met'})`;

// Sizes.
const wasm = fs.readFileSync(path.join(env.webDir, 'plenvik.wasm'));
const glue = fs.readFileSync(path.join(env.webDir, 'plenvik.js'));
const kb = (bytes) => (bytes / 1024).toFixed(1);
const wasmGzip = zlib.gzipSync(wasm, { level: 9 }).length;
console.log(`page_module: plenvik.wasm raw = ${kb(wasm.length)} KB, gzip = ${kb(wasmGzip)} KB; ` +
            `plenvik.js raw = ${kb(glue.length)} KB, gzip = ${kb(zlib.gzipSync(glue, { level: 9 }).length)} KB ` +
            goal(wasmGzip < 1024 * 1024, '< 1024 KB gzip'));

const server = await serve(env.webDir);
const browser = await launch(env);
try {
  // Loads: a fresh page each time, its cache off so that the module is fetched again.
  const first = [];
  const main = [];
  for (let i = 0; i < kLoads; i++) {
    for (const [query, into, key] of [['?clock=virtual', main, 'mainScreen'], ['', first, 'firstFrame']]) {
      const page = await browser.newPage();
      await page.setCacheEnabled(false);
      await page.goto(server.url + query);
      await page.waitForFunction((key) => window.plenvik.timing[key] !== undefined, {}, key);
      into.push(await page.evaluate((key) => window.plenvik.timing[key], key));
      await page.close();
    }
  }
  console.log(`page_first_frame: load_ms = ${median(first).toFixed(1)} ms, median of ${kLoads}, worst ${worst(first).toFixed(1)} ` +
              goal(median(first) < 300, '< 300 ms'));
  console.log(`page_main_screen: load_ms = ${median(main).toFixed(1)} ms, median of ${kLoads}, worst ${worst(main).toFixed(1)}, ` +
              `on the virtual clock ${goal(median(main) < 300, '< 300 ms')}`);

  // Key presses: arrows right and left by turns, each pressed and released through the
  // page's own key handlers, the LCD repainted on the canvas after each (the part that
  // changed put on it from the module's memory, as the native front buffer gets it).
  const page = await browser.newPage();
  await page.goto(server.url + '?clock=virtual');
  await page.waitForFunction(() => document.title === 'Plenvik - running');
  const pageRound = () => page.evaluate((presses) => {
    const send = (type, key) => window.dispatchEvent(new KeyboardEvent(type, { key, code: key }));
    const start = performance.now();
    for (let i = 0; i < presses; i++) {
      const key = i % 2 ? 'ArrowLeft' : 'ArrowRight';
      send('keydown', key);
      send('keyup', key);
    }
    // The trace lines that the page takes from the module once a frame, inside the time.
    window.plenvik.trace();
    return ((performance.now() - start) * 1000) / presses;
  }, kPresses);

  // The same presses headless: a script of taps, less a run of one. Each tap waits until
  // the application has taken both records, drawn and published the front buffer (the
  // headless host's LCD). The page also writes a trace line a record for its live view:
  // the native press with --trace does that too, shown beside it.
  const timed = (script, options = []) => {
    const start = process.hrtime.bigint();
    const result = spawnSync(env.native, ['--headless', ...options, '--events', '-'],
                             { input: script, maxBuffer: 1 << 28 });
    if (result.status !== 0) throw new Error(`native run failed: ${result.stderr}`);
    return Number(process.hrtime.bigint() - start) / 1000;
  };
  const taps = Array.from({ length: kNativePresses }, (_, i) => (i % 2 ? 'tap left' : 'tap right')).join('\n') + '\n';
  const nativeRound = (options) =>
    (timed(taps, options) - timed('tap right\n', options)) / (kNativePresses - 1);

  // Page and native by turns, each round's ratio taken within the round, so that a change
  // in the machine's load moves both sides of it.
  const pagePress = [];
  const nativePress = [];
  const nativeTraced = [];
  const ratios = [];
  const tracedRatios = [];
  for (let round = 0; round < kRounds; round++) {
    pagePress.push(await pageRound());
    nativePress.push(nativeRound([]));
    nativeTraced.push(nativeRound(['--trace']));
    ratios.push(pagePress[round] / nativePress[round]);
    tracedRatios.push(pagePress[round] / nativeTraced[round]);
  }
  const presses = await page.evaluate(() => window.plenvik.state().seq);
  if (presses < kRounds * kPresses * 2) throw new Error(`only ${presses} records reached the application`);
  const ratio = median(ratios);
  console.log(`page_key_press / native_key_press = ${median(pagePress).toFixed(2)} us / ` +
              `${median(nativePress).toFixed(2)} us = ${ratio.toFixed(2)}x, median of ${kRounds} rounds ` +
              goal(ratio <= 3, '<= 3x'));
  console.log(`page_key_press / native_key_press --trace = ${median(pagePress).toFixed(2)} us / ` +
              `${median(nativeTraced).toFixed(2)} us = ${median(tracedRatios).toFixed(2)}x ` +
              '(no goal: the native press also writing the trace that the page writes)');
} finally {
  await browser.close();
  server.close();
}
