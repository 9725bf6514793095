// The suite's HTML report in Debian's chromium-headless-shell: it loads from a file with
// no network, logs no error, and shows the failing scripts with their pictures. With
// PLENVIK_REPORT_SCREENSHOT set, writes a screenshot of it there (docs/suite-report.png).
import { spawnSync } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { launch } from '../../web/browser.mjs';

const env = {
  native: process.env.PLENVIK_NATIVE,
  source: process.env.PLENVIK_SOURCE_DIR,
  deps: process.env.PLENVIK_WEB_TEST_DEPS,
  browser: process.env.PLENVIK_BROWSER || '/usr/bin/chromium-headless-shell',
};
for (const [name, value] of Object.entries(env)) {
  if (!value) throw new Error(`set ${name} (see tests/sim/suite/CMakeLists.txt)`);
}

function check(condition, message) {
  if (!condition) {
    console.error(`FAIL: ${message}`);
    process.exitCode = 1;
  }
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plenvik-report-'));
const write = (name, text) => {
  fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
  fs.writeFileSync(path.join(folder, name), text);
};
const plenvik = (args) => spawnSync(env.native, args, { cwd: folder, encoding: 'utf8' });

try {
  plenvik(['--headless', '--type', '1+2*3=', '--screenshot', 'seven.png']);
  write('suite/arithmetic.script', 'type 1+2*3-4*5=\nexpect-text "-13"\ntype *2=\nexpect-text "-26"\n');
  write('suite/carry.script', '# a result goes on with an operator\ntype 12*3=\nexpect-text "36"\ntype +4=\nexpect-text "40"\n');
  write('suite/screen.script', 'type 1+2*3=\nexpect-screen seven.png\ntype *2=\nexpect-screen seven.png\n');
  write('suite/lcd.script', 'tap lcd\nexpect-lcd off\ntap lcd\nexpect-lcd on\n');
  const run = plenvik(['test', '--report', 'html', 'report.html', 'suite']);
  check(run.status === 1, `plenvik test exits 1, not ${run.status}: ${run.stderr}`);

  const browser = await launch(env);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1000, deviceScaleFactor: 1 });
    const errors = [];
    const fetched = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith('data:')) fetched.push(url);
      if (url.startsWith('file:') || url.startsWith('data:')) request.continue();
      else request.abort();
    });
    const file = path.join(folder, 'report.html');
    await page.goto(`file://${file}`, { waitUntil: 'load' });
    const seen = await page.evaluate(async () => {
      // A step's picture is its class's background: each decodes as an image.
      const stepPictures = async (section) => {
        const spans = [...section.querySelectorAll('table.steps span.step')];
        const urls = spans.map((s) => getComputedStyle(s).backgroundImage.replace(/^url\("(.*)"\)$/, '$1'));
        let decoded = 0;
        for (const url of new Set(urls)) {
          if (!url.startsWith('data:image/png;base64,')) continue;
          const image = new Image();
          image.src = url;
          await image.decode();
          if (image.naturalWidth === 288) decoded += 1;
        }
        return { spans: spans.length, decoded, unique: new Set(urls).size };
      };
      const failing = [...document.querySelectorAll('section.failing')];
      const steps = [];
      for (const s of failing) steps.push(await stepPictures(s));
      return {
        scripts: document.querySelector('script') !== null,
        summary: document.getElementById('summary').textContent,
        failing: failing.map((s, i) => ({
          title: s.querySelector('h3').textContent,
          pictures: [...s.querySelectorAll('.pictures img')].map((i) => ({
            alt: i.alt, ok: i.complete && i.naturalWidth > 0, data: i.src.startsWith('data:'),
          })),
          steps: s.querySelectorAll('table.steps tr').length - 1,
          stepPictures: steps[i],
        })),
        never: document.querySelectorAll('table.coverage td.never').length,
        acted: document.querySelectorAll('table.coverage td.acted').length,
      };
    });
    check(errors.length === 0, `no console errors: ${errors.join('; ')}`);
    check(fetched.length === 1 && fetched[0] === `file://${file}`, `nothing fetched but the file: ${fetched.join(', ')}`);
    check(!seen.scripts, 'the page holds no script');
    check(seen.summary.startsWith('3 passed, 1 failed'), `summary: ${seen.summary}`);
    check(seen.failing.length === 1, `one failing script shown: ${JSON.stringify(seen.failing.map((f) => f.title))}`);
    const failure = seen.failing[0] || { title: '', pictures: [], steps: 0 };
    check(failure.title === 'failed suite/screen.script', `its title: ${failure.title}`);
    const alts = failure.pictures.map((p) => p.alt).sort();
    check(JSON.stringify(alts) === JSON.stringify(['actual: the LCD at the failure', 'diff', 'expected',
      'the run up to the failure']), `its pictures: ${alts}`);
    check(failure.pictures.every((p) => p.ok && p.data), 'every picture decodes, from a data: URI');
    const pictures = failure.stepPictures || {};
    check(failure.steps === 4 && pictures.spans === 4, `its 4 steps with their LCDs: ${failure.steps}`);
    // The LCD after lines 1 and 2 (7), after 3 and 4 (14): each picture once in the page.
    check(pictures.unique === 2 && pictures.decoded === 2, `the steps' pictures: ${JSON.stringify(pictures)}`);
    check(seen.never + seen.acted === 40 && seen.acted > 0 && seen.never > 0, `coverage grid: ${seen.acted} + ${seen.never}`);
    if (process.env.PLENVIK_REPORT_SCREENSHOT) {
      // The animation past its first, dark frames.
      await new Promise((resolve) => setTimeout(resolve, 2500));
      await page.screenshot({ path: process.env.PLENVIK_REPORT_SCREENSHOT, fullPage: false });
    }
  } finally {
    await browser.close();
  }
} finally {
  fs.rmSync(folder, { recursive: true, force: true });
}
if (!process.exitCode) console.log('suite report: loads offline, no console error, the failure with its pictures');
