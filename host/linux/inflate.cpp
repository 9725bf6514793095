/*
 * Inflates raw deflate data with zlib through a 16 KiB stack buffer, appending each piece to the
 * output, and accepts it only when the stream ends exactly where the input does. Every failure
 * leaves the output empty.
 */
#include "host/inflate.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace host {

bool inflate_raw(std::string_view data, std::size_t limit, std::string* out, std::string* why) {
  out->clear();
  // avail_in is a uInt, so a larger size would lose its high bits in the cast below.
  if (data.size() > std::numeric_limits<uInt>::max()) {
    *why = "the data is too long";
    return false;
  }
  // Zeroed fields make zlib use its own allocator.
  z_stream stream{};
  // Negative window bits: raw deflate, no header and no check value.
  if (inflateInit2(&stream, -15) != Z_OK) {
    *why = "the inflater could not start";
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::array<unsigned char, 16384> chunk;
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - stream.avail_out;
    // Tested before the append, so `out` never grows past `limit`: with a limit of 100 and 90
    // held, 10 more pass and 11 fail.
    if (out->size() + made > limit) {
      inflateEnd(&stream);
      out->clear();
      *why = "it holds more than " + std::to_string(limit) + " bytes, the most taken";
      return false;
    }
    out->append(reinterpret_cast<const char*>(chunk.data()), made);
    // Nothing more to read and nothing made: the stream stops before its end.
    if (result == Z_OK && made == 0 && stream.avail_in == 0) result = Z_BUF_ERROR;
  }
  const std::size_t left = stream.avail_in;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    out->clear();
    *why = result == Z_BUF_ERROR ? "the compressed data is cut short" : "it is not deflate data";
    return false;
  }
  if (left != 0) {
    out->clear();
    *why = "bytes follow the end of the compressed data";
    return false;
  }
  return true;
}

}  // namespace host
