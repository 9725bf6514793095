// PNG coding for the Node runner, on Node's own zlib: 8-bit RGB encoded, and 8-bit RGB
// or RGBA decoded, as the simulator writes them; other kinds of PNG are refused with a
// reason.
(function () {
  const zlib = require('zlib');
  const kMaxSide = 16384;
  const kSignature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  }

  function encode(width, height, rgb) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    const stride = width * 3;
    const raw = Buffer.alloc((stride + 1) * height);
    for (let y = 0; y < height; y++) {
      raw[y * (stride + 1)] = 0;  // no filter
      raw.set(rgb.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
    }
    return Buffer.concat([kSignature, chunk('IHDR', header),
                          chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
  }

  function unfilter(data, width, height, channels) {
    const stride = width * channels;
    const out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
      const filter = data[y * (stride + 1)];
      const line = data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
      for (let x = 0; x < stride; x++) {
        const a = x >= channels ? out[y * stride + x - channels] : 0;
        const b = y > 0 ? out[(y - 1) * stride + x] : 0;
        const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
        let predictor = 0;
        if (filter === 1) predictor = a;
        else if (filter === 2) predictor = b;
        else if (filter === 3) predictor = (a + b) >> 1;
        else if (filter === 4) {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        } else if (filter !== 0) throw new Error('bad filter type ' + filter);
        out[y * stride + x] = (line[x] + predictor) & 0xff;
      }
    }
    return out;
  }

  function decode(bytes) {
    if (bytes.length < 8 || !bytes.subarray(0, 8).equals(kSignature)) throw new Error('not a PNG file');
    let at = 8, width = 0, height = 0, channels = 0;
    const parts = [];
    while (at + 12 <= bytes.length) {
      const length = bytes.readUInt32BE(at);
      const type = bytes.toString('latin1', at + 4, at + 8);
      const data = bytes.subarray(at + 8, at + 8 + length);
      if (data.length !== length) break;
      if (type === 'IHDR') {
        width = data.readUInt32BE(0);
        height = data.readUInt32BE(4);
        const depth = data[8], kind = data[9], interlace = data[12];
        if (depth !== 8 || (kind !== 2 && kind !== 6) || interlace !== 0) {
          throw new Error('only 8-bit RGB and RGBA PNG files without interlacing can be read here');
        }
        if (width > kMaxSide || height > kMaxSide) {
          throw new Error(`${width} x ${height} pixels is larger than ${kMaxSide} a side`);
        }
        channels = kind === 2 ? 3 : 4;
      } else if (type === 'IDAT') {
        parts.push(data);
      } else if (type === 'IEND') {
        break;
      }
      at += 12 + length;
    }
    if (!channels || width === 0 || height === 0) throw new Error('no image header');
    // No more than the header's rows: a small file cannot inflate to more than its size.
    const inflated = zlib.inflateSync(Buffer.concat(parts),
                                      { maxOutputLength: (width * channels + 1) * height });
    const pixels = unfilter(inflated, width, height, channels);
    if (channels === 3) return { width, height, rgb: pixels };
    const rgb = Buffer.alloc(width * height * 3);
    for (let i = 0; i < width * height; i++) pixels.copy(rgb, i * 3, i * 4, i * 4 + 3);
    return { width, height, rgb };
  }

  Module['plenvikPng'] = {
    encode: (width, height, rgb) => encode(width, height, rgb),
    decode: (bytes) => {
      try {
        return decode(Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length));
      } catch (error) {
        return String(error.message || error);
      }
    },
  };
})();
