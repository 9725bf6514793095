/*
 * Carries out the tools the server offers, all on one application session. One table gives each
 * tool's name, texts, schemas and handler: tool_list publishes it and Tools::call searches it by
 * name, so the two cannot disagree. Restart aside, a handler checks its arguments, then that the
 * application is running, and then turns the call into a script command or works on the session
 * directly. It returns false with `bad` filled when the arguments are refused, and true with
 * `result` filled otherwise, even if the tool failed. The session lives from start to stop, and
 * restart replaces it.
 */
#include "sim/mcp/tools.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <utility>

#include "host/display.h"
#include "host/png.h"
#include "sim/mcp/base64.h"
#include "sim/capture/capture.h"
#include "sim/run/harness.h"
#include "sim/run/script_run.h"
#include "sim/script/keys.h"
#include "sim/script/reader.h"

namespace sim::mcp {
namespace {

constexpr std::int64_t kMaxWaitMs = 86400000;  // a day, as a script's `wait` allows

Json text_content(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

// isError appears only on failure. This is how a tool that was called correctly reports trouble,
// as opposed to refused arguments, which go back through BadArguments.
Json text_result(const std::string& text, bool is_error = false) {
  Json result = {{"content", Json::array({text_content(text)})}};
  if (is_error) result["isError"] = true;
  return result;
}

// Unknown members are ruled out here as Impl::only rules them out in the handlers. `required` is
// written only when there are names for it, so a tool with none gets no empty list.
Json object_schema(Json properties, std::initializer_list<const char*> required) {
  Json schema = {{"type", "object"},
                 {"properties", std::move(properties)},
                 {"additionalProperties", false}};
  if (required.size() > 0) schema["required"] = Json::array();
  for (const char* name : required) schema["required"].push_back(name);
  return schema;
}

// The names come from kKeyNames and the integer range is the one key_argument accepts; schema and
// check have to change together.
Json key_schema() {
  Json names = Json::array();
  for (const KeyName& key : kKeyNames) names.push_back(key.name);
  return {{"description",
           "A button's name, or any 32-bit key code (values above 2147483647 are taken as "
           "their two's complement)"},
          {"anyOf", Json::array({{{"type", "string"}, {"enum", names}},
                                 {{"type", "integer"},
                                  {"minimum", INT32_MIN},
                                  {"maximum", UINT32_MAX}}})}};
}

// Describes the object that the state tool returns as structuredContent. That object is parsed
// from the session's own state text, so a member added or dropped there has to be matched here.
Json state_schema() {
  auto integer = [] { return Json{{"type", "integer"}}; };
  return object_schema(
      {{"text", {{"type", "string"}, {"description", "the expression box"}}},
       {"cursor",
        {{"type", "array"},
         {"items", integer()},
         {"minItems", 2},
         {"maxItems", 2},
         {"description", "the highlighted key's column and row"}}},
       {"clear_on_next_number", integer()},
       {"error", integer()},
       {"last_button", integer()},
       {"display_on", integer()},
       {"updates", integer()},
       {"ended", {{"type", "integer"}, {"description", "1 once the application has ended"}}}},
      {"text", "cursor", "clear_on_next_number", "error", "last_button", "display_on",
       "updates", "ended"});
}

// `line` and `message` are left out of the required names because run_script adds them only when
// the script did not pass.
Json script_result_schema() {
  return object_schema(
      {{"passed", {{"type", "boolean"}}},
       {"status",
        {{"type", "integer"},
         {"description", "as plenvik --events exits: 0 passed, 1 an expectation failed, 3 a "
                         "command could not be done"}}},
       {"commands", {{"type", "integer"}}},
       {"expectations_held", {{"type", "integer"}}},
       {"line", {{"type", "integer"}, {"description", "the line it stopped at"}}},
       {"message", {{"type", "string"}}}},
      {"passed", "status", "commands", "expectations_held"});
}

}  // namespace

struct Tools::Impl {
  SessionOptions options;
  // Null before start, after a failed start and after stop; handlers go through running() before
  // they use it.
  std::unique_ptr<Session> session;
  bool stuck = false;  // the application did not end when asked: no restart can follow

  using Handler = bool (Impl::*)(const Json& arguments, Json* result, BadArguments* bad);
  // One row of the table. The schemas are only published: nothing here applies them, so a handler
  // must check its own arguments to the same limits.
  struct Tool {
    const char* name;
    const char* title;
    const char* description;
    Json input_schema;
    Json output_schema;  // null for none
    Handler handler;
  };
  static const std::vector<Tool>& tools();

  // --- arguments -------------------------------------------------------------------
  static bool only(const Json& arguments, std::initializer_list<const char*> fields,
                   BadArguments* bad) {
    // Stops at the first member not in `fields`; an empty list therefore refuses any argument.
    for (const auto& item : arguments.items()) {
      bool known = false;
      for (const char* field : fields) known = known || item.key() == field;
      if (!known) {
        *bad = {item.key(), "unknown argument '" + item.key() + "'"};
        return false;
      }
    }
    return true;
  }

  static bool string_argument(const Json& arguments, const char* field, std::string* value,
                              BadArguments* bad) {
    const auto it = arguments.find(field);
    if (it == arguments.end()) {
      *bad = {field, std::string("'") + field + "' is required"};
      return false;
    }
    if (!it->is_string()) {
      *bad = {field, std::string("'") + field + "' must be a string"};
      return false;
    }
    *value = it->get<std::string>();
    return true;
  }

  // An integer within [low, high]; a float only when it is a whole number, as JSON
  // Schema's integer allows.
  static bool integer_argument(const Json& arguments, const char* field, std::int64_t low,
                               std::int64_t high, std::optional<std::int64_t> fallback,
                               std::int64_t* value, BadArguments* bad) {
    const auto it = arguments.find(field);
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    if (it == arguments.end()) {
      // A fallback makes the argument optional and is not itself checked against the range.
      if (fallback) {
        *value = *fallback;
        return true;
      }
      *bad = {field, std::string("'") + field + "' is required (an integer, " + range + ")"};
      return false;
    }
    bool in_range = false;
    // The library counts an unsigned number as an integer too, so this case has to come first. The
    // value is compared with `high` before the cast: 18446744073709551615 would become -1, which
    // lies above a low of -2147483648 and would pass the second test alone.
    if (it->is_number_unsigned()) {
      const std::uint64_t n = it->get<std::uint64_t>();
      in_range = n <= static_cast<std::uint64_t>(high);
      *value = static_cast<std::int64_t>(n);
      in_range = in_range && *value >= low;
    } else if (it->is_number_integer()) {
      *value = it->get<std::int64_t>();
      in_range = *value >= low && *value <= high;
    } else if (it->is_number_float()) {
      const double d = it->get<double>();
      // The range is tested before the cast because converting a double that does not fit is
      // undefined. 3.0 is taken as 3; 3.5 is refused with the same message as a value out of
      // range.
      in_range = std::floor(d) == d && d >= static_cast<double>(low) &&
                 d <= static_cast<double>(high);
      if (in_range) *value = static_cast<std::int64_t>(d);
    } else {
      *bad = {field, std::string("'") + field + "' must be an integer, " + range};
      return false;
    }
    if (!in_range) {
      *bad = {field, std::string("'") + field + "' must be " + range + ", not " + it->dump()};
      return false;
    }
    return true;
  }

  static bool key_argument(const Json& arguments, std::int32_t* code, BadArguments* bad) {
    const auto it = arguments.find("key");
    if (it != arguments.end() && it->is_string()) {
      if (const auto named = key_code(it->get<std::string>())) {
        *code = *named;
        return true;
      }
      std::string names;
      for (const KeyName& key : kKeyNames) names += std::string(names.empty() ? "" : " ") + key.name;
      *bad = {"key", "'key' is not a button's name: " + it->dump() + " (" + names +
                         ", or an integer code)"};
      return false;
    }
    std::int64_t value = 0;
    // Other types are turned away here because integer_argument's message would not mention names.
    // A missing key goes on to it and gets its "is required" message.
    if (it != arguments.end() && !it->is_number()) {
      *bad = {"key", "'key' must be a button's name or an integer code"};
      return false;
    }
    // The range spans signed and unsigned 32-bit codes, and the casts below fold them together:
    // 4294967295 and -1 both give -1, and 2147483648 gives -2147483648.
    if (!integer_argument(arguments, "key", INT32_MIN, UINT32_MAX, std::nullopt, &value, bad)) {
      return false;
    }
    *code = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
  }

  // --- results ---------------------------------------------------------------------
  bool running(Json* result) {
    // On false the result is already filled with an error, and the handler still returns true: the
    // arguments were good, the application was not there.
    if (session) return true;
    *result = text_result(stuck ? "the application did not end when asked; end the server"
                                : "the application is not running; restart starts it",
                          true);
    return false;
  }

  // What an event tool answers: the expression box after it, or why it was not done.
  Json after_events(const Outcome& outcome) {
    if (!outcome.ok()) {
      const bool ended = session->ended();
      return text_result(outcome.message + (ended ? "; restart starts it again" : ""), true);
    }
    // Settles first, then reads the text and asks whether the application has ended, so both are
    // taken at the same point after the events.
    session->settle();
    std::string text = "ok; the expression is \"" + std::string(take_snapshot().text_view()) + "\"";
    if (session->ended()) text += "; the application has ended (restart starts it again)";
    return text_result(text);
  }

  Json run(const Command& command) { return after_events(session->execute(command)); }

  // What a tool that changes nothing answers: `done` when it went well (the outcome's own
  // words with none), else why not.
  Json answer(const Command& command, const char* done = nullptr) {
    // `done` replaces the outcome's words only on success: wait answers "ok" and expect "held",
    // while hash passes none and so returns the outcome's message.
    const Outcome outcome = session->execute(command);
    return text_result(outcome.ok() && done ? done : outcome.message, !outcome.ok());
  }

  // --- the tools -------------------------------------------------------------------
  bool type(const Json& arguments, Json* result, BadArguments* bad) {
    Command c;
    c.kind = CommandKind::Type;
    if (!only(arguments, {"text"}, bad) || !string_argument(arguments, "text", &c.text, bad)) {
      return false;
    }
    if (c.text.empty()) {
      *bad = {"text", "'text' is empty"};
      return false;
    }
    // Gives the position of the first character that cannot be entered, npos when there is none.
    // Checking the whole text up front means nothing is typed when a later character is bad: "12x"
    // enters neither 1 nor 2.
    if (const std::size_t at = first_untypeable(c.text); at != std::string::npos) {
      *bad = {"text", "'text' holds " + Json(character_at(c.text, at)).dump() +
                          ", which cannot be entered (only 0-9 . + - * / =)"};
      return false;
    }
    if (running(result)) *result = run(c);
    return true;
  }

  // Shared by press, release and tap, which differ only in the command kind.
  bool key_event(CommandKind kind, const Json& arguments, Json* result, BadArguments* bad) {
    Command c;
    c.kind = kind;
    if (!only(arguments, {"key"}, bad) || !key_argument(arguments, &c.key, bad)) return false;
    if (running(result)) *result = run(c);
    return true;
  }
  bool press(const Json& a, Json* r, BadArguments* b) { return key_event(CommandKind::Press, a, r, b); }
  bool release(const Json& a, Json* r, BadArguments* b) {
    return key_event(CommandKind::Release, a, r, b);
  }
  bool tap(const Json& a, Json* r, BadArguments* b) { return key_event(CommandKind::Tap, a, r, b); }

  bool wait(const Json& arguments, Json* result, BadArguments* bad) {
    Command c;
    c.kind = CommandKind::Wait;
    if (!only(arguments, {"milliseconds"}, bad) ||
        !integer_argument(arguments, "milliseconds", 0, kMaxWaitMs, std::nullopt,
                          &c.milliseconds, bad)) {
      return false;
    }
    if (running(result)) *result = answer(c, "ok");
    return true;
  }

  bool state(const Json& arguments, Json* result, BadArguments* bad) {
    if (!only(arguments, {}, bad)) return false;
    if (!running(result)) return true;
    Command c;
    c.kind = CommandKind::State;
    const Outcome outcome = session->execute(c);
    // Parsed without exceptions: text that is not JSON gives a discarded value, which is no
    // object, so a failed command and unreadable text both end as an error result.
    Json structured = Json::parse(outcome.message, nullptr, false);
    if (!outcome.ok() || !structured.is_object()) {
      *result = text_result(outcome.message, true);
      return true;
    }
    *result = text_result(outcome.message);
    (*result)["structuredContent"] = std::move(structured);
    return true;
  }

  bool screenshot(const Json& arguments, Json* result, BadArguments* bad) {
    std::int64_t zoom = 1;
    if (!only(arguments, {"zoom"}, bad) ||
        !integer_argument(arguments, "zoom", 1, kMaxAnimationZoom, 1, &zoom, bad)) {
      return false;
    }
    if (!running(result)) return true;
    session->settle();
    const host::Image lcd = host::display::lcd_image();
    std::string png;
    std::string why;
    // At zoom 1 the LCD image is encoded as it is; compose_frame is called only to enlarge. An
    // encoding failure is an error result, since the arguments were good.
    if (!host::encode_png(zoom == 1 ? lcd : compose_frame(lcd, static_cast<int>(zoom), nullptr, ""),
                          &png, &why)) {
      *result = text_result("screenshot: " + why, true);
      return true;
    }
    *result = {{"content", Json::array({{{"type", "image"},
                                          {"data", base64(png)},
                                          {"mimeType", "image/png"}}})}};
    return true;
  }

  bool hash(const Json& arguments, Json* result, BadArguments* bad) {
    if (!only(arguments, {}, bad)) return false;
    Command c;
    c.kind = CommandKind::Hash;
    if (running(result)) *result = answer(c);
    return true;
  }

  bool expect(const Json& arguments, Json* result, BadArguments* bad) {
    std::string line;
    if (!only(arguments, {"line"}, bad) || !string_argument(arguments, "line", &line, bad)) {
      return false;
    }
    Command c;
    bool blank = false;
    std::string error;
    if (!parse_command(line, 1, &c, &blank, &error)) {
      *bad = {"line", "'line': " + error};
      return false;
    }
    // Other commands parse too but are turned away, so this tool cannot send keys or let time
    // pass. A blank line parses without giving a command, so `blank` is tested before the kind is
    // looked at.
    if (blank || !is_expectation(c.kind)) {
      *bad = {"line", "'line' is not an expectation (expect-text, expect-error, expect-cursor, "
                      "expect-lcd, expect-led, expect-hash or expect-screen)"};
      return false;
    }
    if (running(result)) *result = answer(c, "held");
    return true;
  }

  bool run_script(const Json& arguments, Json* result, BadArguments* bad) {
    std::string text;
    if (!only(arguments, {"script"}, bad) || !string_argument(arguments, "script", &text, bad)) {
      return false;
    }
    std::istringstream in(text);
    ScriptReader reader;
    std::string error;
    // The script is checked before any of it runs, so a refused one leaves the application
    // untouched. The check is given the camera's port size from the session's options.
    if (!reader.open_stream(in, "script", &error) ||
        !check_script(reader, options.host.port_width, options.host.port_height, &error)) {
      *bad = {"script", "'script': " + error};
      return false;
    }
    if (!running(result)) return true;
    // Notes are gathered in memory because standard output carries the protocol's replies.
    std::ostringstream notes;
    ScriptTally tally;
    std::string message;
    // Runs on the current session, so what earlier calls entered is still in effect, and what the
    // script does stays after it.
    const int status = sim::run_script(*session, reader, &notes, &tally, {}, &message);
    Json structured = {{"passed", status == kExitOk},
                       {"status", status},
                       {"commands", tally.commands},
                       {"expectations_held", tally.held}};
    std::string summary;
    if (status == kExitOk) {
      summary = "passed: " + std::to_string(tally.commands) + " commands, " +
                std::to_string(tally.held) + " expectations held";
    } else {
      // "script:LINE: why": the line it stopped at is the last one read.
      const std::string where = "script:" + std::to_string(reader.lines()) + ": ";
      const std::string why = message.rfind(where, 0) == 0 ? message.substr(where.size()) : message;
      structured["line"] = reader.lines();
      structured["message"] = why;
      summary = "failed at line " + std::to_string(reader.lines()) + ": " + why;
    }
    std::string noted = notes.str();
    // Leaves off the last character of the notes. The test for empty comes first because size() -
    // 1 would wrap round at zero.
    if (!noted.empty()) summary += "\n" + noted.substr(0, noted.size() - 1);
    *result = text_result(summary, status != kExitOk);
    (*result)["structuredContent"] = std::move(structured);
    return true;
  }

  bool restart(const Json& arguments, Json* result, BadArguments* bad) {
    if (!only(arguments, {}, bad)) return false;
    std::string why;
    // Stop succeeds when no session is there, so restart also brings back an application that
    // failed to start or was already stopped. Once `stuck` is set, restart is refused for good.
    if (stuck || !stop(&why)) {
      *result = text_result("the application did not end when asked; end the server", true);
      return true;
    }
    if (!start(&why)) {
      *result = text_result(why, true);
      return true;
    }
    *result = text_result("restarted: a fresh application on the same camera");
    return true;
  }

  // Any earlier session must be stopped first, since the assignment destroys the one held.
  bool start(std::string* why) {
    session = std::make_unique<Session>(options);
    if (session->start(why)) return true;
    // Dropped so that running() does not take a session that never started for a live one.
    session.reset();
    return false;
  }

  bool stop(std::string* why) {
    // Nothing to stop counts as success, unless an earlier stop failed: then the application may
    // still be running, and the answer stays false.
    if (!session) return !stuck;
    if (!session->stop(why)) {
      // Never cleared again, so restart cannot start a second application beside the one that did
      // not end.
      stuck = true;
      // Its thread cannot be joined: the session is left as it is, never destroyed.
      session.release();
      return false;
    }
    session.reset();
    return true;
  }
};

// Built on first use and kept from then on. Row order is the order in which tools/list and the
// unknown-name message show the tools. A new tool needs a row here and a handler in Impl; state
// and run_script, which return structuredContent, are the rows that give an output schema.
const std::vector<Tools::Impl::Tool>& Tools::Impl::tools() {
  static const std::vector<Tool> table = [] {
    const Json none = object_schema(Json::object(), {});
    const Json key = object_schema({{"key", key_schema()}}, {"key"});
    return std::vector<Tool>{
        {"type", "Type keys",
         "Enters text on the calculator's keypad (0-9 . + - * / =, '-' is minus) as a person "
         "would: arrow taps along a shortest path to each key, then select. Answers with the "
         "expression box afterwards.",
         object_schema({{"text",
                         {{"type", "string"},
                          {"pattern", "^[0-9.+*/=-]+$"},
                          {"description", "e.g. \"6*7=\""}}}},
                       {"text"}),
         nullptr, &Impl::type},
        {"press", "Press a button", "Presses a camera button and holds it down.", key, nullptr,
         &Impl::press},
        {"release", "Release a button", "Lets a held camera button go.", key, nullptr,
         &Impl::release},
        {"tap", "Tap a button",
         "Presses a camera button and lets it go. The exit button ('exit') ends the "
         "application; restart brings it back.",
         key, nullptr, &Impl::tap},
        {"wait", "Wait",
         "Lets time pass on the run's clock (instantly on the virtual clock).",
         object_schema({{"milliseconds",
                         {{"type", "integer"}, {"minimum", 0}, {"maximum", kMaxWaitMs}}}},
                       {"milliseconds"}),
         nullptr, &Impl::wait},
        {"state", "Read the state",
         "The calculator's state: the expression box's text, the highlighted key, its flags "
         "and whether the application has ended.",
         none, state_schema(), &Impl::state},
        {"screenshot", "Take a screenshot",
         "The camera's LCD as a PNG picture, optionally enlarged.",
         object_schema({{"zoom",
                         {{"type", "integer"},
                          {"minimum", 1},
                          {"maximum", kMaxAnimationZoom},
                          {"default", 1},
                          {"description", "pixels per LCD pixel, nearest-neighbour"}}}},
                       {}),
         nullptr, &Impl::screenshot},
        {"hash", "Hash the LCD",
         "A 64-bit hash of the LCD's pixels (0x and 16 hex digits), to tell screens apart "
         "cheaply.",
         none, nullptr, &Impl::hash},
        {"expect", "Check an expectation",
         "Checks one expectation line of a script; a failed one is an error result saying "
         "what was expected and found.",
         object_schema({{"line",
                         {{"type", "string"},
                          {"description",
                           "e.g. expect-text \"42\", expect-cursor 1 2, expect-lcd on, "
                           "expect-led 0 unset, expect-hash 0x..., expect-error 0"}}}},
                       {"line"}),
         nullptr, &Impl::expect},
        {"run_script", "Run a script",
         "Runs an event script (one command a line, as plenvik --events reads) on the "
         "application as it stands, stopping at the first failure; says whether it passed, "
         "or the line and the message.",
         object_schema({{"script",
                         {{"type", "string"}, {"description", "the script's text"}}}},
                       {"script"}),
         script_result_schema(), &Impl::run_script},
        {"restart", "Restart",
         "Ends the application if it still runs and starts a fresh one on the same camera.",
         none, nullptr, &Impl::restart},
    };
  }();
  return table;
}

// The complete result of tools/list, the {"tools": [...]} wrapper included, built once because the
// table does not change.
const Json& tool_list() {
  static const Json list = [] {
    Json tools = Json::array();
    for (const Tools::Impl::Tool& tool : Tools::Impl::tools()) {
      Json entry = {{"name", tool.name},
                    {"title", tool.title},
                    {"description", tool.description},
                    {"inputSchema", tool.input_schema}};
      if (!tool.output_schema.is_null()) entry["outputSchema"] = tool.output_schema;
      tools.push_back(std::move(entry));
    }
    return Json{{"tools", std::move(tools)}};
  }();
  return list;
}

// Only stores the options: no application runs until start, and a call before it, restart aside,
// gets an error result from running().
Tools::Tools(SessionOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

// Ends an application that is still running. After a stop that failed there is no session here any
// more, so it is not tried again.
Tools::~Tools() {
  if (impl_->session) impl_->stop(nullptr);
}

bool Tools::start(std::string* why) { return impl_->start(why); }
bool Tools::stop(std::string* why) { return impl_->stop(why); }

bool Tools::call(const std::string& name, const Json& arguments, Json* result,
                 BadArguments* bad) {
  for (const Impl::Tool& tool : Impl::tools()) {
    if (name == tool.name) return (impl_.get()->*tool.handler)(arguments, result, bad);
  }
  std::string names;
  for (const Impl::Tool& tool : Impl::tools()) names += std::string(names.empty() ? "" : " ") + tool.name;
  *bad = {"name", "'name' is not a tool: " + Json(name).dump() + " (" + names + ")"};
  return false;
}

}  // namespace sim::mcp
