#include "sim/run/report.h"

#include <iostream>

namespace sim {

void report(std::ostream& out, const std::string& message) {
  out << "plenvik: " << message << std::endl;
}

void report(const std::string& message) { report(std::cerr, message); }

int fail(int status, const std::string& message) {
  report(message);
  return status;
}

}  // namespace sim
