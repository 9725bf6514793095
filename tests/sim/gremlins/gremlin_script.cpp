// Writes COUNT events of the gremlins' stream for SEED as a script of raw records, so that
// the other builds (scripts/differential) replay exactly what the gremlins throw.
#include <cstdio>
#include <cstdlib>

#include "sim/gremlins/stream.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plenvik_gremlin_script SEED COUNT\n");
    return 2;
  }
  sim::GremlinStream stream(std::strtoull(argv[1], nullptr, 10));
  const long count = std::strtol(argv[2], nullptr, 10);
  std::printf("# the gremlins' first %ld events for seed %s\n", count, argv[1]);
  for (long i = 0; i < count; ++i) {
    const sim::GremlinEvent event = stream.next();
    std::printf("raw %u %ld %ld\n", static_cast<unsigned>(event.type),
                static_cast<long>(event.word8), static_cast<long>(event.word12));
  }
  return 0;
}
