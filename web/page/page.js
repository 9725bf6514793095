// The page: the camera's back around the application compiled to WebAssembly. Buttons,
// keys and scripts go to the simulator's session in the module; the LCD, the LEDs, the
// title and the trace come back from it. window.plenvik is the page's automation API.
'use strict';

(function () {
  // The window's key map (sim/window/keymap.h), by the browser's key names. F11 stays the
  // browser's own (full screen); F12 downloads the LCD as the window's F12 writes it; a
  // played script runs at once, so there is nothing for Pause to hold; F10's animation
  // needs libwebp, which the WebAssembly build has not.
  const kKeyMap = [
    { key: 'ArrowUp', name: 'Up', action: 'button', code: 18 },
    { key: 'ArrowLeft', name: 'Left', action: 'button', code: 19 },
    { key: 'ArrowRight', name: 'Right', action: 'button', code: 20 },
    { key: 'ArrowDown', name: 'Down', action: 'button', code: 21 },
    { key: 'Enter', name: 'Enter', action: 'button', code: 11 },
    { key: ' ', name: 'Space', action: 'button', code: 11 },
    { key: 'Backspace', name: 'Backspace', action: 'button', code: 9 },
    { key: 'Delete', name: 'Delete', action: 'button', code: 10 },
    { key: 'Escape', name: 'Escape', action: 'button', code: 8 },
    { key: 'F1', name: 'F1', action: 'button', code: 23 },
    { key: 'F2', name: 'F2', action: 'button', code: 8 },
    { key: 'F3', name: 'F3', action: 'button', code: 10 },
    { key: 'l', name: 'L', action: 'button', code: 1 },
    { key: 'q', name: 'Q', action: 'button', code: 24 },
    { physical: 'NumpadEnter', name: 'keypad Enter', action: 'type', character: '=' },
    { key: 'F12', name: 'F12', action: 'screenshot' },
  ];
  const kTypeable = '0123456789.+-*/=';
  const kSplit = 345;  // body units: the screen side left of it, the controls right of it

  const params = new URLSearchParams(location.search);
  const realTime = params.get('clock') !== 'virtual';
  const page = {
    module: null,
    layout: null,
    status: null,
    traceLines: [],
    zoom: 1,
    scale: 1,
    holders: new Map(),  // code -> how many hold it (mouse, right-click latch, keys)
    latched: new Set(),
    mouseCode: 0,
    keys: new Map(),     // key held on the keyboard -> code
    queue: [],           // actions waiting for the application to listen
    timer: null,
    view: 0,             // the module's view (kView), as an index in HEAPF64
    lastStatus: null,    // the status fields as the page last showed them
    sessionBytes: [],    // what the module recorded, decoded when asked for
    shown: {},           // what show() last wrote
    timing: { start: performance.now() },
  };
  const $ = (id) => document.getElementById(id);

  // --- the module ----------------------------------------------------------------------

  function text(pointer) { return page.module.UTF8ToString(pointer); }

  // The module's functions leave their results behind (a call that lets the application
  // run returns before it has finished): a number or a text.
  function call(name, types = [], args = []) {
    page.module.ccall(name, null, types, args);
  }
  function number(name, types, args) {
    call(name, types, args);
    return page.module._plenvik_web_number();
  }
  function string(name, types, args) {
    call(name, types, args);
    return text(page.module._plenvik_web_text());
  }

  // The view that plenvik_web_run and plenvik_web_act leave (web/page_api.cpp): numbers
  // at these places in it.
  const kView = { act: 0, wake: 1, status: 2, changed: 21, pixels: 25, trace: 26 };
  const kStatusFields = 19;
  const viewAt = (field) => page.module.HEAPF64[page.view + field];

  // PNG bytes by the browser's own encoder, synchronously.
  function encodePng(width, height, rgb) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    for (let i = 0, j = 0; i < width * height; i++, j += 3) {
      image.data.set([rgb[j], rgb[j + 1], rgb[j + 2], 255], i * 4);
    }
    context.putImageData(image, 0, 0);
    const base64 = canvas.toDataURL('image/png').split(',')[1];
    return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  }

  async function load() {
    page.module = await createPlenvik({
      plenvikOutput: (line) => addOutput(line),
      plenvikNote: (line) => addOutput(line),
      plenvikPng: { encode: encodePng },
      // A screenshot command of a played script offers its file as a download.
      plenvikSaved: (path, bytes) => download(path.split('/').pop(), bytes, 'image/png'),
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
    });
    makeSessionDevice();
    page.view = page.module._plenvik_web_view() / 8;
    page.layout = JSON.parse(string('plenvik_web_layout'));
    buildCamera();
    fit();
    start(realTime);
  }

  // The module records the session's buttons into this device, as the window's
  // recorder writes its file; the page keeps the text for the download.
  function makeSessionDevice() {
    const FS = page.module.FS;
    const device = FS.makedev(64, 0);
    FS.registerDevice(device, {
      open: () => {},
      close: () => {},
      read: () => 0,
      write: (stream, buffer, offset, length) => {
        page.sessionBytes.push(buffer.slice(offset, offset + length));
        return length;
      },
    });
    FS.mkdev('/plenvik-session.script', device);
  }

  function start(real) {
    const product = params.get('product');
    const firmware = params.get('firmware') || '';
    clearTrace();
    page.sessionBytes = [];
    page.lastStatus = null;
    const status = number('plenvik_web_start', ['number', 'string', 'string'],
                          [real ? 1 : 0, product === null ? '' : product, firmware]);
    if (status !== 0) setStatus('The application could not start (see the output).');
    pump();
  }

  // Runs the application until it waits for events or pauses, then shows what changed.
  function pump() {
    if (page.timer !== null) clearTimeout(page.timer);
    page.timer = null;
    page.module._plenvik_web_run();
    let wake = viewAt(kView.wake);
    while (page.queue.length && wake < 0) {
      const action = page.queue[0];
      page.module._plenvik_web_act(action.kind, action.value);
      if (viewAt(kView.act) !== 0) break;
      page.queue.shift();
      wake = viewAt(kView.wake);
    }
    shown(wake);
  }

  // Shows what changed and comes back when a pause ends or an LED blinks.
  function shown(wake) {
    refresh();
    if (wake >= 0) page.timer = setTimeout(pump, Math.max(0, Math.ceil(wake)));
    else if (page.blinking) page.timer = setTimeout(pump, 60);
  }

  function push(kind, value) {
    // Without a timer the last run left the application waiting for events: the action
    // goes straight to it.
    if (page.timer === null && !page.queue.length) {
      page.module._plenvik_web_act(kind, value);
      if (viewAt(kView.act) === 0) return shown(viewAt(kView.wake));
    }
    page.queue.push({ kind, value });
    if (page.timer === null || page.blinking) pump();
  }
  const kPress = 0, kRelease = 1, kType = 2;

  // --- what the page shows -------------------------------------------------------------

  // Writes `value` into the page only when it changed: a press should not cost a restyle.
  function show(key, value, write) {
    if (page.shown[key] === value) return;
    page.shown[key] = value;
    write(value);
  }

  // The view's status numbers (web/page_api.cpp's fill_status).
  function readStatus() {
    const heap = page.module.HEAPF64;
    const at = page.view + kView.status;
    const f = (i) => heap[at + i];
    const colours = ['off', 'green', 'amber'];
    const leds = [0, 1, 2, 3].map((i) => ({
      colour: colours[f(7 + 3 * i)], blinking: f(8 + 3 * i) === 1, lit: f(9 + 3 * i) === 1,
    }));
    return { started: f(0) === 1, lcd: f(1) === 1, ended: f(2) === 1, updates: f(3),
             main_screen: f(4) === 1, real_time: f(5) === 1, seq: f(6), leds };
  }

  // Whether the status shown besides the LCD changed: the count of updates and of
  // records alone change nothing there.
  function statusChanged() {
    const heap = page.module.HEAPF64;
    const at = page.view + kView.status;
    let last = page.lastStatus;
    if (!last) last = page.lastStatus = new Float64Array(kStatusFields).fill(NaN);
    let changed = false;
    for (let i = 0; i < kStatusFields; i++) {
      if (i === 3 || i === 6 || last[i] === heap[at + i]) continue;
      last[i] = heap[at + i];
      changed = true;
    }
    return changed;
  }

  function refresh() {
    if (viewAt(kView.trace) > 0 && !page.traceFrame) page.traceFrame = requestAnimationFrame(showTrace);
    drawLcd();
    page.seq = viewAt(kView.status + 6);
    if (!page.countFrame) {
      page.countFrame = requestAnimationFrame(() => {
        page.countFrame = 0;
        $('trace-count').textContent = '(' + page.seq + ' records)';
      });
    }
    if (!statusChanged()) return;
    const status = readStatus();
    page.status = status;
    let blinking = false;
    status.leds.forEach((led, i) => {
      show('led' + i, led.colour + (led.lit ? '' : ' dark'), (look) => {
        page.leds[i].setAttribute('class', 'led ' + look);
      });
      blinking = blinking || led.blinking;
    });
    page.blinking = blinking && !status.ended;
    const state = status.ended ? 'ended'
      : status.lcd ? 'running' : status.started ? 'LCD off' : 'starting';
    show('title', 'Plenvik - ' + state, (title) => { document.title = title; });
    show('status', status.ended ? 'The application has ended. Restart or play a script.'
      : 'Running on the ' + (status.real_time ? 'real' : 'virtual') + ' clock.', setStatus);
  }

  // The part of the LCD that changed, from the module's RGBA copy straight to the canvas.
  function drawLcd() {
    const heap = page.module.HEAPF64;
    const at = page.view + kView.changed;
    const left = heap[at], top = heap[at + 1], right = heap[at + 2], bottom = heap[at + 3];
    const now = performance.now();
    if (page.timing.mainScreen === undefined && heap[page.view + kView.status + 4] === 1) {
      page.timing.mainScreen = now;
    }
    if (right <= left || bottom <= top) return;
    const { width, height } = page.layout.lcd;
    const pixels = heap[page.view + kView.pixels];
    const buffer = page.module.HEAPU8.buffer;
    // A view of the module's memory, made again when the memory grows or moves.
    if (!page.image || page.imageBuffer !== buffer || page.imagePixels !== pixels) {
      page.image = new ImageData(new Uint8ClampedArray(buffer, pixels, width * height * 4), width, height);
      page.imageBuffer = buffer;
      page.imagePixels = pixels;
    }
    page.context.putImageData(page.image, 0, 0, left, top, right - left, bottom - top);
    if (page.timing.firstFrame === undefined) page.timing.firstFrame = now;
  }

  function setStatus(message) { $('status').textContent = message; }

  function clearTrace() {
    page.traceLines = [];
    page.traceShown = 0;
    $('trace').textContent = '';
  }

  // Trace lines reach the view once a frame, the last kTraceView of them: a line a press
  // must not cost a layout of the whole trace.
  const kTraceView = 500;
  // The lines the module has traced since the last look, taken as one text.
  function takeTrace() {
    const lines = string('plenvik_web_trace').split('\n');
    lines.pop();  // after the last newline
    for (const line of lines) page.traceLines.push(line);
  }

  function showTrace() {
    page.traceFrame = 0;
    takeTrace();
    const view = $('trace');
    const lines = page.traceLines;
    if (lines.length - page.traceShown > kTraceView || view.childNodes.length > 2 * kTraceView) {
      view.textContent = lines.slice(-kTraceView).join('\n') + '\n';
    } else {
      view.append(lines.slice(page.traceShown).join('\n') + '\n');
    }
    page.traceShown = lines.length;
    view.scrollTop = view.scrollHeight;
  }

  function addOutput(line) { $('output').textContent += line + '\n'; }

  function download(name, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function downloadLcd() {
    $('lcd').toBlob((blob) => download('plenvik-lcd.png', blob, 'image/png'), 'image/png');
  }

  function sessionScript() {
    return new TextDecoder().decode(new Uint8Array(page.sessionBytes.flatMap((chunk) => [...chunk])));
  }

  function downloadScript() {
    download('plenvik-session.script', sessionScript(),
             'text/plain');
  }

  // --- the camera's back ---------------------------------------------------------------

  const kSvg = 'http://www.w3.org/2000/svg';
  function element(parent, name, attributes) {
    const node = document.createElementNS(kSvg, name);
    for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, value);
    parent.appendChild(node);
    return node;
  }

  function gradients(svg) {
    const defs = element(svg, 'defs');
    const ramps = {
      key: ['rgb(134,136,142)', 'rgb(94,96,102)'],
      centre: ['rgb(144,146,152)', 'rgb(98,100,106)'],
      power: ['rgb(204,70,68)', 'rgb(158,24,22)'],
      pad: ['rgb(116,118,124)', 'rgb(76,78,84)'],
      lens: ['rgb(48,48,52)', 'rgb(34,34,38)'],
    };
    for (const [name, [top, bottom]] of Object.entries(ramps)) {
      const ramp = element(defs, 'linearGradient', { id: 'g-' + name, x1: 0, y1: 0, x2: 0, y2: 1 });
      element(ramp, 'stop', { offset: 0, 'stop-color': top });
      element(ramp, 'stop', { offset: 1, 'stop-color': bottom });
    }
  }

  function ringQuarter(cx, cy, inner, outer, from, to) {
    const point = (r, degrees) => {
      const a = (degrees * Math.PI) / 180;
      return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
    };
    const [ax, ay] = point(outer, from), [bx, by] = point(outer, to);
    const [cx2, cy2] = point(inner, to), [dx, dy] = point(inner, from);
    return `M${ax},${ay} A${outer},${outer} 0 0 1 ${bx},${by} L${cx2},${cy2} ` +
           `A${inner},${inner} 0 0 0 ${dx},${dy} Z`;
  }

  function buildCamera() {
    const L = page.layout;
    const screen = $('screen-side'), controls = $('control-side');
    for (const svg of [screen, controls]) gradients(svg);
    element(screen, 'text', { x: 44, y: 28, fill: 'rgb(150,152,158)', 'font-size': 10 })
      .textContent = 'PLENVIK';
    element(screen, 'rect', { x: L.lcd.x - 12, y: L.lcd.y - 12, width: L.lcd.width + 24,
                              height: L.lcd.height + 24, rx: 9, fill: 'rgb(14,14,16)' });
    page.leds = [];
    for (let i = 0; i < 4; i++) {
      const cx = L.leds.x0 + i * L.leds.step, cy = L.leds.y;
      const group = element(controls, 'g', { class: 'led dark' });
      element(group, 'circle', { cx, cy, r: L.leds.radius * 2.6, class: 'halo' });
      element(group, 'circle', { cx, cy, r: L.leds.radius + 1.5, fill: 'rgb(26,26,29)' });
      element(group, 'circle', { cx, cy, r: L.leds.radius, class: 'lens' });
      element(group, 'text', { x: cx, y: cy + 20, fill: 'rgb(150,152,158)', 'font-size': 8,
                               'text-anchor': 'middle' }).textContent = String(i);
      page.leds.push(group);
    }
    const P = L.pad;
    element(controls, 'circle', { cx: P.x, cy: P.y, r: P.outer + 3, fill: 'rgb(26,26,29)' });
    element(controls, 'circle', { cx: P.x, cy: P.y, r: P.outer, fill: 'url(#g-pad)' });
    for (let i = 0; i < 4; i++) {
      const a = ((45 + 90 * i) * Math.PI) / 180;
      element(controls, 'line', { x1: P.x + P.inner * Math.cos(a), y1: P.y + P.inner * Math.sin(a),
                                  x2: P.x + P.outer * Math.cos(a), y2: P.y + P.outer * Math.sin(a),
                                  stroke: 'rgb(58,60,66)', 'stroke-width': 1.5 });
    }
    const r = (P.inner + P.outer) / 2 + 2, s = 7;
    const arrows = [[0, -1], [0, 1], [-1, 0], [1, 0]];
    for (const [ux, uy] of arrows) {
      const tip = [P.x + ux * (r + s), P.y + uy * (r + s)];
      const back = [P.x + ux * (r - s * 0.6), P.y + uy * (r - s * 0.6)];
      const side = [uy * s, ux * s];
      element(controls, 'polygon', { fill: 'rgb(214,216,222)', points:
        `${tip} ${back[0] + side[0]},${back[1] + side[1]} ${back[0] - side[0]},${back[1] - side[1]}` });
    }
    const quarters = { right: [-45, 45], down: [45, 135], left: [135, 225], up: [225, 315] };
    page.buttons = new Map();
    for (const b of L.buttons) {
      const svg = b.cx < kSplit ? screen : controls;
      const group = element(svg, 'g', { class: 'button', 'data-code': b.code });
      element(group, 'title').textContent = b.name + ' (' + b.code + ')';
      if (b.shape === 'pill') {
        element(group, 'rect', { x: b.cx - b.w / 2 - 2, y: b.cy - b.h / 2 - 2, width: b.w + 4,
                                 height: b.h + 4, rx: b.h / 2 + 2, fill: 'rgb(26,26,29)' });
        element(group, 'rect', { x: b.cx - b.w / 2, y: b.cy - b.h / 2, width: b.w, height: b.h,
                                 rx: b.h / 2, fill: 'url(#g-key)', class: 'face' });
      } else if (b.shape === 'circle') {
        const power = b.code === 24, centre = b.code === 11;
        element(group, 'circle', { cx: b.cx, cy: b.cy, r: b.w + (centre ? 3 : 2), fill: 'rgb(26,26,29)' });
        element(group, 'circle', { cx: b.cx, cy: b.cy, r: b.w, class: 'face',
                                   fill: power ? 'url(#g-power)' : centre ? 'url(#g-centre)' : 'url(#g-key)' });
        if (b.label) {
          element(group, 'text', { x: b.cx, y: centre ? b.cy + 4.5 : b.cy + b.w + 14,
                                   'font-size': centre ? 12 : 8.5, fill: 'rgb(206,208,214)',
                                   'text-anchor': 'middle' }).textContent = b.label;
        }
      } else {
        const [from, to] = quarters[b.shape.replace('pad-', '')];
        element(group, 'path', { d: ringQuarter(P.x, P.y, P.inner, P.outer, from, to), class: 'quarter' });
      }
      page.buttons.set(b.code, group);
    }
    page.context = $('lcd').getContext('2d');
    for (const svg of [screen, controls]) {
      svg.addEventListener('pointerdown', pointerDown);
      svg.addEventListener('contextmenu', (event) => event.preventDefault());
    }
    window.addEventListener('pointerup', pointerUp);
    window.addEventListener('pointercancel', pointerUp);
    window.addEventListener('resize', fit);
  }

  // The LCD at a whole number of device pixels per LCD pixel; the back scales with it.
  function fit() {
    const L = page.layout;
    const dpr = window.devicePixelRatio || 1;
    const wide = window.innerWidth >= 760;
    // Wide: the whole back, as large as the window allows, with the tools beside it when
    // that still leaves the LCD at 2 device pixels a pixel, else below; narrow: the
    // screen side across the width, the controls under it.
    const best = (width) => Math.max(1, Math.floor(
      Math.min(width / L.body.width, (window.innerHeight - 24) / L.body.height) * dpr));
    const beside = best(window.innerWidth - 440);
    const zoom = !wide ? Math.max(1, Math.floor(((window.innerWidth - 24) / kSplit) * dpr))
      : beside >= 2 ? beside : best(window.innerWidth - 40);
    const scale = zoom / dpr;
    page.zoom = zoom;
    page.scale = scale;
    const camera = $('camera');
    camera.classList.toggle('stacked', !wide);
    camera.style.width = (wide ? L.body.width * scale + 4 : kSplit * scale + 4) + 'px';
    const setSvg = (svg, x, width) => {
      svg.setAttribute('viewBox', `${x} 0 ${width} ${L.body.height}`);
      svg.setAttribute('width', width * scale);
      svg.setAttribute('height', L.body.height * scale);
    };
    setSvg($('screen-side'), 0, kSplit);
    setSvg($('control-side'), kSplit, L.body.width - kSplit);
    $('control-panel').style.margin = wide ? '0' : `0 ${(kSplit - (L.body.width - kSplit)) / 2 * scale}px`;
    const lcd = $('lcd');
    lcd.style.left = L.lcd.x * scale + 'px';
    lcd.style.top = L.lcd.y * scale + 'px';
    lcd.style.width = L.lcd.width * scale + 'px';
    lcd.style.height = L.lcd.height * scale + 'px';
  }

  // --- input ---------------------------------------------------------------------------

  function hold(code) {
    const count = page.holders.get(code) || 0;
    page.holders.set(code, count + 1);
    if (count === 0) push(kPress, code);
    showHeld(code);
  }

  function unhold(code) {
    const count = page.holders.get(code) || 0;
    if (count === 0) return;
    if (count === 1) {
      page.holders.delete(code);
      push(kRelease, code);
    } else {
      page.holders.set(code, count - 1);
    }
    showHeld(code);
  }

  function showHeld(code) {
    const group = page.buttons.get(code);
    if (!group) return;
    const held = page.holders.has(code);
    if (group.held === held) return;  // a press should not cost a restyle
    group.held = held;
    group.classList.toggle('held', held);
  }

  function buttonAt(event) {
    const svg = event.currentTarget;
    const box = svg.getBoundingClientRect();
    const offset = svg.id === 'control-side' ? kSplit : 0;
    const x = (event.clientX - box.left) / page.scale + offset;
    const y = (event.clientY - box.top) / page.scale;
    return number('plenvik_web_button_at', ['number', 'number'], [x, y]);
  }

  function pointerDown(event) {
    const code = buttonAt(event);
    if (!code) return;
    event.preventDefault();
    if (page.latched.delete(code)) {
      unhold(code);  // the next click ends a right-click hold
      return;
    }
    if (event.button === 2) {
      page.latched.add(code);
      hold(code);
    } else if (event.button === 0 && page.mouseCode === 0) {
      page.mouseCode = code;
      page.mousePointer = event.pointerId;
      hold(code);
    }
  }

  function pointerUp(event) {
    if (page.mouseCode === 0 || event.pointerId !== page.mousePointer) return;
    unhold(page.mouseCode);
    page.mouseCode = 0;
  }

  // The binding for the event's physical key (keypad Enter is key 'Enter' too), else the
  // first for its key (a letter in either case).
  const kByPhysical = new Map(), kByKey = new Map();
  kKeyMap.forEach((b) => {
    if (b.physical && !kByPhysical.has(b.physical)) kByPhysical.set(b.physical, b);
    if (b.key && !kByKey.has(b.key)) kByKey.set(b.key, b);
  });
  function binding(event) {
    return kByPhysical.get(event.code) ??
           kByKey.get(event.key.length === 1 ? event.key.toLowerCase() : event.key);
  }

  function inField(event) {
    const target = event.target;
    return target && (target.tagName === 'TEXTAREA' || target.tagName === 'INPUT');
  }

  function keyDown(event) {
    if (inField(event) || event.ctrlKey || event.metaKey || event.altKey) return;
    const bound = binding(event);
    if (bound) {
      event.preventDefault();
      if (event.repeat) return;
      if (bound.action === 'button') {
        if (!page.keys.has(event.code)) {
          page.keys.set(event.code, bound.code);
          hold(bound.code);
        }
      } else if (bound.action === 'type') {
        push(kType, bound.character.charCodeAt(0));
      } else if (bound.action === 'screenshot') {
        downloadLcd();
      }
      return;
    }
    if (event.key.length === 1 && kTypeable.includes(event.key)) {
      event.preventDefault();
      if (!event.repeat) push(kType, event.key.charCodeAt(0));
    }
  }

  function keyUp(event) {
    const code = page.keys.get(event.code);
    if (code === undefined) return;
    page.keys.delete(event.code);
    unhold(code);
  }

  // A key or the mouse button that is down when the page loses the focus is let go.
  function letGo() {
    for (const code of page.keys.values()) unhold(code);
    page.keys.clear();
    if (page.mouseCode) unhold(page.mouseCode);
    page.mouseCode = 0;
  }

  // --- scripts and the automation API --------------------------------------------------

  function play(script, options) {
    const end = options && options.end ? 1 : 0;
    $('output').textContent = '';
    $('output').classList.remove('failed');
    page.queue = [];
    page.holders.clear();
    page.latched.clear();
    page.keys.clear();
    page.mouseCode = 0;
    for (const code of page.buttons.keys()) showHeld(code);
    clearTrace();
    page.sessionBytes = [];
    const status = number('plenvik_web_play', ['string', 'number'], [script, end]);
    if (status !== 0) $('output').classList.add('failed');
    addOutput('exit status ' + status);
    pump();
    return status;
  }

  window.plenvik = {
    // Plays `script` from a fresh start on the virtual clock, as plenvik --headless does;
    // with {end: true} the exit key is pressed at its end as the headless run does.
    play: (script, options) => new Promise((resolve) => {
      setTimeout(() => resolve(play(String(script), options)), 0);
    }),
    hash: () => string('plenvik_web_hash'),
    state: () => JSON.parse(string('plenvik_web_state')),
    trace: () => {
      takeTrace();
      return page.traceLines.slice();
    },
    sessionScript: () => sessionScript(),
    timing: page.timing,
    ready: null,
  };
  window.plenvik.ready = new Promise((resolve, reject) => {
    window.addEventListener('DOMContentLoaded', () => {
      load().then(() => resolve(true), (error) => {
        setStatus('The calculator could not load: ' + error);
        reject(error);
      });
    });
  });

  window.addEventListener('keydown', keyDown);
  window.addEventListener('keyup', keyUp);
  window.addEventListener('blur', letGo);
  window.addEventListener('DOMContentLoaded', () => {
    $('restart').addEventListener('click', () => start(true));
    $('download-png').addEventListener('click', downloadLcd);
    $('download-script').addEventListener('click', downloadScript);
    $('play').addEventListener('click', () => window.plenvik.play($('script').value, { end: $('end-run').checked }));
    $('load').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      if (file) $('script').value = await file.text();
      event.target.value = '';
    });
  });
})();
