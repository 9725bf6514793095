/*
 * Writes one-line messages under a common prefix, flushing each one, and lets a caller report and
 * return a status in one statement.
 */
#include "sim/run/report.h"

#include <iostream>

namespace sim {

std::string report_line(const std::string& message) { return "plenvik: " + message + "\n"; }

void report(std::ostream& out, const std::string& message) {
  out << report_line(message) << std::flush;
}

void report(const std::string& message) { report(std::cerr, message); }

int fail(int status, const std::string& message) {
  report(message);
  return status;
}

}  // namespace sim
