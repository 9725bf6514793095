// plenvik --mcp: a Model Context Protocol server on standard input and output, whose
// tools drive one session of the application.
#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "sim/mcp/json_rpc.h"
#include "sim/mcp/tools.h"
#include "sim/run/harness.h"
#include "sim/run/run_options.h"

namespace sim::mcp {

// The protocol revisions the server speaks, newest first.
inline constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                    "2024-11-05"};

class Server {
 public:
  // Every session it starts, restarts included, is of the camera `run.host` says.
  explicit Server(const RunOptions& run);

  bool start(std::string* why) { return tools_.start(why); }
  bool stop(std::string* why) { return tools_.stop(why); }

  // The reply to one line of input, or none (a notification, a client's response, a
  // blank line).
  std::optional<std::string> answer(std::string_view line);

 private:
  Json handle(const Json& id, const std::string& method, const Json& params);
  Json initialize(const Json& id, const Json& params);
  Json call_tool(const Json& id, const Json& params);

  Tools tools_;
};

// Serves `in` until it ends, answering on `out`; then ends the application with the exit
// key. Returns the exit status: 0, or 3 when the application could not start or end.
int run_mcp(const RunOptions& run, std::istream& in, std::ostream& out);

}  // namespace sim::mcp
