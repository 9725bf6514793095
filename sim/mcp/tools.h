// The server's tools: each a JSON schema of its arguments and a call on one session of
// the application, which `restart` replaces with a fresh one.
#pragma once
#include <memory>
#include <string>

#include "sim/mcp/json_rpc.h"
#include "sim/run/session.h"

namespace sim::mcp {

// Arguments a tool refuses: the field and what is wrong with it.
struct BadArguments {
  std::string field;    // "text", "key", ...; "name" for an unknown tool
  std::string message;  // a sentence that names the field
};

// The tools/list result: every tool with its name, title, description and schemas.
const Json& tool_list();

class Tools {
 public:
  explicit Tools(SessionOptions options);
  ~Tools();
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;

  // Starts the application; false with why.
  bool start(std::string* why);
  // Presses exit if it still runs and waits for its end; false if it never ended.
  bool stop(std::string* why);

  // Calls the tool `name` with `arguments` (an object) into `result`, a CallToolResult.
  // False with `bad` set for an unknown tool or arguments its schema refuses.
  bool call(const std::string& name, const Json& arguments, Json* result, BadArguments* bad);

 private:
  friend const Json& tool_list();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim::mcp
