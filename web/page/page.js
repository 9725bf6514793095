// The page: the camera's back around the application compiled to WebAssembly. Its raw
// events (keys, pointers, the focus lost) and scripts go to the module, whose camera
// (sim/camera: the key map, the input rules, the layout, the colours, the title's words)
// decides what they do; the LCD, the held buttons, the LEDs, the title and the trace
// come back from it. A script is played at once or watched a step at a time (the page's
// timer drives the module's player), and travels in links (#s=...: the script as raw
// deflate in base64url) that the page and `plenvik --headless --link` replay alike.
// window.plenvik is the page's automation API.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const realTime = params.get('clock') !== 'virtual';
  // A share link's fields: s (the script), play, speed, embed.
  const shared = new URLSearchParams(location.hash.slice(1));
  if (shared.get('embed') === '1') document.documentElement.classList.add('embed');
  const page = {
    module: null,
    layout: null,        // the camera's back, in body units (plenvik_web_camera)
    fields: null,        // where each number of the module's view is
    status: null,
    traceLines: [],
    zoom: 1,
    scale: 1,
    timer: null,
    view: 0,             // the module's view, as an index in HEAPF64
    sessionBytes: [],    // what the module recorded, decoded when asked for
    shown: {},           // what show() last wrote
    timing: { start: performance.now() },
    watch: null,         // the script being watched: {timer, paused, done, resolve}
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

  // A number of the view that every call which lets the application run leaves
  // (web/page_api.cpp), by its name there.
  const viewAt = (field) => page.module.HEAPF64[page.view + page.fields[field]];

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
    const camera = JSON.parse(string('plenvik_web_camera'));
    page.layout = camera.layout;
    page.fields = camera.view;
    page.colors = camera.colors;
    for (const [name, value] of Object.entries(camera.colors)) {
      document.documentElement.style.setProperty('--' + name, value);
    }
    buildCamera();
    fit();
    $('camera').focus({ preventScroll: true });
    start(realTime);
    await openLink();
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
    abandonWatch();
    const product = params.get('product');
    const firmware = params.get('firmware') || '';
    clearTrace();
    page.sessionBytes = [];
    const status = number('plenvik_web_start', ['number', 'string', 'string'],
                          [real ? 1 : 0, product === null ? '' : product, firmware]);
    page.startFailed = status !== 0;
    pump();
  }

  // Runs the application until it waits for events or pauses, then shows what changed.
  function pump() {
    page.module._plenvik_web_run();
    shown();
  }

  // Shows what the last call into the module changed and comes back when a pause ends
  // or an LED turns on or off.
  function shown() {
    refresh();
    if (page.timer !== null) clearTimeout(page.timer);
    page.timer = null;
    const due = [viewAt('wake'), viewAt('blink')].filter((ms) => ms >= 0);
    if (due.length) page.timer = setTimeout(pump, Math.ceil(Math.min(...due)));
  }

  // --- what the page shows -------------------------------------------------------------

  // Writes `value` into the page only when it changed: a press should not cost a restyle.
  function show(key, value, write) {
    if (page.shown[key] === value) return;
    page.shown[key] = value;
    write(value);
  }

  function refresh() {
    if (viewAt('trace') > 0 && !page.traceFrame) page.traceFrame = requestAnimationFrame(showTrace);
    drawLcd();
    page.seq = viewAt('seq');
    if (!page.countFrame) {
      page.countFrame = requestAnimationFrame(() => {
        page.countFrame = 0;
        $('trace-count').textContent = '(' + page.seq + ' records)';
      });
    }
    show('words', string('plenvik_web_lcd_words'), (words) => { $('lcd-words').textContent = words; });
    const held = page.module.HEAPF64, at = page.view + page.fields.held;
    page.layout.buttons.forEach((button, i) => showHeld(button.code, page.buttons[i], held[at + i] === 1));
    if (viewAt('status') !== 1) return;
    // The status beside the LCD changed: the module says it in words.
    const status = JSON.parse(string('plenvik_web_status'));
    page.status = status;
    status.leds.forEach((led, i) => {
      show('led' + i, led.color + (led.lit ? '' : ' dark'), (look) => {
        page.leds[i].setAttribute('class', 'led ' + look);
      });
    });
    show('title', status.title, (title) => { document.title = title; });
    show('status', page.startFailed ? 'The application could not start (see the output).'
      : status.ended ? 'The application has ended. Restart or play a script.'
      : 'Running on the ' + (status.real_time ? 'real' : 'virtual') + ' clock.', setStatus);
  }

  // The part of the LCD that changed, from the module's RGBA copy straight to the canvas.
  function drawLcd() {
    const left = viewAt('left'), top = viewAt('top'), right = viewAt('right'), bottom = viewAt('bottom');
    const now = performance.now();
    if (page.timing.mainScreen === undefined && viewAt('main_screen') === 1) {
      page.timing.mainScreen = now;
    }
    if (right <= left || bottom <= top) return;
    const { width, height } = page.layout.lcd;
    const pixels = viewAt('pixels');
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

  // What was recorded, and the LCD's text as it stands for the replay to check.
  function sessionScript() {
    return new TextDecoder().decode(new Uint8Array(page.sessionBytes.flatMap((chunk) => [...chunk]))) +
      string('plenvik_web_session_end');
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

  // The module's gradients, NAME-top to NAME-bottom, as url(#g-NAME).
  function gradients(svg) {
    const defs = element(svg, 'defs');
    for (const name of ['soft-key', 'key', 'centre', 'power', 'pad']) {
      const ramp = element(defs, 'linearGradient', { id: 'g-' + name, x1: 0, y1: 0, x2: 0, y2: 1 });
      element(ramp, 'stop', { offset: 0, 'stop-color': page.colors[name + '-top'] });
      element(ramp, 'stop', { offset: 1, 'stop-color': page.colors[name + '-bottom'] });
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
    const L = page.layout, C = page.colors;
    const screen = $('screen-side'), controls = $('control-side');
    for (const svg of [screen, controls]) gradients(svg);
    element(screen, 'text', { x: 44, y: 28, fill: C.engraving, 'font-size': 10 })
      .textContent = 'PLENVIK';
    const m = L.bezel.margin;
    element(screen, 'rect', { x: L.lcd.x - m, y: L.lcd.y - m, width: L.lcd.width + 2 * m,
                              height: L.lcd.height + 2 * m, rx: L.bezel.radius, fill: C.bezel });
    page.leds = [];
    for (let i = 0; i < 4; i++) {
      const cx = L.leds.x0 + i * L.leds.step, cy = L.leds.y;
      const group = element(controls, 'g', { class: 'led dark' });
      element(group, 'circle', { cx, cy, r: L.leds.radius * L.leds.glow, class: 'halo' });
      element(group, 'circle', { cx, cy, r: L.leds.radius + L.leds.gap, fill: C.gap });
      element(group, 'circle', { cx, cy, r: L.leds.radius, class: 'lens' });
      element(group, 'text', { x: cx, y: cy + 20, fill: C.engraving, 'font-size': 8,
                               'text-anchor': 'middle' }).textContent = String(i);
      page.leds.push(group);
    }
    const P = L.pad;
    element(controls, 'circle', { cx: P.x, cy: P.y, r: P.outer + 3, fill: C.gap });
    element(controls, 'circle', { cx: P.x, cy: P.y, r: P.outer, fill: 'url(#g-pad)' });
    for (let i = 0; i < 4; i++) {
      const a = ((45 + 90 * i) * Math.PI) / 180;
      element(controls, 'line', { x1: P.x + P.inner * Math.cos(a), y1: P.y + P.inner * Math.sin(a),
                                  x2: P.x + P.outer * Math.cos(a), y2: P.y + P.outer * Math.sin(a),
                                  stroke: C['pad-cut'], 'stroke-width': 1.5 });
    }
    const r = P.arrow_at, s = P.arrow_size;
    const arrows = [[0, -1], [0, 1], [-1, 0], [1, 0]];
    for (const [ux, uy] of arrows) {
      const tip = [P.x + ux * (r + s), P.y + uy * (r + s)];
      const back = [P.x + ux * (r - s * 0.6), P.y + uy * (r - s * 0.6)];
      const side = [uy * s, ux * s];
      element(controls, 'polygon', { fill: C.arrow, points:
        `${tip} ${back[0] + side[0]},${back[1] + side[1]} ${back[0] - side[0]},${back[1] - side[1]}` });
    }
    page.buttons = [];
    for (const b of L.buttons) {
      const svg = b.cx < L.split ? screen : controls;
      const group = element(svg, 'g', { class: 'button', 'data-code': b.code, role: 'button',
                                        tabindex: 0, 'aria-label': b.spoken, 'aria-pressed': 'false' });
      element(group, 'title').textContent = b.spoken;
      group.addEventListener('keydown', (event) => buttonKey(event, b, true));
      group.addEventListener('keyup', (event) => buttonKey(event, b, false));
      // A screen reader's activation: a click with no pointer behind it.
      group.addEventListener('click', (event) => { if (event.detail === 0) tapButton(b); });
      if (b.shape === 'pill') {
        element(group, 'rect', { x: b.cx - b.w / 2 - 2, y: b.cy - b.h / 2 - 2, width: b.w + 4,
                                 height: b.h + 4, rx: b.h / 2 + 2, fill: C.gap });
        element(group, 'rect', { x: b.cx - b.w / 2, y: b.cy - b.h / 2, width: b.w, height: b.h,
                                 rx: b.h / 2, fill: 'url(#g-soft-key)', class: 'face' });
      } else if (b.shape === 'circle') {
        // The centre of the pad: the larger gap and the label on its face.
        const centre = b.face === 'centre';
        element(group, 'circle', { cx: b.cx, cy: b.cy, r: b.w + (centre ? 3 : 2), fill: C.gap });
        element(group, 'circle', { cx: b.cx, cy: b.cy, r: b.w, class: 'face', fill: `url(#g-${b.face})` });
        if (b.label) {
          element(group, 'text', { x: b.cx, y: centre ? b.cy + 4.5 : b.cy + b.w + 14,
                                   'font-size': centre ? 12 : 8.5, fill: C.label,
                                   'text-anchor': 'middle' }).textContent = b.label;
        }
      } else {
        element(group, 'path', { d: ringQuarter(P.x, P.y, P.inner, P.outer, b.from, b.to), class: 'quarter' });
      }
      page.buttons.push(group);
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
  // The back is whole (its two panels side by side) or stacked (the LCD's panel above the
  // pad's); the tools go beside it or below. A screen held upright shows the camera
  // alone first, as large as it fits; a wide one shows it with the tools, the LCD, the
  // pad, Play and the script box all in view, unless that would shrink the camera below
  // half the size it has alone. The room the tools take is style.css's.
  function fit() {
    const L = page.layout;
    const dpr = window.devicePixelRatio || 1;
    const css = getComputedStyle(document.documentElement);
    const length = (name) => parseFloat(css.getPropertyValue(name));
    const border = 2 * parseFloat(getComputedStyle($('camera')).borderLeftWidth);
    const gap = length('--page-gap');
    // The layout viewport: a phone's visual one grows when the page is wider than it.
    const view = document.documentElement;
    const width = view.clientWidth - 2 * length('--page-edge') - border;
    const height = view.clientHeight - 2 * length('--page-edge') - border;
    const shapes = { whole: [L.body.width, L.body.height], stacked: [L.split, 2 * L.body.height] };
    // The largest zoom for `shape` in the room given, 0 if none fits.
    const largest = (shape, across, down) => Math.floor(
      Math.min(across / shapes[shape][0], down / shapes[shape][1]) * dpr);
    // Alone, a screen too short for the camera scrolls rather than draw it under one CSS
    // pixel a body unit, where its width allows that.
    const alone = (shape) => {
      const across = largest(shape, width, Infinity);
      return Math.max(1, Math.min(across, Math.max(largest(shape, width, height), Math.ceil(dpr))));
    };
    // Of two choices the one with the larger zoom, the first on a tie.
    const larger = (a, b) => (b.zoom > a.zoom ? b : a);
    let choice = larger({ shape: 'whole', beside: false, zoom: alone('whole') },
                        { shape: 'stacked', beside: false, zoom: alone('stacked') });
    // Embedded (#...&embed=1) the tools are not shown: the camera has the room alone.
    const embedded = document.documentElement.classList.contains('embed');
    if (!embedded && view.clientWidth >= view.clientHeight) {
      const tools = length('--tools-width'), head = length('--tools-head');
      const together = larger(
        { shape: 'whole', beside: true, zoom: largest('whole', width - gap - tools, height) },
        { shape: 'whole', beside: false, zoom: largest('whole', width, height - gap - head) });
      if (together.zoom >= 1 && 2 * together.zoom >= choice.zoom) choice = together;
    }
    const zoom = choice.zoom, scale = zoom / dpr, whole = choice.shape === 'whole';
    page.zoom = zoom;
    page.scale = scale;
    document.querySelector('main').classList.toggle('beside', choice.beside);
    const camera = $('camera');
    camera.classList.toggle('stacked', !whole);
    camera.style.width = (whole ? L.body.width : L.split) * scale + border + 'px';
    const split = L.split;
    const setSvg = (svg, x, w) => {
      svg.setAttribute('viewBox', `${x} 0 ${w} ${L.body.height}`);
      svg.setAttribute('width', w * scale);
      svg.setAttribute('height', L.body.height * scale);
    };
    setSvg($('screen-side'), 0, split);
    setSvg($('control-side'), split, L.body.width - split);
    $('control-panel').style.margin = whole ? '0' : `0 ${(split - (L.body.width - split)) / 2 * scale}px`;
    const lcd = $('lcd');
    lcd.style.left = L.lcd.x * scale + 'px';
    lcd.style.top = L.lcd.y * scale + 'px';
    lcd.style.width = L.lcd.width * scale + 'px';
    lcd.style.height = L.lcd.height * scale + 'px';
  }

  // --- input: raw events to the module, whose camera decides what they do ----------------

  function showHeld(code, group, held) {
    if (group.held === held) return;  // a press should not cost a restyle
    group.held = held;
    group.classList.toggle('held', held);
    group.setAttribute('aria-pressed', held ? 'true' : 'false');
  }

  // The body point under the event, on either side of the back.
  function bodyPoint(event) {
    const svg = event.currentTarget;
    const box = svg.getBoundingClientRect();
    const offset = svg.id === 'control-side' ? page.layout.split : 0;
    return [(event.clientX - box.left) / page.scale + offset, (event.clientY - box.top) / page.scale];
  }

  function pointerDown(event) {
    // A click on the camera gives it the keyboard back.
    $('camera').focus({ preventScroll: true });
    const [x, y] = bodyPoint(event);
    const onButton = number('plenvik_web_pointer_down', ['number', 'number', 'number', 'number'],
                            [x, y, event.button, event.pointerId]);
    if (onButton) event.preventDefault();
    shown();
  }

  function pointerUp(event) {
    call('plenvik_web_pointer_up', ['number'], [event.pointerId]);
    shown();
  }

  // The page's own controls keep their keys (Enter, Space, Tab, arrows); the camera takes
  // them while it, or nothing else, has the focus.
  function inField(event) {
    const target = event.target;
    if (!target || !target.closest || target.closest('#camera')) return false;
    return target.closest('button, input, textarea, select, summary, a, label, [tabindex]') !== null;
  }

  // Enter or Space on a camera button that has the focus presses that button, as a
  // pointer held on its middle.
  const kKeyboardPointer = 1e6;
  // A body point on button `b`: an arrow's is half way round its quarter of the ring.
  function onButton(b) {
    if (!b.shape.startsWith('pad-')) return [b.cx, b.cy];
    const P = page.layout.pad, a = ((b.from + b.to) / 2) * Math.PI / 180, r = (P.inner + P.outer) / 2;
    return [P.x + r * Math.cos(a), P.y + r * Math.sin(a)];
  }
  function press(b) {
    call('plenvik_web_pointer_down', ['number', 'number', 'number', 'number'], [...onButton(b), 0, kKeyboardPointer]);
  }
  function buttonKey(event, b, down) {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    if (down && event.repeat) return;
    if (down) {
      press(b);
    } else {
      call('plenvik_web_pointer_up', ['number'], [kKeyboardPointer]);
    }
    shown();
  }

  function tapButton(b) {
    press(b);
    call('plenvik_web_pointer_up', ['number'], [kKeyboardPointer]);
    shown();
  }

  function key(event, down) {
    const taken = number('plenvik_web_key', ['number', 'string', 'string', 'number'],
                         [down ? 1 : 0, event.key, event.code, event.repeat ? 1 : 0]);
    if (taken) event.preventDefault();
    if (taken === 2) downloadLcd();
    shown();
  }

  // Typing in the script box and the browser's own shortcuts stay the browser's.
  function keyDown(event) {
    if (inField(event) || event.ctrlKey || event.metaKey || event.altKey) return;
    key(event, true);
  }

  function keyUp(event) { key(event, false); }

  // A key or the pointer that is down when the page loses the focus is let go.
  function letGo() {
    call('plenvik_web_focus_lost');
    shown();
  }

  // --- scripts and the automation API --------------------------------------------------

  function beginPlay() {
    abandonWatch();
    $('output').textContent = '';
    $('output').classList.remove('failed');
    clearTrace();
    page.sessionBytes = [];
    page.startFailed = false;
  }

  function ended(status) {
    if (status !== 0) $('output').classList.add('failed');
    addOutput('exit status ' + status);
  }

  function play(script, options) {
    const end = options && options.end ? 1 : 0;
    const name = options && options.name ? String(options.name) : '';
    beginPlay();
    const status = number('plenvik_web_play', ['string', 'number', 'string'], [script, end, name]);
    ended(status);
    pump();
    return status;
  }

  // --- watching: a step at a time, at `speed` steps a second -----------------------------

  // Steps a second from the speed control, or 0 for at once.
  function stepsPerSecond() {
    const value = $('speed').value;
    return value === 'instant' ? 0 : Number(value);
  }

  // A speed as the link or the API gives it: "instant", or 0.01 to 1000 steps a second,
  // as the window's --speed takes it. Null for anything else.
  function speedWord(value) {
    if (value === 'instant') return value;
    const steps = Number(value);
    return value !== '' && Number.isFinite(steps) && steps >= 0.01 && steps <= 1000 ? String(steps) : null;
  }

  function setSpeed(word) {
    const select = $('speed');
    if (![...select.options].some((option) => option.value === word)) {
      select.add(new Option(word + ' steps a second', word));
    }
    select.value = word;
  }

  // Starts watching `script`; a promise of its exit status once it has played to its end.
  function watch(script, options) {
    const end = options && options.end ? 1 : 0;
    const name = options && options.name ? String(options.name) : '';
    beginPlay();
    const status = number('plenvik_web_watch', ['string', 'number', 'string'], [script, end, name]);
    if (status !== 0) {
      ended(status);
      pump();
      return Promise.resolve(status);
    }
    showLines(script);
    return new Promise((resolve) => {
      page.watch = { timer: null, paused: false, done: false, resolve };
      showWatchControls();
      stepWatch();
    });
  }

  // Plays the next step, marks its line and sets the timer for the one after it.
  function stepWatch() {
    const w = page.watch;
    if (!w || w.done) return;
    if (w.timer !== null) clearTimeout(w.timer);
    w.timer = null;
    const step = JSON.parse(string('plenvik_web_watch_step'));
    shown();
    markLine(step.line, step.done && step.status !== 0);
    if (step.done) {
      w.done = true;
      ended(step.status);
      showWatchControls();
      w.resolve(step.status);
      return;
    }
    if (!w.paused) schedule();
  }

  function schedule() {
    const steps = stepsPerSecond();
    page.watch.timer = setTimeout(stepWatch, steps > 0 ? 1000 / steps : 0);
  }

  function togglePause() {
    const w = page.watch;
    if (!w || w.done) return;
    w.paused = !w.paused;
    if (w.paused && w.timer !== null) {
      clearTimeout(w.timer);
      w.timer = null;
    }
    if (!w.paused) schedule();
    showWatchControls();
  }

  // A new start or a new play ends the watching: what is left is not played.
  function abandonWatch() {
    const w = page.watch;
    if (!w) return;
    page.watch = null;
    if (w.timer !== null) clearTimeout(w.timer);
    if (!w.done) {
      addOutput('stopped before the end of the script');
      w.resolve(3);
    }
    showWatchControls();
  }

  function showWatchControls() {
    const w = page.watch;
    const going = w !== null && !w.done;
    $('pause').disabled = !going;
    $('pause').setAttribute('aria-pressed', going && w.paused ? 'true' : 'false');
    $('pause').textContent = going && w.paused ? 'Go on' : 'Pause';
    $('step').disabled = !(going && w.paused);
  }

  // The script as a list of its lines, shown in place of the box while it is watched.
  function showLines(script) {
    const list = $('script-lines');
    list.textContent = '';
    const lines = script.split('\n');
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    for (const line of lines) {
      const item = document.createElement('li');
      item.textContent = line.replace(/\r$/, '') || ' ';
      list.appendChild(item);
    }
    list.hidden = false;
    page.watchedText = script;
    $('script').hidden = true;
    $('edit').hidden = false;
    page.marked = null;
  }

  function editScript() {
    $('script-lines').hidden = true;
    $('script').hidden = false;
    $('edit').hidden = true;
    $('script').focus();
  }

  function markLine(number, failed) {
    const list = $('script-lines');
    const item = list.children[number - 1];
    if (page.marked && page.marked !== item) {
      page.marked.classList.remove('playing', 'failed');
      page.marked.removeAttribute('aria-current');
    }
    if (!item) return;
    item.classList.add('playing');
    item.classList.toggle('failed', failed);
    item.setAttribute('aria-current', 'step');
    page.marked = item;
    // In view within the list, without scrolling the page.
    if (item.offsetTop < list.scrollTop) list.scrollTop = item.offsetTop;
    if (item.offsetTop + item.offsetHeight > list.scrollTop + list.clientHeight) {
      list.scrollTop = item.offsetTop + item.offsetHeight - list.clientHeight;
    }
  }

  // --- share links: #s=DATA&play=1&speed=X&embed=1 -------------------------------------

  // What a link's script may unpack to at most, as plenvik --link takes it.
  const kMaxLinkScript = 1 << 20;

  async function packScript(text) {
    const bytes = new TextEncoder().encode(text);
    if (bytes.length > kMaxLinkScript) {
      throw new Error(`the script holds ${bytes.length} bytes, more than the ${kMaxLinkScript} a link may`);
    }
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    const packed = new Uint8Array(await new Response(stream).arrayBuffer());
    let binary = '';
    for (let i = 0; i < packed.length; i += 0x8000) {
      binary += String.fromCharCode(...packed.subarray(i, i + 0x8000));
    }
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  // The script of a link's s field, or an error that says why there is none.
  async function unpackScript(data) {
    const bad = data.search(/[^A-Za-z0-9_=-]|=(?!=?$)/);
    if (bad >= 0) {
      throw new Error(`'${data[bad]}' at character ${bad + 1} is not base64url (A-Z a-z 0-9 - _)`);
    }
    let binary;
    try {
      binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
    } catch {
      throw new Error(`its ${data.replace(/=+$/, '').length} characters are not whole bytes of base64url`);
    }
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const chunks = [];
    let total = 0;
    for (;;) {
      let part;
      try {
        part = await reader.read();
      } catch {
        throw new Error('the link\'s script does not unpack: it is not whole deflate data');
      }
      if (part.done) break;
      total += part.value.length;
      // Stopped as it unpacks: a short link must not fill the memory.
      if (total > kMaxLinkScript) {
        reader.cancel().catch(() => {});
        throw new Error(`the link's script does not unpack: it holds more than ${kMaxLinkScript} bytes, the most taken`);
      }
      chunks.push(part.value);
    }
    const whole = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      whole.set(chunk, at);
      at += chunk.length;
    }
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(whole);
    } catch {
      throw new Error('the link\'s script is not UTF-8 text');
    }
  }

  // The page's address with `script` in its fragment, played on opening at the speed
  // chosen here.
  async function linkFor(script) {
    const data = await packScript(script);
    return location.origin + location.pathname + location.search + '#s=' + data +
      '&play=1&speed=' + $('speed').value;
  }

  // The script shown (the one being watched, or the box's), or the session recorded so
  // far when the box is empty.
  async function copyLink() {
    const said = $('link-said');
    const shown = $('script-lines').hidden ? $('script').value : page.watchedText;
    const script = shown.trim() ? shown : sessionScript();
    let link;
    try {
      link = await linkFor(script);
    } catch (error) {
      said.textContent = 'No link: ' + error.message;
      return;
    }
    const field = $('link');
    field.value = link;
    field.hidden = false;
    try {
      await navigator.clipboard.writeText(link);
      said.textContent = 'Link copied (' + link.length + ' characters).';
    } catch {
      field.select();
      said.textContent = 'The clipboard is not available here: copy the link from the field.';
    }
  }

  // A link's script goes into the box under the name "link", as plenvik --link names it;
  // with play=1 it is played at the link's speed.
  async function openLink() {
    if (!shared.has('s') && !shared.has('speed')) return;
    if (shared.has('speed')) {
      const word = speedWord(shared.get('speed'));
      if (word !== null) {
        setSpeed(word);
      } else {
        addOutput(`plenvik: link: speed '${shared.get('speed')}' is not a number from 0.01 to 1000 or instant`);
      }
    }
    if (!shared.has('s')) return;
    let script;
    try {
      script = await unpackScript(shared.get('s'));
    } catch (error) {
      $('output').classList.add('failed');
      addOutput('plenvik: link: ' + error.message);
      return;
    }
    $('script').value = script;
    page.loaded = { name: 'link', text: script };
    if (shared.get('play') === '1') playBox();
  }

  // The box's script, watched or played at once as the speed says. A loaded file (or a
  // link's script), unchanged in the box, is played under its name.
  function playBox() {
    const text = $('script').value;
    const name = page.loaded && page.loaded.text === text ? page.loaded.name : '';
    const options = { end: $('end-run').checked, name };
    if (stepsPerSecond() > 0) return watch(text, options);
    return window.plenvik.play(text, options);
  }

  window.plenvik = {
    // Plays `script` from a fresh start on the virtual clock, as plenvik --headless does;
    // with {end: true} the exit key is pressed at its end as the headless run does.
    // With {speed: X} (steps a second) it is watched, a step at a time, as the speed
    // control does it; the promise comes once it has played to its end.
    play: (script, options) => {
      const speed = options && options.speed !== undefined ? speedWord(String(options.speed)) : 'instant';
      if (speed === null) return Promise.reject(new Error('speed: 0.01 to 1000 steps a second, or instant'));
      if (speed !== 'instant') {
        setSpeed(speed);
        return new Promise((resolve) => setTimeout(() => resolve(watch(String(script), options)), 0));
      }
      return new Promise((resolve) => {
        setTimeout(() => resolve(play(String(script), options)), 0);
      });
    },
    // A promise of the link that "Copy link" makes for `script`.
    link: (script) => linkFor(String(script)),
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
  // Browsers fetch no WebAssembly from file://: say what to do instead of a failed fetch.
  const kNeedsServer = 'This page needs an HTTP server (browsers load no WebAssembly from a file): ' +
    'python3 -m http.server -d build/web 8000, then open http://localhost:8000/';
  window.plenvik.ready = new Promise((resolve, reject) => {
    window.addEventListener('DOMContentLoaded', () => {
      if (location.protocol === 'file:') {
        setStatus(kNeedsServer);
        reject(new Error(kNeedsServer));
        return;
      }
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
    $('play').addEventListener('click', playBox);
    $('pause').addEventListener('click', togglePause);
    $('step').addEventListener('click', stepWatch);
    $('edit').addEventListener('click', editScript);
    $('copy-link').addEventListener('click', copyLink);
    $('load').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      if (file) {
        $('script').value = await file.text();
        page.loaded = { name: file.name, text: $('script').value };
      }
      event.target.value = '';
    });
  });
})();
