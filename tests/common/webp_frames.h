// Reads an animated WebP back with libwebp's demuxer, for the tests of the animation.
#pragma once
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/image.h"

namespace test {

// Decodes an animated WebP into full pictures and checks the result against the file's own
// container. The first pass takes each composed canvas and its end time from the animation
// decoder; the second walks the stored frames with the demuxer, fills in how each was coded and
// compares durations and frame count. On failure the output may already hold some or all of the
// frames, so callers should use it only after true.
struct DecodedFrame {
  host::Image image;     // the whole canvas after the frame, alpha dropped
  int duration_ms = 0;   // as the file stores it
  bool lossless = false;
  bool opaque = true;    // every pixel's alpha is 255
};

struct DecodedAnimation {
  int width = 0;
  int height = 0;
  // 0 means endless looping in WebP, so -1 can mark a count not yet read.
  int loop_count = -1;
  std::vector<DecodedFrame> frames;
};

// Decodes every frame; false with a reason for a file libwebp does not take.
inline bool decode_animation(const std::vector<std::uint8_t>& file, DecodedAnimation* out,
                             std::string* why) {
  // Only points into the caller's bytes, which have to outlive the decoder and the demuxer.
  WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return *why = "libwebp version", false;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return *why = "not an animated WebP libwebp can read", false;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  out->width = static_cast<int>(info.canvas_width);
  out->height = static_cast<int>(info.canvas_height);
  out->loop_count = static_cast<int>(info.loop_count);
  out->frames.clear();
  int previous_end = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
      WebPAnimDecoderDelete(decoder);
      return *why = "a frame does not decode", false;
    }
    DecodedFrame frame;
    frame.image.width = out->width;
    frame.image.height = out->height;
    const std::size_t pixels = static_cast<std::size_t>(out->width) * out->height;
    frame.image.rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
      // The canvas belongs to the decoder and is valid only until its next call, so the colours
      // are copied out.
      for (int k = 0; k < 3; ++k) frame.image.rgb[i * 3 + k] = rgba[i * 4 + k];
      if (rgba[i * 4 + 3] != 255) frame.opaque = false;
    }
    // The decoder reports when a frame ends, not how long it lasts: ends of 100 and 250 ms give
    // durations of 100 and 150.
    frame.duration_ms = end - previous_end;
    previous_end = end;
    out->frames.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);

  // The stored durations and each frame's coding, from the container itself.
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return *why = "the demuxer refuses the file", false;
  WebPIterator iter;
  std::size_t index = 0;
  // Frame numbers start at 1; 0 would ask for the last frame.
  if (WebPDemuxGetFrame(demux, 1, &iter)) {
    do {
      WebPBitstreamFeatures features;
      // Surplus container frames are counted but not looked up, so the count check below can
      // report them.
      if (index < out->frames.size() &&
          WebPGetFeatures(iter.fragment.bytes, iter.fragment.size, &features) == VP8_STATUS_OK) {
        // Format 2 is libwebp's value for lossless coding, 1 for lossy.
        out->frames[index].lossless = features.format == 2;
        if (out->frames[index].duration_ms != iter.duration) {
          *why = "frame " + std::to_string(index + 1) + " lasts " + std::to_string(iter.duration) +
                 " ms in the container, " + std::to_string(out->frames[index].duration_ms) +
                 " ms decoded";
          WebPDemuxReleaseIterator(&iter);
          WebPDemuxDelete(demux);
          return false;
        }
      }
      ++index;
    } while (WebPDemuxNextFrame(&iter));
    WebPDemuxReleaseIterator(&iter);
  }
  WebPDemuxDelete(demux);
  if (index != out->frames.size()) {
    *why = std::to_string(index) + " frames in the container, " +
           std::to_string(out->frames.size()) + " decoded";
    return false;
  }
  return true;
}

}  // namespace test
