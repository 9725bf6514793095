// Shared by the browser test and the page's benchmark: serves the built page from a
// local port and opens it in Debian's chromium-headless-shell over the DevTools protocol.
import { spawnSync } from 'child_process';
import fs from 'fs';
import http from 'http';
import { createRequire } from 'module';
import path from 'path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

export function environment() {
  const env = {
    native: process.env.PLENVIK_NATIVE,
    webDir: process.env.PLENVIK_WEB_DIR,
    source: process.env.PLENVIK_SOURCE_DIR,
    deps: process.env.PLENVIK_WEB_TEST_DEPS,
    browser: process.env.PLENVIK_BROWSER || '/usr/bin/chromium-headless-shell',
  };
  for (const [name, value] of Object.entries(env)) {
    if (!value) throw new Error(`set ${name} (see tests/web/CMakeLists.txt)`);
  }
  if (!fs.existsSync(path.join(env.webDir, 'index.html'))) {
    throw new Error(`${env.webDir}/index.html is missing: run make web`);
  }
  return env;
}

// A static file server for `folder` on a free local port: {url, close}.
export async function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export async function launch(env) {
  const require = createRequire(path.join(env.deps, 'package.json'));
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    executablePath: env.browser,
    headless: 'shell',
    // As root the browser's sandbox cannot start; the page is the project's own.
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

// Every console error, uncaught exception and failed request of `page`, as text.
export function watch(page) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  return problems;
}

// One test's checks: a failed check is printed at once; `finish` adds the watched pages'
// console problems, exits 1 when any check failed and otherwise prints `passed`.
export function checks(name) {
  let failures = 0;
  const problems = [];
  const check = (what, condition, detail) => {
    if (condition) return;
    failures++;
    console.error(`FAIL ${what}: ${detail}`);
  };
  return {
    check,
    // A new page of `browser` at `address`, its problems watched, once the module is ready.
    async open(browser, address, viewport) {
      const page = await browser.newPage();
      problems.push(watch(page));
      await page.setViewport(viewport);
      await page.goto(address);
      await page.evaluate(() => window.plenvik.ready);
      return page;
    },
    finish(passed) {
      for (const list of problems) for (const problem of list) check('console', false, problem);
      if (failures) {
        console.error(`${name}: ${failures} check(s) failed`);
        process.exit(1);
      }
      console.log(`${name}: ${passed}`);
    },
  };
}

// The native simulator's standard output for `script` played headless.
export function nativeRun(env, script, args = []) {
  const result = spawnSync(env.native, ['--headless', ...args, '--events', '-'],
                           { input: script, encoding: 'utf8', timeout: 60000 });
  if (result.status !== 0) throw new Error(`native run failed (${result.status}): ${result.stderr}`);
  return result.stdout;
}

// The last hash the native run printed for `script` (which ends with `hash`).
export function nativeHash(env, script, args = []) {
  const hashes = nativeRun(env, script + '\nhash\n', args).match(/^0x[0-9a-f]{16}$/gm);
  return hashes[hashes.length - 1];
}

// The canvas's pixels hashed as the simulator's `hash` does (FNV-1a over the width and
// the height, 4 bytes each little-endian, then R, G, B row by row), in the page.
export function canvasHash(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('lcd');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let h = 0xcbf29ce484222325n;
    const mix = (byte) => { h = ((h ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn; };
    for (const side of [canvas.width, canvas.height]) for (let i = 0; i < 4; i++) mix((side >> (8 * i)) & 255);
    for (let i = 0; i < data.length; i += 4) { mix(data[i]); mix(data[i + 1]); mix(data[i + 2]); }
    return '0x' + h.toString(16).padStart(16, '0');
  });
}
