// JSON-RPC 2.0 messages as the Model Context Protocol sends them over standard input and
// output: one JSON object a line.
#pragma once
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sim::mcp {

// Members keep the order they were written in, so that replies read as the protocol shows them.
using Json = nlohmann::ordered_json;

// The error codes JSON-RPC reserves, as the replies carry them.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// The longest line read as one message; a longer one is read to its end and refused.
constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;

// Reads one line (its LF, and a CR before it, dropped) of at most `max` bytes; a longer
// line is consumed to its end and `too_long` set. False at the end of the input.
bool read_message(std::istream& in, std::string* line, bool* too_long,
                  std::size_t max = kMaxMessageBytes);

// Parses `line` as JSON; on failure `error` says where and why, as the library words it.
bool parse_json(std::string_view line, Json* value, std::string* error);

// One line of JSON with no end of line; bytes that are not UTF-8 become U+FFFD.
std::string to_line(const Json& message);

// {"jsonrpc":"2.0","id":ID,"result":RESULT}
Json result_message(const Json& id, Json result);
// {"jsonrpc":"2.0","id":ID,"error":{"code":CODE,"message":MESSAGE[,"data":DATA]}}
Json error_message(const Json& id, int code, const std::string& message, Json data = nullptr);

}  // namespace sim::mcp
