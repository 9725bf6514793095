// Watching a script and sharing it, in a real browser: the page plays a step at a time
// with the line marked, pauses and steps; "Copy link" packs the script (or the session)
// into the address, which a fresh page and `plenvik --headless --link` replay to the same
// hash; an embedded link shows the camera alone; a link that does not unpack is refused
// with a message. Nothing here waits on time: every wait is on what the page shows.
import { spawnSync } from 'child_process';
import zlib from 'zlib';

import { canvasHash, checks, environment, launch, nativeHash, serve } from './browser.mjs';

const env = environment();
const server = await serve(env.webDir);
const browser = await launch(env);
const tally = checks('watch_link_test');
const check = tally.check;

async function open(address, viewport = { width: 1700, height: 860 }) {
  return tally.open(browser, address, viewport);
}

// `plenvik --headless --link LINK`: its status, output and messages.
function nativeLink(link) {
  const run = spawnSync(env.native, ['--headless', '--link', link], { encoding: 'utf8', timeout: 60000 });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// A link's script, unpacked with Node's zlib.
const unpack = (link) => zlib.inflateRawSync(Buffer.from(new URLSearchParams(link.split('#')[1]).get('s'), 'base64url')).toString();

const state = (page) => page.evaluate(() => window.plenvik.state());
const marked = (page) => page.evaluate(() => {
  const item = document.querySelector('#script-lines li[aria-current="step"]');
  return item ? { line: [...item.parentNode.children].indexOf(item) + 1, failed: item.classList.contains('failed') } : null;
});
const output = (page) => page.$eval('#output', (e) => e.textContent);
const waitForMarked = (page, line) => page.waitForFunction((line) => {
  const item = document.querySelector('#script-lines li[aria-current="step"]');
  return item && [...item.parentNode.children].indexOf(item) + 1 === line;
}, { timeout: 60000 }, line);
const waitForOutput = (page, text) => page.waitForFunction((text) =>
  document.getElementById('output').textContent.includes(text), { timeout: 60000 }, text);

try {
  const page = await open(server.url + '?clock=virtual');
  check('speed', await page.$eval('#speed', (e) => e.value) === '2', 'the page does not play at 2 steps a second');

  // Watching: at 0.01 steps a second the timer never comes in the test's time; Pause
  // holds it and Step plays one step, each with its line marked.
  const script = 'tap right\ntap down\ntype 12\nexpect-text "12"\n';
  const [x, y] = (await state(page)).cursor;  // as a fresh start leaves it
  await page.evaluate((script) => { window.watched = window.plenvik.play(script, { speed: 0.01 }); }, script);
  await waitForMarked(page, 1);
  check('watching', await page.$eval('#script', (e) => e.hidden) && !(await page.$eval('#script-lines', (e) => e.hidden)),
        'the list of lines does not stand in for the box');
  check('watching', JSON.stringify((await state(page)).cursor) === JSON.stringify([x + 1, y]),
        `one step played: ${JSON.stringify(await state(page))}`);
  check('watching', await page.$eval('#step', (e) => e.disabled), 'Step goes while the script plays');
  await page.click('#pause');
  check('pause', await page.$eval('#pause', (e) => e.getAttribute('aria-pressed')) === 'true' &&
        !(await page.$eval('#step', (e) => e.disabled)), 'Pause does not hold, or Step is not offered');
  const held = await state(page);
  await page.click('#step');
  await waitForMarked(page, 2);
  const stepped = await state(page);
  check('step', JSON.stringify(stepped.cursor) === JSON.stringify([held.cursor[0], held.cursor[1] + 1]),
        `Step played one step: ${JSON.stringify(held)} -> ${JSON.stringify(stepped)}`);
  await page.click('#step');
  await page.waitForFunction(() => window.plenvik.state().text === '1', { timeout: 60000 });
  check('step', (await marked(page)).line === 3, `the type line is not marked: ${JSON.stringify(await marked(page))}`);
  check('step', !(await output(page)).includes('exit status'), 'the script ended before its last step');
  // Copy link meanwhile gives the script being watched, not the box's.
  await page.click('#copy-link');
  await page.waitForFunction(() => document.getElementById('link').value !== '', { timeout: 60000 });
  check('link while watching', unpack(await page.$eval('#link', (e) => e.value)) === script, 'not the watched script');
  await page.$eval('#link', (e) => { e.value = ''; });
  // The speed changed and Go on: the rest plays at the new speed to the end.
  await page.select('#speed', '50');
  await page.click('#pause');
  check('watched', await page.evaluate(() => window.watched) === 0, 'the watched play did not end with status 0');
  check('watched', (await output(page)).includes('exit status 0') && (await state(page)).text === '12',
        `output ${JSON.stringify(await output(page))}`);
  check('watched', await canvasHash(page) === nativeHash(env, script), 'the watched run differs from the native one');
  check('watched', await page.$eval('#pause', (e) => e.disabled), 'Pause is offered after the end');

  // A failed expectation stops the watching at its line, marked.
  const failed = await page.evaluate(() => window.plenvik.play('type 1+1=\nexpect-text "3"\ntap up\n', { speed: 1000 }));
  check('failed', failed === 1 && JSON.stringify(await marked(page)) === '{"line":2,"failed":true}',
        `status ${failed}, marked ${JSON.stringify(await marked(page))}`);
  check('failed', (await output(page)).includes('script:2: expect-text: expected "3", found "2"'), await output(page));
  await page.click('#edit');
  check('edit', !(await page.$eval('#script', (e) => e.hidden)), 'Edit does not bring the box back');

  // Copy link: the box's script in the address; a fresh page plays it, and so does
  // plenvik --headless --link, to the same hash.
  const shared = 'type 1+2*3-4*5=\nexpect-text "-13"\ntype *2=\nhash\n';
  await page.$eval('#script', (e, text) => { e.value = text; }, shared);
  await page.$eval('#link', (e) => { e.value = ''; });
  await page.click('#copy-link');
  await page.waitForFunction(() => document.getElementById('link').value !== '', { timeout: 60000 });
  const link = await page.$eval('#link', (e) => e.value);
  check('link', /^http:\/\/127\.0\.0\.1:\d+\/\?clock=virtual#s=[A-Za-z0-9_-]+&play=1&speed=1000$/.test(link), link);
  check('link', unpack(link) === shared, `the link's s field is not the script as raw deflate: ${link}`);
  const native = nativeLink(link);
  check('native link', native.status === 0 && /^0x[0-9a-f]{16}\n$/.test(native.out), JSON.stringify(native));
  const fresh = await open(link);
  await waitForOutput(fresh, 'exit status');
  check('fresh page', (await output(fresh)).includes('exit status 0'), await output(fresh));
  check('fresh page', await fresh.$eval('#script', (e) => e.value) === shared, 'the link did not load its script');
  check('fresh page', await fresh.evaluate(() => window.plenvik.hash()) === native.out.trim(),
        `the page's hash ${await fresh.evaluate(() => window.plenvik.hash())} is not plenvik --link's ${native.out}`);
  check('fresh page', (await output(fresh)).includes(native.out.trim()), 'the script\'s hash line differs');
  await fresh.close();

  // With the box empty the link holds the session so far, which replays natively to the
  // screen the page shows.
  const person = await open(server.url + '?clock=virtual');
  await person.$eval('#script', (e) => { e.value = ''; });
  await person.focus('#camera');
  await person.keyboard.type('7*6=');
  await person.click('#copy-link');
  await person.waitForFunction(() => document.getElementById('link').value !== '', { timeout: 60000 });
  const sessionLink = await person.$eval('#link', (e) => e.value);
  const session = nativeLink(sessionLink);
  check('session link', session.status === 0, JSON.stringify(session));
  check('session link', (await state(person)).text === '42' && unpack(sessionLink).includes('expect-text "42"'),
        `${JSON.stringify(await state(person))}: ${unpack(sessionLink)}`);
  check('session link', nativeHash(env, unpack(sessionLink)) === await canvasHash(person), 'the session replays elsewhere');
  await person.close();

  // Embedded: the camera alone, whole in the frame.
  const embedded = await open(link.replace('&play=1', '&play=1&embed=1'), { width: 640, height: 480 });
  await waitForOutput(embedded, 'exit status 0');
  const box = await embedded.evaluate(() => {
    const lcd = document.getElementById('lcd').getBoundingClientRect();
    return { tools: getComputedStyle(document.getElementById('tools')).display, right: lcd.right, bottom: lcd.bottom };
  });
  check('embed', box.tools === 'none' && box.right <= 640 && box.bottom <= 480, JSON.stringify(box));
  check('embed', await embedded.evaluate(() => window.plenvik.hash()) === native.out.trim(),
        'the embedded page does not end on the link\'s screen');
  await embedded.close();

  // Links that do not unpack: a message in the output, natively exit status 2 in one line.
  const big = zlib.deflateRawSync(Buffer.alloc((1 << 20) + 1, '\n')).toString('base64url');
  const bad = [
    ['s=K6k!SFUw&play=1', "'!' at character 4 is not base64url"],
    ['s=' + Buffer.from('not deflate').toString('base64url') + '&play=1', 'does not unpack'],
    ['s=' + big + '&play=1', 'more than 1048576 bytes'],
  ];
  for (const [fields, said] of bad) {
    const refused = await open(server.url + '?clock=virtual#' + fields);
    await waitForOutput(refused, 'plenvik: link: ');
    const text = await output(refused);
    check('bad link', text.includes(said) && !text.includes('exit status'), `${fields.slice(0, 30)}: ${text}`);
    check('bad link', await refused.evaluate(() => document.title) === 'Plenvik - running', 'the page did not go on');
    await refused.close();
    const nativeBad = nativeLink('#' + fields);
    check('bad link natively', nativeBad.status === 2 && nativeBad.err.split('\n').length === 2 && nativeBad.err.includes(said),
          `${fields.slice(0, 30)}: ${JSON.stringify(nativeBad)}`);
  }
  const slow = await open(server.url + '?clock=virtual#speed=fast');
  check('bad speed', (await output(slow)).includes("speed 'fast' is not a number"), await output(slow));
  check('bad speed', await slow.$eval('#speed', (e) => e.value) === '2', 'a bad speed changed the speed');
  await slow.close();
} finally {
  await browser.close();
  server.close();
}

tally.finish('watched scripts and links replay as natively');
