/*
 * Reads lines, turns them into JSON values and builds the replies that go back. A line passes
 * through read_message, then parse_json; a reply is built by result_message or error_message and
 * becomes text in to_line. Parsing has two passes: a quick one that builds the value and, only
 * when that fails, a second over the same line that finds the words for the error.
 */
#include "sim/mcp/json_rpc.h"

#include <istream>
#include <utility>

namespace sim::mcp {
namespace {

// Builds nothing: it only hears the parser's words for the first error of a line that the
// quick parse refused.
struct ErrorFinder : nlohmann::json_sax<Json> {
  std::string message;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // False stops the parser here, so no later error can overwrite `message`.
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& e) override {
    message = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, ...": the tag is the library's.
    if (message.rfind("[json.exception.", 0) == 0) {
      const std::size_t end = message.find("] ");
      if (end != std::string::npos) message.erase(0, end + 2);
    }
    if (message.rfind("parse error ", 0) == 0) message.erase(0, 12);
    return false;
  }
};

}  // namespace

bool read_message(std::istream& in, std::string* line, bool* too_long, std::size_t max) {
  line->clear();
  *too_long = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      break;
    }
    // Set for a bare LF too, so a blank line returns true, as does a last line with no LF; only an
    // end with nothing before it returns false.
    any = true;
    if (c == '\n') break;
    if (line->size() < max) {
      line->push_back(static_cast<char>(c));
    } else {
      *too_long = true;
    }
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

bool parse_json(std::string_view line, Json* value, std::string* error) {
  *value = Json::parse(line, nullptr, false);
  if (!value->is_discarded()) return true;
  ErrorFinder finder;
  Json::sax_parse(line, &finder);
  *error = finder.message.empty() ? "not JSON" : finder.message;
  return false;
}

std::string to_line(const Json& message) {
  // The library's default handler throws on bytes that are not UTF-8, which would lose the reply.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json result_message(const Json& id, Json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json error_message(const Json& id, int code, const std::string& message, Json data) {
  Json error = {{"code", code}, {"message", message}};
  // Null stands for no data, and the member is then left out.
  if (!data.is_null()) error["data"] = std::move(data);
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
}

}  // namespace sim::mcp
