// Raw deflate data (RFC 1951, no zlib or gzip header) inflated, within a bound: what a
// share link's script is packed as.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Inflates `data` into `out`. False with a one-line reason when it is not one whole raw
// deflate stream, has bytes after its end, inflates to more than `limit` bytes (found
// as it inflates, so a small stream that would inflate to gigabytes stops there), or the
// build has no inflater.
bool inflate_raw(std::string_view data, std::size_t limit, std::string* out, std::string* why);

}  // namespace host
