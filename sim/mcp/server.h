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

namespace sim::mcp {

// The protocol revisions the server speaks, newest first.
inline constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                    "2024-11-05"};

struct ServerOptions {
  HostConfig host;        // the camera every session starts, restarts included
  std::string version;    // of the program, for the server's information ("1.0.0")
};

class Server {
 public:
  explicit Server(const ServerOptions& options);

  bool start(std::string* why) { return tools_.start(why); }
  bool stop(std::string* why) { return tools_.stop(why); }

  // The reply to one line of input, or none (a notification, a client's response, a
  // blank line).
  std::optional<std::string> answer(std::string_view line);

 private:
  Json handle(const Json& id, const std::string& method, const Json& params);
  Json initialize(const Json& id, const Json& params);
  Json call_tool(const Json& id, const Json& params);

  ServerOptions options_;
  Tools tools_;
};

// Serves `in` until it ends, answering on `out`; then ends the application with the exit
// key. Returns the exit status: 0, or 3 when the application could not start or end.
int run_mcp(const ServerOptions& options, std::istream& in, std::ostream& out);

}  // namespace sim::mcp
