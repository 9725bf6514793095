// A JUnit XML report of a script's expectations, for CI systems.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class JunitReport {
 public:
  enum class Result { Passed, Failed, Error, Skipped };
  // One expectation: where it is ("FILE:LINE"), its line as written, what became of it.
  void add(const std::string& where, const std::string& line, Result result,
           const std::string& message = {}, double seconds = 0);
  // A run refused before it started (a bad script line, a file it cannot write): one
  // failed case named by `message` ("FILE:LINE: ..."), which is also its failure.
  void add_refusal(const std::string& message);
  // The whole report, one suite named `suite`.
  std::string xml(const std::string& suite, double seconds) const;

 private:
  struct Case {
    std::string name;
    Result result;
    std::string message;
    double seconds;
  };
  std::vector<Case> cases_;
};

// `text` with XML's special characters as entities, for attributes and text alike, and
// what XML 1.0 cannot hold at all (controls, U+FFFE, U+FFFF, bytes that are not UTF-8)
// as the escapes \xNN and \uNNNN.
std::string xml_escape(const std::string& text);

}  // namespace sim
