// Inflating in a build without zlib (the PowerPC one, the WebAssembly one): refused with
// the reason, before the run that would need it.
#include "host/inflate.h"

#ifndef PLENVIK_BUILD_NAME
#define PLENVIK_BUILD_NAME "the WebAssembly build"
#endif

namespace host {

bool inflate_raw(std::string_view /*data*/, std::size_t /*limit*/, std::string* out,
                 std::string* why) {
  out->clear();
  *why = PLENVIK_BUILD_NAME " has no zlib; give the script with --events";
  return false;
}

}  // namespace host
