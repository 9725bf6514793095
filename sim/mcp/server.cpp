/*
 * Serves the protocol one line at a time. run_mcp starts the application, reads lines until the
 * input ends or the output fails, and then stops the application. A line within the size limit
 * goes through Server::answer, which checks the message's form and passes a request on to handle,
 * which picks the method. Tool calls go on to Tools, whose session carries the application's state
 * from call to call; Server itself keeps nothing else between lines.
 */
#include "sim/mcp/server.h"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "sim/run/report.h"

namespace sim::mcp {
namespace {

SessionOptions session_options(const RunOptions& run) {
  SessionOptions session;
  session.host = run.host;
  return session;  // no streams: every figure goes back in a reply
}

// `field` travels as the error's data, so a client can tell which parameter was refused without
// reading the message.
Json invalid_params(const Json& id, const std::string& field, const std::string& message) {
  return error_message(id, kInvalidParams, "Invalid params: " + message, {{"field", field}});
}

}  // namespace

Server::Server(const RunOptions& run) : tools_(session_options(run)) {}

std::optional<std::string> Server::answer(std::string_view line) {
  if (line.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
  Json message;
  std::string error;
  if (!parse_json(line, &message, &error)) {
    return to_line(error_message(nullptr, kParseError, "Parse error: " + error));
  }
  if (!message.is_object()) {
    return to_line(error_message(nullptr, kInvalidRequest,
                                 message.is_array() ? "Invalid Request: batches are not accepted"
                                                    : "Invalid Request: not an object"));
  }
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  // The id is checked before the rest so that later errors can carry it. A null, floating-point or
  // structured id is refused, and the reply's own id is then null: 7 and "a" pass, 1.5 does not.
  if (has_id && !id->is_string() && !(id->is_number() && !id->is_number_float())) {
    return to_line(error_message(nullptr, kInvalidRequest,
                                 "Invalid Request: 'id' must be a string or an integer"));
  }
  const Json reply_id = has_id ? *id : Json(nullptr);
  const auto method = message.find("method");
  // Must come before the checks of 'jsonrpc' and 'method', which would answer a reply with an
  // error.
  if (method == message.end() && has_id &&
      (message.contains("result") || message.contains("error"))) {
    return std::nullopt;  // a reply to a request this server never makes
  }
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") {
    return to_line(error_message(reply_id, kInvalidRequest, "Invalid Request: 'jsonrpc' must be \"2.0\""));
  }
  if (method == message.end() || !method->is_string()) {
    return to_line(error_message(reply_id, kInvalidRequest,
                                 "Invalid Request: 'method' must be a string"));
  }
  // Notifications (initialized, cancelled, ...) ask for no reply, known or not.
  if (!has_id) return std::nullopt;
  // Missing parameters become an empty object, so the methods can look up members without a check
  // of their own; null or an array is refused.
  const auto params = message.find("params");
  if (params != message.end() && !params->is_object()) {
    return to_line(invalid_params(reply_id, "params", "'params' must be an object"));
  }
  return to_line(handle(reply_id, method->get<std::string>(),
                        params != message.end() ? *params : Json::object()));
}

Json Server::handle(const Json& id, const std::string& method, const Json& params) {
  if (method == "initialize") return initialize(id, params);
  if (method == "ping") return result_message(id, Json::object());
  if (method == "tools/list") return result_message(id, tool_list());
  if (method == "tools/call") return call_tool(id, params);
  return error_message(id, kMethodNotFound, "Method not found: " + method);
}

Json Server::initialize(const Json& id, const Json& params) {
  const auto asked = params.find("protocolVersion");
  if (asked == params.end() || !asked->is_string()) {
    return invalid_params(id, "protocolVersion", "'protocolVersion' must be a string");
  }
  // The client's revision when this server speaks it, else the newest it speaks.
  std::string version = kProtocolVersions[0];
  // No match leaves the first entry standing, so the order of kProtocolVersions decides what an
  // unknown revision gets.
  for (const char* known : kProtocolVersions) {
    if (*asked == known) version = known;
  }
  return result_message(
      id, {{"protocolVersion", version},
           {"capabilities", {{"tools", {{"listChanged", false}}}}},
           {"serverInfo", {{"name", "plenvik"}, {"title", "Plenvik"}, {"version", PLENVIK_VERSION}}},
           {"instructions",
            "Plenvik's four-function calculator on a simulated camera, on a virtual clock: "
            "type enters keys, state and screenshot read it back, expect and run_script check "
            "it, restart starts it afresh."}});
}

Json Server::call_tool(const Json& id, const Json& params) {
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) {
    return invalid_params(id, "name", "'name' must be a tool's name");
  }
  // Arguments left out and arguments given as null both count as none.
  const auto arguments = params.find("arguments");
  if (arguments != params.end() && !arguments->is_object() && !arguments->is_null()) {
    return invalid_params(id, "arguments", "'arguments' must be an object");
  }
  Json result;
  BadArguments bad;
  const Json none = Json::object();
  const bool given = arguments != params.end() && arguments->is_object();
  // False means the call itself was refused, and becomes an error reply. A tool that ran and
  // failed returns true, and its failure travels inside the result.
  if (!tools_.call(name->get<std::string>(), given ? *arguments : none, &result, &bad)) {
    return invalid_params(id, bad.field, bad.message);
  }
  return result_message(id, std::move(result));
}

int run_mcp(const RunOptions& run, std::istream& in, std::ostream& out) {
  Server server(run);
  std::string why;
  // Started before the first line is read, so a failure here ends the run with no reply sent.
  if (!server.start(&why)) return fail(kExitTrouble, why);
  std::string line;
  bool too_long = false;
  while (read_message(in, &line, &too_long)) {
    // The line was cut at the limit and is not parsed, so its id is unknown and the error goes out
    // with a null one.
    std::optional<std::string> reply =
        too_long ? to_line(error_message(nullptr, kParseError,
                                         "Parse error: a line longer than " +
                                             std::to_string(kMaxMessageBytes) + " bytes"))
                 : server.answer(line);
    if (!reply) continue;
    // A client waits for each reply before it sends what depends on it.
    out << *reply << '\n' << std::flush;
    if (!out) break;  // nobody reads the replies any more
  }
  if (!server.stop(&why)) {
    report(why);
    // _Exit need not flush C streams, so the report is pushed out first.
    std::fflush(nullptr);
    std::_Exit(kExitTrouble);  // leave without unwinding past the running thread
  }
  return kExitOk;
}

}  // namespace sim::mcp
