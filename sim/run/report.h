// How the simulator ends and complains: its exit statuses and its one-line messages.
#pragma once
#include <iosfwd>
#include <string>

namespace sim {

constexpr int kExitOk = 0;           // the application ended and every expectation held
constexpr int kExitExpectation = 1;  // an expectation failed
constexpr int kExitUsage = 2;        // bad usage or a bad script, found before anything ran
constexpr int kExitTrouble = 3;      // could not run: no font, a file not written, no end

// "plenvik: MESSAGE" and the end of line, for a stream that is not an ostream.
std::string report_line(const std::string& message);

// Writes report_line(message) on `out` (standard error unless said otherwise).
void report(const std::string& message);
void report(std::ostream& out, const std::string& message);

// report(message), then `status` for the caller to return.
int fail(int status, const std::string& message);

}  // namespace sim
