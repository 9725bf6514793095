#include "host/webp.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstring>

#include "host/output_file.h"

namespace host {

// The container is extended-format WebP: the RIFF
// header, VP8X (canvas size, the animation and alpha flags: a blended frame has
// transparent pixels), ANIM (background, loop count), then an ANMF chunk a frame (its
// rectangle, duration and flags, then its VP8L bitstream).
struct WebpAnimation::Encoder {
  WebPConfig config;
  Image canvas;             // the picture as the frames so far leave it
  OutputFile* out = nullptr;
  std::vector<std::uint8_t> bytes;  // the file, when it is not written as it goes
  std::uint64_t written = 0;        // bytes of the file so far
  bool header_written = false;
  // The last frame, held until its duration is known: its rectangle and bitstream chunks.
  bool pending = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint8_t> data;
  bool blended = false;  // its unchanged pixels transparent over the frame before
  std::uint64_t written_frames = 0;
  std::int64_t pending_start = 0;
  std::vector<std::uint8_t> repeat;  // a 1 x 1 frame of the canvas's first pixel
};

namespace {

constexpr std::uint64_t kMaxRiffSize = 0xffffffffull;  // what the RIFF header can say
constexpr std::size_t kFrameHeader = 16;               // ANMF's fields before the bitstream

void put_u24(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  put_u24(at, value);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t get_u32(const std::uint8_t* at) {
  return at[0] | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

// The rectangle of `image` at x, y as a lossless bitstream: the chunks of the still WebP
// libwebp makes of it, less its RIFF header. With `under`, the picture the rectangle goes
// over, its pixels that are the same there are left transparent, for a frame blended
// over the one before. False with a reason.
bool encode_rectangle(const WebPConfig& config, const Image& image, const Image* under, int x,
                      int y, int width, int height, std::vector<std::uint8_t>* chunks,
                      std::string* why) {
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    *why = "libwebp: the library does not match its headers";
    return false;
  }
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  bool encoded = WebPPictureAlloc(&picture) != 0;
  if (!encoded) *why = "libwebp: out of memory";
  for (int row = 0; encoded && row < height; ++row) {
    const std::size_t at = (static_cast<std::size_t>(y + row) * image.width + x) * 3;
    const std::uint8_t* rgb = &image.rgb[at];
    const std::uint8_t* before = under != nullptr ? &under->rgb[at] : nullptr;
    std::uint32_t* argb = picture.argb + static_cast<std::size_t>(row) * picture.argb_stride;
    for (int column = 0; column < width; ++column, rgb += 3) {
      const bool same = before != nullptr && std::memcmp(rgb, before + column * 3, 3) == 0;
      argb[column] = same ? 0u
                          : 0xff000000u | std::uint32_t{rgb[0]} << 16 |
                                std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (encoded && !WebPEncode(&config, &picture)) {
    *why = "libwebp: encoding failed (error " + std::to_string(picture.error_code) + ")";
    encoded = false;
  }
  WebPPictureFree(&picture);
  if (encoded && writer.size < 12) {
    *why = "libwebp: a picture too short to be one";
    encoded = false;
  }
  chunks->clear();
  // The chunks after "RIFF size WEBP"; a VP8X would only describe the still picture.
  for (std::size_t at = 12; encoded && at + 8 <= writer.size;) {
    const std::size_t size = get_u32(writer.mem + at + 4);
    const std::size_t whole = 8 + size + (size & 1);
    if (at + whole > writer.size) {
      *why = "libwebp: a picture whose chunks run past its end";
      encoded = false;
      break;
    }
    if (std::memcmp(writer.mem + at, "VP8X", 4) != 0) {
      chunks->insert(chunks->end(), writer.mem + at, writer.mem + at + whole);
    }
    at += whole;
  }
  WebPMemoryWriterClear(&writer);
  return encoded;
}

}  // namespace

bool webp_animation_available(std::string* /*why*/) { return true; }

WebpAnimation::WebpAnimation(int width, int height)
    : encoder_(std::make_unique<Encoder>()), width_(width), height_(height) {
  WebPConfig& config = encoder_->config;
  if (!WebPConfigInit(&config)) {
    failure_ = "libwebp: the library does not match its headers";
    return;
  }
  config.lossless = 1;
  config.exact = 1;
  config.quality = 75;
  config.method = 4;
  config.thread_level = 0;  // one thread: the same frames give the same bytes
  if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24) ||
      !WebPValidateConfig(&config)) {
    failure_ = "libwebp: cannot encode " + std::to_string(width) + " x " + std::to_string(height);
  }
}

WebpAnimation::~WebpAnimation() = default;

void WebpAnimation::write_to(OutputFile* out) { encoder_->out = out; }

bool WebpAnimation::put(const std::uint8_t* bytes, std::size_t size) {
  Encoder& e = *encoder_;
  if (e.written + size - 8 > kMaxRiffSize) {
    failure_ = "the animation would be larger than a WebP file can be (4 GiB)";
    return false;
  }
  e.written += size;
  // A failed write stays with the output file, whose commit reports it.
  if (e.out != nullptr) {
    e.out->write(bytes, size);
  } else {
    e.bytes.insert(e.bytes.end(), bytes, bytes + size);
  }
  return true;
}

// Writes the held frame, shown for `duration`; a duration past what a frame can hold goes
// on in frames that repeat the first pixel as it is.
bool WebpAnimation::flush_pending(std::int64_t duration) {
  Encoder& e = *encoder_;
  if (!e.pending) return true;
  e.pending = false;
  bool first = true;
  while (duration > 0) {
    const std::int64_t shown = std::min(duration, kWebpMaxFrameMs);
    if (!first && e.repeat.empty() &&
        !encode_rectangle(e.config, e.canvas, nullptr, 0, 0, 1, 1, &e.repeat, &failure_)) {
      return false;
    }
    const std::vector<std::uint8_t>& data = first ? e.data : e.repeat;
    std::uint8_t header[8 + kFrameHeader];
    std::memcpy(header, "ANMF", 4);
    put_u32(header + 4, static_cast<std::uint32_t>(kFrameHeader + data.size()));
    put_u24(header + 8, static_cast<std::uint32_t>(first ? e.x / 2 : 0));
    put_u24(header + 11, static_cast<std::uint32_t>(first ? e.y / 2 : 0));
    put_u24(header + 14, static_cast<std::uint32_t>((first ? e.width : 1) - 1));
    put_u24(header + 17, static_cast<std::uint32_t>((first ? e.height : 1) - 1));
    put_u24(header + 20, static_cast<std::uint32_t>(shown));
    // Every frame but the very first is blended over the one before (an opaque rectangle
    // covers it all the same), as libwebp's own animations do; none is disposed.
    header[23] = e.written_frames == 0 ? 0x02 : 0x00;
    ++e.written_frames;
    if (!put(header, sizeof header) || !put(data.data(), data.size())) return false;
    duration -= shown;
    first = false;
  }
  return true;
}

bool WebpAnimation::add(const Image& frame, std::int64_t start_ms, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (!failure_.empty()) {
    *why = failure_;
    return false;
  }
  if (frame.width != width_ || frame.height != height_ ||
      frame.rgb.size() != static_cast<std::size_t>(width_) * height_ * 3) {
    *why = "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
           " in an animation of " + std::to_string(width_) + " x " + std::to_string(height_);
    return false;
  }
  const std::int64_t step = start_ms - last_start_;
  if (start_ms < 0 || (frames_ > 0 && (step < 1 || step > kWebpMaxFrameMs))) {
    *why = "frame " + std::to_string(frames_ + 1) + " starts at " + std::to_string(start_ms) +
           " ms, after " + std::to_string(last_start_) + " ms";
    return false;
  }
  Encoder& e = *encoder_;
  if (!e.header_written) {
    std::uint8_t header[12 + 18 + 14] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P',
                                         'V', 'P', '8', 'X', 10, 0, 0, 0, 0x12};
    put_u24(header + 24, static_cast<std::uint32_t>(width_ - 1));
    put_u24(header + 27, static_cast<std::uint32_t>(height_ - 1));
    std::memcpy(header + 30, "ANIM", 4);
    put_u32(header + 34, 6);
    put_u32(header + 38, 0xff000000u);  // opaque black, as B, G, R, A; a loop for ever (0)
    if (!put(header, sizeof header)) {
      *why = failure_;
      return false;
    }
    e.header_written = true;
  }
  // The rectangle that changed: the rows and columns that differ, from an even corner as
  // the container stores corners in halves.
  int top = 0, bottom = height_ - 1, left = 0, right = width_ - 1;
  if (frames_ > 0) {
    const std::size_t row = static_cast<std::size_t>(width_) * 3;
    const auto differs = [&](int y) {
      return std::memcmp(&frame.rgb[y * row], &e.canvas.rgb[y * row], row) != 0;
    };
    while (top < height_ && !differs(top)) ++top;
    if (top == height_) {
      // The same picture again: the frame held is shown longer.
      last_start_ = start_ms;
      ++frames_;
      return true;
    }
    while (!differs(bottom)) --bottom;
    left = width_;
    right = -1;
    for (int y = top; y <= bottom; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::size_t at = y * row + static_cast<std::size_t>(x) * 3;
        if (std::memcmp(&frame.rgb[at], &e.canvas.rgb[at], 3) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    top &= ~1;
    left &= ~1;
  }
  if (!flush_pending(start_ms - e.pending_start)) {
    *why = failure_;
    return false;
  }
  // Over the frame before, with what it leaves as it was transparent, when that is most
  // of the rectangle (a key's band and the key far apart); else the rectangle whole.
  const int width = right - left + 1, height = bottom - top + 1;
  std::size_t unchanged = 0;
  for (int y = top; frames_ > 0 && y <= bottom; ++y) {
    const std::size_t row = (static_cast<std::size_t>(y) * width_ + left) * 3;
    for (int x = 0; x < width; ++x) {
      unchanged += std::memcmp(&frame.rgb[row + x * 3], &e.canvas.rgb[row + x * 3], 3) == 0;
    }
  }
  e.blended = unchanged * 2 > static_cast<std::size_t>(width) * height;
  if (!encode_rectangle(e.config, frame, e.blended ? &e.canvas : nullptr, left, top, width,
                        height, &e.data, why)) {
    failure_ = *why;
    return false;
  }
  e.pending = true;
  e.x = left;
  e.y = top;
  e.width = right - left + 1;
  e.height = bottom - top + 1;
  e.pending_start = start_ms;
  e.canvas = frame;
  e.repeat.clear();
  ++frames_;
  last_start_ = start_ms;
  return true;
}

bool WebpAnimation::finish(std::int64_t end_ms, std::vector<std::uint8_t>* file,
                           std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (!failure_.empty()) {
    *why = failure_;
    return false;
  }
  if (frames_ == 0) {
    *why = "an animation without frames";
    return false;
  }
  const std::int64_t step = end_ms - last_start_;
  if (step < 1 || step > kWebpMaxFrameMs) {
    *why = "the last frame ends at " + std::to_string(end_ms) + " ms, after " +
           std::to_string(last_start_) + " ms";
    return false;
  }
  Encoder& e = *encoder_;
  if (!flush_pending(end_ms - e.pending_start)) {
    *why = failure_;
    return false;
  }
  std::uint8_t size[4];
  put_u32(size, static_cast<std::uint32_t>(e.written - 8));
  if (e.out != nullptr) {
    e.out->write_at(4, size, sizeof size);
  } else {
    std::memcpy(e.bytes.data() + 4, size, sizeof size);
    file->swap(e.bytes);
  }
  failure_ = "the animation has been finished";
  return true;
}

}  // namespace host
