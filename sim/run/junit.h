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

// `text` with XML's special characters as entities, for attributes and text alike.
std::string xml_escape(const std::string& text);

}  // namespace sim
