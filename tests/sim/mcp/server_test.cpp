// The built `plenvik --mcp` fed lines of JSON-RPC on standard input: each request gets its
// one reply in order, bad lines get the protocol's error codes and the session goes on,
// and the end of the input ends the application normally.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/sim/folder_runs.h"
#include "tests/sim/run_plenvik.h"

namespace {

using Json = nlohmann::json;
using Server = test::FolderRuns<>;

// Builds one tools/call request as a single line without its line end, which the caller adds. The
// arguments go in as raw JSON text, not as a quoted string, so a test can pass an object or, like
// "[]", something the server must refuse. Nothing is escaped: the tool's name and the arguments
// must already be fit to stand in JSON.
std::string call(int id, const std::string& tool, const std::string& arguments = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" + arguments +
         "}}";
}

// Parses each line of standard output as one reply. A line that is not JSON makes the parse throw
// and so fails the test, which also proves that nothing else is written among the replies.
std::vector<Json> replies(const test::Run& run) {
  std::vector<Json> parsed;
  for (const std::string& line : test::lines(run.out)) parsed.push_back(Json::parse(line));
  return parsed;
}

// The text of a tool result's first content item. It suits only replies that have a result; a
// protocol error carries no content.
std::string text_of(const Json& reply) { return reply["result"]["content"][0]["text"]; }

// A line the server must refuse, and the shape of the error it must answer with.
struct BadLine {
  const char* what;
  std::string line;
  // The codes are those of JSON-RPC: -32700 for text that does not parse, -32600 for an invalid
  // request, -32601 for an unknown method and -32602 for invalid params.
  int code;
  const char* field;  // of an invalid params error, else ""
  bool id_read = true;  // the reply carries the request's id, 1; else null
};

// Sends all the bad lines through one session, each followed by a notification and a ping. The
// ping's answer shows that the session outlived the line before it.
TEST_F(Server, BadLinesGetTheirErrorAndTheSessionGoesOn) {
  // The key code 4294967296 is 2 to the power of 32, so it no longer fits in 32 bits. The request
  // with another version still has its id answered, because the id itself could be read.
  const BadLine cases[] = {
      {"not JSON", "hello", -32700, "", false},
      {"cut short", R"({"jsonrpc":"2.0","id":1,"method":"ping")", -32700, "", false},
      {"not UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xff\"}", -32700, "", false},
      {"not an object", R"("ping")", -32600, "", false},
      {"a batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600, "", false},
      {"another version", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", -32600, ""},
      {"an object id", R"({"jsonrpc":"2.0","id":{},"method":"ping"})", -32600, "", false},
      {"unknown method", R"({"jsonrpc":"2.0","id":1,"method":"tools/run"})", -32601, ""},
      {"params not an object", R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":[1]})",
       -32602, "params"},
      {"initialize without a version",
       R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", -32602,
       "protocolVersion"},
      {"unknown tool", call(1, "evaluate"), -32602, "name"},
      {"arguments not an object", call(1, "state", "[]"), -32602, "arguments"},
      {"text missing", call(1, "type"), -32602, "text"},
      {"text a number", call(1, "type", R"({"text":42})"), -32602, "text"},
      {"text untypeable", call(1, "type", R"({"text":"6x7"})"), -32602, "text"},
      {"an unknown argument", call(1, "type", R"({"text":"1","speed":2})"), -32602, "speed"},
      {"unknown key name", call(1, "tap", R"({"key":"enter"})"), -32602, "key"},
      {"key code out of range", call(1, "press", R"({"key":4294967296})"), -32602, "key"},
      {"key neither", call(1, "release", R"({"key":true})"), -32602, "key"},
      {"fractional wait", call(1, "wait", R"({"milliseconds":1.5})"), -32602, "milliseconds"},
      {"negative wait", call(1, "wait", R"({"milliseconds":-1})"), -32602, "milliseconds"},
      {"zoom too large", call(1, "screenshot", R"({"zoom":9})"), -32602, "zoom"},
      {"zoom zero", call(1, "screenshot", R"({"zoom":0})"), -32602, "zoom"},
      {"expect not an expectation", call(1, "expect", R"({"line":"tap select"})"), -32602,
       "line"},
      {"expect a bad line", call(1, "expect", R"({"line":"expect-text"})"), -32602, "line"},
      {"script that does not parse", call(1, "run_script", R"({"script":"tap\nfoo\n"})"),
       -32602, "script"},
  };
  std::string input;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    input += cases[i].line + "\n";
    // Notifications, known or not, are answered with nothing.
    input += R"({"jsonrpc":"2.0","method":"notifications/whatever"})" "\n";
    // The ping has an id of its own, such as "after 3", so its reply cannot be mistaken for that
    // of another case.
    input += R"({"jsonrpc":"2.0","id":"after )" + std::to_string(i) + R"(","method":"ping"})" "\n";
  }
  const test::Run r = run({"--mcp"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<Json> answers = replies(r);
  // Three lines go in for each case and two replies come out, as the notification gets none.
  // ASSERT guards the indexing below.
  ASSERT_EQ(answers.size(), 2 * std::size(cases)) << r.out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Case i has its error at 2 * i and its ping at the place after it: case 3 is answered by
    // replies 6 and 7.
    const Json& error = answers[2 * i];
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(error["jsonrpc"], "2.0");
    EXPECT_EQ(error["error"]["code"], cases[i].code) << error;
    EXPECT_FALSE(error.contains("result"));
    // Only invalid params name a field. It must stand in the error's data, for programs, and in
    // its message, for readers.
    if (*cases[i].field) {
      EXPECT_EQ(error["error"]["data"]["field"], cases[i].field) << error;
      EXPECT_NE(error["error"]["message"].get<std::string>().find(cases[i].field),
                std::string::npos)
          << error;
    }
    // An id that could be read is answered; otherwise null.
    EXPECT_EQ(error["id"], cases[i].id_read ? Json(1) : Json(nullptr)) << error;
    EXPECT_EQ(answers[2 * i + 1]["id"], "after " + std::to_string(i));
    EXPECT_EQ(answers[2 * i + 1]["result"], Json::object());
  }
}

// A line of 16 MiB and one byte gets a single parse error. If its tail were taken for a line of
// its own, there would be more than the two replies expected here.
TEST_F(Server, ALineTooLongIsRefusedWhole) {
  const std::string input = std::string(16 * 1024 * 1024 + 1, 'x') + "\n" +
                            R"({"jsonrpc":"2.0","id":2,"method":"ping"})" + "\n";
  const test::Run r = run({"--mcp"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<Json> answers = replies(r);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["error"]["code"], -32700);
  EXPECT_EQ(answers[1]["id"], 2);
}

// A revision the server knows is repeated to the client. For one it does not know, here
// 1999-01-01, it offers its own, and the reply is still a result and not an error.
TEST_F(Server, InitializeAnswersTheClientsRevisionOrItsOwnNewest) {
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"0"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})"
      "\n";
  const test::Run r = run({"--mcp"}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Json> answers = replies(r);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(answers[0]["result"]["serverInfo"]["name"], "plenvik");
  // A list of pairs that start with a string becomes a JSON object, here {"listChanged": false}.
  EXPECT_EQ(answers[0]["result"]["capabilities"]["tools"], Json({{"listChanged", false}}));
  EXPECT_EQ(answers[1]["result"]["protocolVersion"], "2025-11-25");
}

// The application through its end and a restart, on the program's own threads.
TEST_F(Server, ToolsDriveTheApplicationThroughItsEndAndARestart) {
  // The order matters, as all the calls share one application: the script in call 4 goes on from
  // the 42 that call 1 left, call 5 ends the application, call 6 meets it ended, and call 8 looks
  // at it after the restart.
  const std::vector<std::string> requests = {
      call(1, "type", R"({"text":"6*7="})"),
      call(2, "state"),
      call(3, "expect", R"({"line":"expect-text \"41\""})"),
      call(4, "run_script", R"({"script":"type +1=\nexpect-text \"43\"\nexpect-text \"44\"\n"})"),
      call(5, "tap", R"({"key":"exit"})"),
      call(6, "tap", R"({"key":11})"),
      call(7, "restart"),
      call(8, "state"),
  };
  std::string input;
  for (const std::string& request : requests) input += request + "\n";
  const test::Run r = run({"--mcp"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<Json> answers = replies(r);
  ASSERT_EQ(answers.size(), requests.size()) << r.out;
  // The ids were given out from 1, so reply i must carry i + 1. This also proves that the replies
  // keep the order of the requests.
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i]["id"], i + 1);

  // A successful result may leave isError out, so a missing one is read as false.
  EXPECT_FALSE(answers[0]["result"].value("isError", false));
  const Json& state = answers[1]["result"]["structuredContent"];
  EXPECT_EQ(state["text"], "42");
  EXPECT_EQ(state["ended"], 0);
  // The state is sent twice, as structured content and as JSON text, and the two must be equal.
  EXPECT_EQ(Json::parse(text_of(answers[1])), state);

  // A failed expectation is a result marked as an error, not a JSON-RPC error: the call itself was
  // valid.
  EXPECT_TRUE(answers[2]["result"]["isError"]);
  EXPECT_EQ(text_of(answers[2]), R"(expect-text: expected "41", found "42")");

  EXPECT_TRUE(answers[3]["result"]["isError"]);
  EXPECT_EQ(answers[3]["result"]["structuredContent"],
            Json({{"passed", false},
                  {"status", 1},
                  {"commands", 3},
                  {"expectations_held", 1},
                  {"line", 3},
                  {"message", R"(expect-text: expected "44", found "43")"}}));

  // The tap that ends the application succeeds and reports the end; the next tap finds nothing to
  // act on and is an error.
  EXPECT_FALSE(answers[4]["result"].value("isError", false)) << answers[4];
  EXPECT_NE(text_of(answers[4]).find("has ended"), std::string::npos);
  EXPECT_TRUE(answers[5]["result"]["isError"]);
  EXPECT_NE(text_of(answers[5]).find("the application has ended"), std::string::npos);
  EXPECT_FALSE(answers[6]["result"].value("isError", false)) << answers[6];
  // After the restart the 43 is gone and the application counts as running again.
  EXPECT_EQ(answers[7]["result"]["structuredContent"]["text"], "");
  EXPECT_EQ(answers[7]["result"]["structuredContent"]["ended"], 0);
}

// The input ends before any request. That is a normal way to stop, so the status is 0 and both
// outputs stay silent.
TEST_F(Server, ClosedInputEndsTheApplicationNormally) {
  const test::Run r = run({"--mcp"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Standard output carries the replies, one JSON value to a line, and other text in between would
// break a client's parsing.
TEST_F(Server, OptionsThatWriteStandardOutputAreRefused) {
  for (const char* option : {"--trace", "--show"}) {
    const test::Run r = run({"--mcp", option});
    EXPECT_EQ(r.status, 2) << option;
    // Compared as a whole, so the refusal must be this one line and nothing more.
    EXPECT_EQ(r.err, std::string("plenvik: ") + option +
                         " cannot be combined with --mcp (see plenvik --help)\n");
  }
  // This pair has a message of its own, which names --control first although it was given second.
  const test::Run both = run({"--mcp", "--control"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "plenvik: --control and --mcp cannot be combined (see plenvik --help)\n");
}

}  // namespace
