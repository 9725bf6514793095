// The page's key map (web/page/page.js) is the window's (sim/camera/keymap.h) under the
// browser's key names: the same keys, actions, codes and characters, but F11 (the
// browser's own full screen), the script pause (a script played in the page runs at
// once, on the virtual clock) and the animation recording (no libwebp in WebAssembly).
import fs from 'fs';
import path from 'path';

const source = process.env.PLENVIK_SOURCE_DIR;
const header = fs.readFileSync(path.join(source, 'sim/camera/keymap.h'), 'utf8');
const platform = fs.readFileSync(path.join(source, 'platform/em.h'), 'utf8');
const page = fs.readFileSync(path.join(source, 'web/page/page.js'), 'utf8');

const codes = Object.fromEntries([...platform.matchAll(/(kEMButton\w+) = (\d+)/g)].map((m) => [m[1], Number(m[2])]));
const window = [...header.matchAll(/\{"([^"]+)", (?:"[^"]*"|nullptr), (?:"[^"]*"|nullptr), (?:"[^"]*"|nullptr), Action::(\w+), (\w+), ('.'|0)\}/g)].map((m) => ({
  name: m[1],
  action: { Button: 'button', Type: 'type', Screenshot: 'screenshot', WindowShot: 'window-shot', Pause: 'pause', Animation: 'animation' }[m[2]],
  code: m[2] === 'Button' ? codes[m[3]] : undefined,
  character: m[4] === '0' ? undefined : m[4][1],
}));
const table = page.slice(page.indexOf('const kKeyMap = ['), page.indexOf('];', page.indexOf('const kKeyMap = [')) + 1);
const ours = [...table.matchAll(/name: '([^']+)', action: '(\w+)'(?:, code: (\d+))?(?:, character: '(.)')?/g)].map((m) => ({
  name: m[1], action: m[2], code: m[3] === undefined ? undefined : Number(m[3]), character: m[4],
}));

const failures = [];
if (window.length < 17 || window.some((b) => !b.action)) failures.push(`keymap.h read as ${JSON.stringify(window)}: an action the page does not know?`);
const kLeftOut = ['window-shot', 'pause', 'animation'];
const expected = window.filter((b) => !kLeftOut.includes(b.action));
const describe = (b) => JSON.stringify(b);
const wanted = new Set(expected.map(describe));
const found = new Set(ours.map(describe));
for (const b of wanted) if (!found.has(b)) failures.push(`the page lacks ${b}`);
for (const b of found) if (!wanted.has(b)) failures.push(`the page has ${b}, the window has not`);
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`keymap_test: the page binds the window's ${expected.length} keys`);
