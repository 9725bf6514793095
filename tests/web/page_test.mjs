// The page as people meet it, in Debian's chromium-headless-shell: axe-core's rules find
// nothing serious or critical in it, and at common screen sizes the camera and the
// script tools are where a person looks without scrolling. With
// PLENVIK_WEB_SCREENSHOTS=FOLDER (make docs-shots) it leaves web.png, web-wide.png and
// web-phone.png there.
import fs from 'fs';
import { createRequire } from 'module';
import path from 'path';

import { checks, environment, launch, serve } from './browser.mjs';

const env = environment();
const server = await serve(env.webDir);
const browser = await launch(env);
const axeSource = fs.readFileSync(
  createRequire(path.join(env.deps, 'package.json')).resolve('axe-core/axe.min.js'), 'utf8');
const shots = process.env.PLENVIK_WEB_SCREENSHOTS;
const tally = checks('page_test');
const check = tally.check;

async function open(viewport, query = '?clock=virtual') {
  const page = await tally.open(browser, server.url + query, viewport);
  await page.waitForFunction(() => document.title === 'Plenvik - running');
  return page;
}

// axe-core's violations of impact serious or critical, one line each with where.
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => ({
    id: v.id, impact: v.impact, help: v.help, where: v.nodes.map((n) => n.target.join(' ')).slice(0, 4),
  })));
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.impact} ${v.id} (${v.help}) at ${v.where.join(', ')}`);
}

// What the page shows where, in CSS pixels of the viewport, and how far it is scrolled.
// The pad is its four arrows and its centre together.
function boxes(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const arrows = [18, 19, 20, 21, 11].map((code) =>
      box(document.querySelector(`.button[data-code="${code}"] .face, .button[data-code="${code}"] .quarter`)));
    return {
      width: innerWidth, height: innerHeight, scrolled: [scrollX, scrollY],
      lcd: box(document.getElementById('lcd')),
      lcdDevice: document.getElementById('lcd').getBoundingClientRect().width * devicePixelRatio,
      camera: box(document.getElementById('camera')),
      tools: box(document.getElementById('tools')),
      pad: {
        left: Math.min(...arrows.map((b) => b.left)), top: Math.min(...arrows.map((b) => b.top)),
        right: Math.max(...arrows.map((b) => b.right)), bottom: Math.max(...arrows.map((b) => b.bottom)),
      },
      play: box(document.getElementById('play')),
      script: box(document.getElementById('script')),
    };
  });
}

const inView = (b, at) => b.left >= 0 && b.top >= 0 && b.right <= at.width && b.bottom <= at.height;
const show = (b) => `[${Math.round(b.left)},${Math.round(b.top)} .. ${Math.round(b.right)},${Math.round(b.bottom)}]`;
// The LCD at a whole number of device pixels per LCD pixel, at least one.
const crisp = (at) => at.lcdDevice >= 288 && Number.isInteger(at.lcdDevice / 288);

try {
  // --- axe-core: the page as it loads, with the LCD off and a button held, with a failed
  // script's output, and ended -----------------------------------------------------------
  const page = await open({ width: 1366, height: 768 });
  for (const v of await axeViolations(page)) check('axe, loaded', false, v);
  await page.keyboard.press('l');
  const up = await (await page.$('.button[data-code="18"] .quarter')).boundingBox();
  await page.mouse.click(up.x + up.width / 2, up.y + up.height / 2, { button: 'right' });
  await page.waitForFunction(() => document.title === 'Plenvik - LCD off' &&
    document.querySelector('.button[data-code="18"]').classList.contains('held'));
  for (const v of await axeViolations(page)) check('axe, LCD off and a button held', false, v);
  await page.evaluate(() => window.plenvik.play('type 2+2=\nexpect-text "5"\n'));
  await page.evaluate(() => window.plenvik.play('type 6*7=\nexpect-text "42"\n', { end: true }));
  await page.waitForFunction(() => document.title === 'Plenvik - ended');
  for (const v of await axeViolations(page)) check('axe, played and ended', false, v);
  await page.close();

  // --- desktop screens: the LCD, the pad, Play and the script box in view, unscrolled ----
  for (const [width, height, shot] of [[1280, 720], [1366, 768, 'web.png'], [1440, 900], [1920, 1080, 'web-wide.png']]) {
    const name = `${width}x${height}`;
    const desk = await open({ width, height });
    const at = await boxes(desk);
    check(name, at.scrolled[0] === 0 && at.scrolled[1] === 0, `scrolled to ${at.scrolled}`);
    for (const part of ['lcd', 'pad', 'play', 'script']) {
      check(name, inView(at[part], at), `${part} ${show(at[part])} is not in the ${width}x${height} view`);
    }
    check(name, at.tools.left >= at.camera.right, `the tools ${show(at.tools)} are not beside the camera ${show(at.camera)}`);
    check(name, crisp(at), `the LCD is ${at.lcdDevice} device pixels wide`);
    if (shots && shot) {
      await desk.evaluate(() => window.plenvik.play('type 12.5*8-7\n'));
      await desk.screenshot({ path: path.join(shots, shot) });
    }
    await desk.close();
  }

  // --- between the phone and the desktop, at 2x: the camera whole in a 900 px view --------
  for (const width of [714, 736, 759]) {
    const name = `${width}x900 at 2x`;
    const middle = await open({ width, height: 900, deviceScaleFactor: 2 });
    const at = await boxes(middle);
    check(name, inView(at.camera, at), `the camera ${show(at.camera)} is not whole in the view`);
    check(name, crisp(at), `the LCD is ${at.lcdDevice} device pixels wide`);
    await middle.close();
  }

  // --- a phone in portrait: the camera whole first, across the width, at the top ---------
  const phone = await open({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const at = await boxes(phone);
  check('phone', inView(at.camera, at), `the camera ${show(at.camera)} is not whole in the 390x844 view`);
  check('phone', at.camera.right - at.camera.left >= 0.8 * at.width, `the camera ${show(at.camera)} does not fill the width`);
  check('phone', at.camera.top <= 16 && at.tools.top >= at.camera.bottom,
        `the camera ${show(at.camera)} is not first, above the tools ${show(at.tools)}`);
  check('phone', crisp(at), `the LCD is ${at.lcdDevice} device pixels wide`);
  for (const v of await axeViolations(phone)) check('axe, phone', false, v);
  if (shots) {
    await phone.evaluate(() => window.plenvik.play('type 12.5*8-7\n'));
    await phone.screenshot({ path: path.join(shots, 'web-phone.png') });
  }
} finally {
  await browser.close();
  server.close();
}

tally.finish('no serious accessibility fault, and the page fits the screens');
