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
  const pagePress = [];
  for (let round = 0; round < kRounds; round++) {
    pagePress.push(await page.evaluate((presses) => {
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
    }, kPresses));
  }
  const presses = await page.evaluate(() => window.plenvik.state().seq);
  if (presses < kRounds * kPresses * 2) throw new Error(`only ${presses} records reached the application`);

  // The same presses headless: a script of taps, less a run of one.
  const timed = (script) => {
    const start = process.hrtime.bigint();
    const result = spawnSync(env.native, ['--headless', '--events', '-'], { input: script });
    if (result.status !== 0) throw new Error(`native run failed: ${result.stderr}`);
    return Number(process.hrtime.bigint() - start) / 1000;
  };
  const taps = Array.from({ length: kNativePresses }, (_, i) => (i % 2 ? 'tap left' : 'tap right')).join('\n') + '\n';
  const nativePress = [];
  for (let round = 0; round < kRounds; round++) {
    nativePress.push((timed(taps) - timed('tap right\n')) / (kNativePresses - 1));
  }
  const ours = median(pagePress);
  const theirs = median(nativePress);
  console.log(`page_key_press / native_key_press = ${ours.toFixed(2)} us / ${theirs.toFixed(2)} us = ` +
              `${(ours / theirs).toFixed(2)}x ${goal(ours / theirs <= 3, '<= 3x')}`);
} finally {
  await browser.close();
  server.close();
}
