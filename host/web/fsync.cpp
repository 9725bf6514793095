// fsync in the WebAssembly builds. Emscripten's own, with ASYNCIFY, expects a mounted
// file system that Node's direct file access does not have; the runner flushes through
// Node, and the page's in-memory files need nothing.
#include <emscripten.h>

#include <cerrno>

EM_JS(int, plenvik_fsync, (int fd), {
  if (typeof FS === 'undefined' || !FS.getStream) return 0;
  const stream = FS.getStream(fd);
  if (!stream) return -1;
  if (stream.nfd === undefined) return 0;
  try {
    require('fs').fsyncSync(stream.nfd);
    return 0;
  } catch (error) {
    return error.code === 'EINVAL' || error.code === 'ENOTSUP' ? 0 : -2;
  }
});

extern "C" int __wrap_fsync(int fd) {
  const int status = plenvik_fsync(fd);
  if (status == 0) return 0;
  errno = status == -1 ? EBADF : EIO;
  return -1;
}
