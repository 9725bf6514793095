// TEMPORARY, until sim/gremlins.cpp lands: its author deletes this file in the same commit.
#include <ostream>

#include "sim/gremlins.h"

namespace sim {

int run_gremlins(const GremlinOptions&, std::ostream& out) {
  out << "plenvik: the gremlins are not built yet\n";
  return 2;
}

}  // namespace sim
