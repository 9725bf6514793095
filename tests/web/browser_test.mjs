// The page in a real browser: loads it from a local server, clicks the camera's buttons,
// presses keys, plays scripts, and compares the canvas's pixels, the trace, the title and
// the LEDs with the native simulator. Any console error or uncaught exception fails.
import fs from 'fs';
import path from 'path';

import { canvasHash, checks, environment, launch, nativeHash, nativeRun, serve } from './browser.mjs';

const env = environment();
const server = await serve(env.webDir);
const browser = await launch(env);
const tally = checks('browser_test');
const check = tally.check;

async function open(options = {}) {
  return tally.open(browser, server.url + (options.query ?? '?clock=virtual'),
                    options.viewport || { width: 1700, height: 860 });
}

const title = (page) => page.title();
const state = (page) => page.evaluate(() => window.plenvik.state());

// The middle of the button with key code `code` on the page, in CSS pixels.
async function centre(page, code) {
  return page.evaluate((code) => {
    const group = document.querySelector(`.button[data-code="${code}"]`);
    const shape = group.querySelector('.face, .quarter');
    const box = shape.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }, code);
}

async function click(page, code, options) {
  const { x, y } = await centre(page, code);
  await page.mouse.click(x, y, options);
}

const held = (page, code) =>
  page.evaluate((code) => document.querySelector(`.button[data-code="${code}"]`).classList.contains('held'), code);

try {
  // --- a desktop window, on the virtual clock ------------------------------------------
  const page = await open();
  await page.waitForFunction(() => document.title === 'Plenvik - running');
  const mainScreen = nativeHash(env, '');
  check('main screen', await canvasHash(page) === mainScreen, 'the canvas is not the native main screen');
  check('main screen', await page.evaluate(() => window.plenvik.hash()) === mainScreen, 'hash() is not the native hash');
  const leds = await page.$$eval('.led', (all) => all.map((led) => led.className.baseVal));
  check('LEDs', leds.length === 4 && leds.every((c) => c.includes('dark')), `four dark LEDs expected: ${leds}`);

  // Mouse clicks: pad right, pad down, OK; then keys: left, Enter, typed characters, keypad Enter.
  await click(page, 20);
  await click(page, 21);
  await click(page, 11);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Enter');
  await page.keyboard.type('*2');
  await page.keyboard.press('NumpadEnter');  // types "=", where Enter selects
  const typed = 'tap right\ntap down\ntap select\ntap left\ntap select\ntype *2=\n';
  check('clicks and keys', (await state(page)).text === '64', `"64" expected, found ${JSON.stringify(await state(page))}`);
  check('clicks and keys', await canvasHash(page) === nativeHash(env, typed), 'the canvas differs from the native run');
  const nativeTrace = nativeRun(env, typed, ['--trace']).trim().split('\n').slice(0, -1);  // but the exit
  check('clicks and keys', (await page.evaluate(() => window.plenvik.trace())).join('\n') === nativeTrace.join('\n'),
        'the live trace is not the native one');

  // The camera's buttons are buttons with the names a person says; the LCD is said as
  // it changes.
  const spoken = await page.$$eval('#camera [role="button"]', (all) => all.map((b) =>
    [b.getAttribute('aria-label'), b.tabIndex, b.getAttribute('aria-pressed')]));
  const names = spoken.map(([name]) => name);
  for (const name of ['Select soft key', 'Up', 'OK', 'Power', 'LCD on or off', 'Delete']) {
    check('button names', names.includes(name), `no button "${name}" in ${JSON.stringify(names)}`);
  }
  check('button names', spoken.length === 11 && spoken.every(([, tab, pressed]) => tab === 0 && pressed === 'false'),
        `11 focusable buttons, none pressed, expected: ${JSON.stringify(spoken)}`);
  const words = () => page.$eval('#lcd-words', (e) => [e.textContent, e.getAttribute('aria-live')]);
  check('LCD words', JSON.stringify(await words()) === '["64","polite"]', `said ${JSON.stringify(await words())}`);

  // A right click holds a button down until the next click on it.
  await click(page, 18, { button: 'right' });
  check('right-click hold', await held(page, 18), 'the up button is not drawn held');
  check('right-click hold', await page.$eval('.button[data-code="18"]', (b) => b.getAttribute('aria-pressed')) === 'true',
        'the held button is not aria-pressed');
  check('right-click hold', (await state(page)).last_button === 18, 'the press did not reach the application');
  await click(page, 18);
  check('right-click hold', !(await held(page, 18)), 'the next click did not let go');
  check('right-click hold', (await state(page)).last_button === 0, 'the release did not reach the application');

  // The LCD toggle: the title says so and the canvas goes dark as the native LCD does.
  await page.keyboard.press('l');
  check('LCD off', await title(page) === 'Plenvik - LCD off', `title ${await title(page)}`);
  check('LCD off', (await words())[0] === 'LCD off', `said ${JSON.stringify(await words())}`);
  check('LCD off', await canvasHash(page) === nativeHash(env, typed + 'tap up\ntap lcd\n'), 'the dark LCD differs');
  await page.keyboard.press('l');
  check('LCD on', await title(page) === 'Plenvik - running', `title ${await title(page)}`);

  // The session as a script replays natively to the same screen.
  const session = await page.evaluate(() => window.plenvik.sessionScript());
  check('session script', nativeHash(env, session) === await canvasHash(page), `does not replay:\n${session}`);
  // It checks the result after the accepted "=" and at its end.
  const expects = session.split('\n').filter((line) => line.startsWith('expect-text '));
  check('session script', JSON.stringify(expects) === JSON.stringify(['expect-text "64"', 'expect-text "64"']),
        `expect-text after "=" and at the end expected:\n${session}`);
  let changedReplay = '';
  try { nativeRun(env, session.replace('expect-text "64"', 'expect-text "65"')); } catch (error) { changedReplay = String(error); }
  check('session script', changedReplay.includes('(1)') && changedReplay.includes('expect-text'), `a changed result replays: ${changedReplay}`);

  // The key map: each of the camera's keys holds its button while it is down; a held key
  // acts once; the keys that are not the camera's stay the browser's.
  await page.evaluate(() => window.addEventListener('keydown', (event) => { window.keyTaken = event.defaultPrevented; }));
  const keys = [['F1', 23], ['F2', 8], ['Escape', 8], ['F3', 10], ['Delete', 10], ['Backspace', 9],
                ['ArrowUp', 18], ['ArrowLeft', 19], ['ArrowRight', 20], ['ArrowDown', 21], ['Enter', 11], ['Space', 11]];
  for (const [key, code] of keys) {
    await page.keyboard.down(key);
    const down = await state(page);
    check(`key ${key}`, down.last_button === code && await held(page, code) && await page.evaluate(() => window.keyTaken),
          `${code} held expected: ${JSON.stringify(down)}`);
    await page.keyboard.up(key);
    check(`key ${key}`, (await state(page)).last_button === 0 && !(await held(page, code)), 'not let go');
  }
  const before = (await state(page)).cursor;
  await page.keyboard.down('ArrowRight');
  await page.keyboard.down('ArrowRight');  // the system's repeat
  await page.keyboard.up('ArrowRight');
  const after = (await state(page)).cursor;
  check('key repeat', after[0] === (before[0] + 1) % 4 && after[1] === before[1], `one step expected: ${before} -> ${after}`);
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyL');
  await page.keyboard.up('Shift');
  check('shifted L', await title(page) === 'Plenvik - LCD off', `title ${await title(page)}`);
  await page.keyboard.press('KeyL');
  for (const key of ['F11', 'KeyP', 'Tab']) {
    await page.keyboard.press(key);
    check(`browser's ${key}`, !(await page.evaluate(() => window.keyTaken)), 'taken by the page');
  }
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyL');
  await page.keyboard.up('Control');
  check('Ctrl+L', await title(page) === 'Plenvik - running' && !(await page.evaluate(() => window.keyTaken)),
        `the browser's shortcut was taken: ${await title(page)}`);

  // The focus lost lets go of what the keyboard and the pointer hold.
  await page.keyboard.down('ArrowUp');
  const pad = await centre(page, 20);
  await page.mouse.move(pad.x, pad.y);
  await page.mouse.down();
  check('focus lost', await held(page, 18) && await held(page, 20), 'the key and the click do not hold');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  check('focus lost', !(await held(page, 18)) && !(await held(page, 20)) && (await state(page)).last_button === 0,
        'a key or the click is still held');
  await page.keyboard.up('ArrowUp');
  await page.mouse.up();

  // Scripts: every example gives the native trace and final screen.
  const examples = fs.readdirSync(path.join(env.source, 'examples')).filter((f) => f.endsWith('.script'));
  for (const example of examples) {
    const text = fs.readFileSync(path.join(env.source, 'examples', example), 'utf8');
    const status = await page.evaluate((text) => window.plenvik.play(text, { end: true }), text);
    const native = nativeRun(env, text, ['--trace']).split('\n').filter((l) => l.startsWith('{"seq"'));
    const trace = await page.evaluate(() => window.plenvik.trace());
    check(`play ${example}`, status === 0, `exit status ${status}`);
    check(`play ${example}`, trace.join('\n') === native.join('\n'),
          `trace differs (${trace.length} lines, ${native.length} natively)`);
    check(`play ${example}`, await canvasHash(page) === nativeHash(env, text), 'the final screen differs');
    check(`play ${example}`, await title(page) === 'Plenvik - ended', `title ${await title(page)}`);
  }
  const failed = await page.evaluate(() => window.plenvik.play('type 2+2=\nexpect-text "5"\n'));
  check('failed expectation', failed === 1, `exit status ${failed}`);
  check('failed expectation', (await title(page)) === 'Plenvik - running', 'the application should go on');
  const bad = await page.evaluate(() => window.plenvik.play('press nowhere\n'));
  check('bad script', bad === 2, `exit status ${bad}`);

  // A camera button with the focus: Enter or Space presses it; a screen reader's click taps it.
  const cursorX = async () => (await state(page)).cursor[0];
  const x0 = await cursorX();
  await page.$eval('.button[data-code="20"]', (b) => b.focus());
  await page.keyboard.press('Space');
  check('focused button', await cursorX() === (x0 + 1) % 4, 'Space on Right did not move right');
  await page.$eval('.button[data-code="19"]', (b) => b.dispatchEvent(new MouseEvent('click', { bubbles: true })));
  check('focused button', await cursorX() === x0, 'a click without a pointer on Left did not move left');
  check('focused button', (await words())[0] === (await state(page)).text, 'the LCD words are not the text');

  // The keyboard alone: the page's controls keep their keys, the camera takes them back
  // on a click; after the power button, Restart by Tab and Enter.
  const tabTo = async (id) => {
    for (let i = 0; i < 40; i++) {
      if (await page.evaluate((id) => document.activeElement.id === id, id)) return true;
      await page.keyboard.press('Tab');
    }
    return false;
  };
  await page.select('#speed', 'instant');  // watching is web_watch_link's
  check('keyboard walk', await tabTo('play'), 'Tab does not reach Play');
  await page.$eval('#output', (e) => { e.textContent = ''; });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('output').textContent.includes('exit status'));
  check('keyboard walk', (await page.$eval('#output', (e) => e.textContent)).includes('exit status 0') &&
        (await state(page)).text === '-13', `Enter on Play: ${await page.$eval('#output', (e) => e.textContent)}`);
  await page.focus('#script-box summary');
  await page.keyboard.press('Space');
  check('keyboard walk', !(await page.$eval('#script-box', (e) => e.open)), 'Space does not fold the script box');
  await page.keyboard.press('Enter');
  check('keyboard walk', await page.$eval('#script-box', (e) => e.open), 'Enter does not unfold the script box');
  check('keyboard walk', (await state(page)).text === '-13', 'the calculator took the keys of the summary');
  await click(page, 11);
  check('keyboard walk', await page.evaluate(() => document.activeElement.id) === 'camera', 'a click does not focus the camera');
  await page.keyboard.press('q');
  check('power', await title(page) === 'Plenvik - ended', `title ${await title(page)}`);
  check('keyboard walk', await tabTo('restart'), 'Tab does not reach Restart');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.title === 'Plenvik - running');

  // Back on the real clock: the start-up screen shows for 1.3 s, then the main screen.
  await page.click('#restart');
  const early = await page.evaluate(() => window.plenvik.state());
  check('real clock', (await canvasHash(page)) !== mainScreen, 'the main screen came before the start-up pause');
  await page.waitForFunction(() => window.plenvik.hash && document.title === 'Plenvik - running');
  await page.waitForFunction((hash) => window.plenvik.hash() === hash, { timeout: 5000 }, mainScreen);
  check('real clock', early.updates <= 2, `the start-up screen is the second update: ${JSON.stringify(early)}`);
  await new Promise((resolve) => setTimeout(resolve, 100));
  check('real clock', await canvasHash(page) === mainScreen, 'the main screen is not drawn after the pause');

  // The camera from the address: an old firmware is refused, as natively.
  const refused = await open({ query: '?clock=virtual&firmware=1.0.3' });
  await refused.waitForFunction(() => document.title === 'Plenvik - ended');
  check('firmware', await canvasHash(refused) === nativeHash(env, '', ['--firmware', '1.0.3']),
        'the refusal differs from the native one');

  // A bad firmware in the address: one message without a command-line flag, and a start
  // that did not happen is not called an end.
  const banana = await open({ query: '?clock=virtual&firmware=banana' });
  const bananaOutput = await banana.$eval('#output', (e) => e.textContent);
  check('bad firmware', (bananaOutput.match(/plenvik: /g) || []).length === 1 && !bananaOutput.includes('--firmware'),
        `output ${JSON.stringify(bananaOutput)}`);
  check('bad firmware', (await banana.$eval('#status', (e) => e.textContent)).includes('could not start'),
        `status ${await banana.$eval('#status', (e) => e.textContent)}`);
  // `show` draws into the output; a loaded file's errors name the file.
  await banana.evaluate(() => window.plenvik.play('type 6*7=\nshow\n'));
  const drawn = await banana.$eval('#output', (e) => e.textContent);
  check('show', drawn.includes('expression: "42"') && drawn.includes('LEDs: off, off, off, off'), `output ${JSON.stringify(drawn)}`);
  const loaded = path.join(env.webDir, '..', 'plenvik-browser-bad.script');
  fs.writeFileSync(loaded, 'tap select\npress nowhere\n');
  const input = await banana.$('#load');
  await input.uploadFile(loaded);
  await banana.waitForFunction(() => document.getElementById('script').value.includes('nowhere'));
  await banana.click('#play');
  await banana.waitForFunction(() => document.getElementById('output').textContent.includes('exit status'));
  const named = await banana.$eval('#output', (e) => e.textContent);
  check('loaded file', named.includes('plenvik-browser-bad.script:2: ') && named.includes('exit status 2'),
        `output ${JSON.stringify(named)}`);
  fs.rmSync(loaded);
  // Opened from a file, the page says it needs a server and how to start one.
  const local = await browser.newPage();
  await local.goto('file://' + path.resolve(env.webDir, 'index.html'));
  await local.waitForFunction(() => document.getElementById('status').textContent.includes('http.server'));
  check('file://', (await local.$eval('#status', (e) => e.textContent)).includes('python3 -m http.server'), 'no server advice');
  await local.close();

  // --- a phone: narrow, dense, touched ----------------------------------------------
  const phone = await open({ viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } });
  const fit = await phone.evaluate(() => {
    const canvas = document.getElementById('lcd').getBoundingClientRect();
    const camera = document.getElementById('camera').getBoundingClientRect();
    return { lcd: canvas.width * devicePixelRatio, camera: camera.width };
  });
  check('phone', Number.isInteger(fit.lcd / 288) && fit.lcd >= 288 * 2, `LCD ${fit.lcd} device pixels wide`);
  check('phone', fit.camera <= 390, `the camera (${fit.camera} px) is wider than the screen`);
  const right = await centre(phone, 20);
  await phone.touchscreen.tap(right.x, right.y);
  const touched = await state(phone);
  check('phone', touched.cursor[0] === 2 && touched.last_button === 0, `a tap is a press and a release: ${JSON.stringify(touched)}`);
} finally {
  await browser.close();
  server.close();
}

tally.finish('the page matches the native simulator');
