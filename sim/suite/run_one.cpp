/*
 * Plays a script up to twice and sums it up in one ScriptResult. run_one checks the whole script,
 * then fast_run plays it to its first failure, gathering counts, coverage, test cases and the
 * values an update would write. If that run stopped at a known line and evidence or an HTML report
 * is wanted, replay plays the script again up to that line with trace, animation and step pictures
 * recorded, and write_evidence stores the files. Both plays start and stop a Session of their own
 * in the same process, so a Session that did not stop (`broken`) rules out the second.
 */
#include "sim/suite/run_one.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <sstream>
#include <system_error>

#include "host/clock.h"
#include "host/display.h"
#include "host/output_file.h"
#include "host/png.h"
#include "sim/capture/capture.h"
#include "sim/run/files.h"
#include "sim/run/script_run.h"
#include "sim/run/session.h"
#include "sim/run/trace.h"
#include "sim/script/lines.h"
#include "sim/script/reader.h"

namespace sim::suite {

// Clearing a previous run removes exactly these names and then the folder if it is empty, so any
// new file left in the evidence folder has to be added here. The expected.diff.png made during
// replay is absent because replay deletes it itself.
const char* const kEvidenceFiles[7] = {"message.txt",   "trace.jsonl",  "lcd.png",
                                       "animation.webp", "expected.png", "diff.png",
                                       "replay.script"};

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kKeptSteps = 200;  // the steps before a failure the HTML report shows

// A path that cannot be examined counts as missing: this overload returns false on an error
// instead of throwing.
bool file_exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The first pass, as check_script does it; under --update a missing reference is one to
// create, not a bad script.
bool check(ScriptReader& reader, const RunSettings& s, std::string* error) {
  if (!s.update) return check_script(reader, s.host.port_width, s.host.port_height, error);
  Command command;
  while (reader.next(&command, error)) {
    if (command.kind == CommandKind::ExpectScreen && !file_exists(command.text)) continue;
    if (!check_command_files(command, s.host.port_width, s.host.port_height, error)) {
      return false;
    }
  }
  // next returns false at the end of the script as well as on an error, and only the text in
  // `error` tells them apart, so it must be empty on entry.
  if (!error->empty()) return false;
  if (!reader.any_content()) {
    *error = reader.name() + ": the script is empty";
    return false;
  }
  // fast_run goes on with the same reader, which therefore has to stand at the first command
  // again.
  return reader.rewind(error);
}

// Counts each press of an acting key under the state the calculator was in before it.
struct CoverageTracker {
  KeyCoverage* coverage = nullptr;
  // The state the next press is counted under; Typing until the first record arrives.
  CalcState before = CalcState::Typing;
  Snapshot after;

  void on_release(const EMEventRecord& record) {
    read_snapshot(&after);
    if (record.eventType == kEMEventButton && record.buttonState == 1) {
      const std::size_t key = covered_key_index(record.buttonId);
      if (key < kCoveredKeys) ++coverage->at(key, before);
    }
    // Refreshed after every record, not just presses, so the next press is counted under whatever
    // state the last record left.
    before = state_of(after);
  }
};

// What --update writes for a failed expect-text or expect-hash: its new argument.
bool found_value(const Command& command, std::string* value) {
  if (command.kind == CommandKind::ExpectHash) {
    *value = hash_text(image_hash(host::display::lcd_image()));
    return true;
  }
  // Other commands have no value to accept here, so their failure stands even under an update.
  if (command.kind != CommandKind::ExpectText) return false;
  const Snapshot now = take_snapshot();
  *value = "\"";
  // Builds the argument as the script must spell it: a text of a"b becomes "a\"b". A control
  // character cannot be spelled, so the function gives up and the expectation stays failed. The
  // cast keeps bytes from 0x80 up from looking negative, and so like control characters, where
  // char is signed.
  for (char c : now.text_view()) {
    // A script's quoted word holds \" and \\ as its only escapes, and text only.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    if (c == '"' || c == '\\') *value += '\\';
    *value += c;
  }
  *value += '"';
  return true;
}

// An expect-screen under --update: held, or the LCD as the reference to write.
bool screen_change(Session& session, const Command& command, Change* change) {
  session.settle();
  const host::Image shown = host::display::lcd_image();
  host::Image reference;
  std::string why;
  const bool exists = file_exists(command.text);
  // Held means the same size and identical pixels. A reference that exists but cannot be read
  // counts as changed and is written anew, with `created` false.
  if (exists && host::read_png(command.text, &reference, &why) &&
      reference.width == shown.width && reference.height == shown.height &&
      reference.rgb == shown.rgb) {
    return false;
  }
  change->kind = Change::Reference;
  change->line = command.line;
  change->word = command.word;
  change->path = command.text;
  change->created = !exists;
  // An empty value marks a picture that could not be encoded; apply_changes turns it into an error
  // when it comes to write the reference.
  if (!host::encode_png(shown, &change->value, &why)) change->value.clear();
  return true;
}

// The fast run: counts, cases, changes and coverage; stops at the first failure.
void fast_run(ScriptReader& reader, const RunSettings& s, ScriptResult* r, bool* broken) {
  // Declared before the session, whose callback refers to it, so that it is destroyed after the
  // session.
  CoverageTracker tracker;
  tracker.coverage = &r->coverage;
  SessionOptions options;
  options.host = s.host;
  options.on_release = [&tracker](const EMEventRecord& record, std::uint64_t) {
    tracker.on_release(record);
  };
  Session session(options);
  std::string error;
  if (!session.start(&error)) {
    r->status = ScriptResult::Trouble;
    r->message = error;
    return;
  }
  Command command;
  while (reader.next(&command, &error)) {
    const bool expectation = is_expectation(command.kind);
    const auto start = Clock::now();
    auto seconds = [&start] {
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Takes the text from the reader's current line, so it must be called before the next command
    // is read.
    auto add_case = [&](CaseResult::Kind kind, const std::string& message) {
      if (s.junit) {
        r->cases.push_back({command.line, std::string(reader.line()), kind, message, seconds()});
      }
    };
    if (s.update && command.kind == CommandKind::ExpectScreen) {
      Change change;
      // An accepted screen counts as held whether or not it changed. The script thus stays Passed,
      // and its list of changes is what makes it count as updated.
      ++r->expectations;
      ++r->held;
      if (screen_change(session, command, &change)) r->changes.push_back(std::move(change));
      add_case(CaseResult::Passed, {});
      continue;
    }
    Outcome outcome;
    const Step step = session.play(command, &outcome);
    // A dropped command counts neither as run nor as held, and gets no test case.
    if (step == Step::Dropped) continue;
    if (expectation) ++r->expectations;
    std::string value;
    // With a value to accept, the failure becomes a change and control falls through to the lines
    // below, which count the expectation as held and go on with the next command.
    if (step == Step::Stopped && s.update && outcome.status == Outcome::kFailed &&
        found_value(command, &value)) {
      r->changes.push_back({Change::Line, command.line, command.word, value, {}, false});
    } else if (step == Step::Stopped) {
      // An expectation that did not hold is Failed; any other stop is Trouble. Both record the
      // line, which is what allows a replay.
      r->status = outcome.status == Outcome::kFailed ? ScriptResult::Failed
                                                     : ScriptResult::Trouble;
      r->message = command.where() + ": " + outcome.message;
      r->failed_line = command.line;
      add_case(outcome.status == Outcome::kFailed ? CaseResult::Failed : CaseResult::Error,
               outcome.message);
      break;
    }
    if (!expectation) continue;
    ++r->held;
    add_case(CaseResult::Passed, {});
  }
  // Looks at `error` before the loop and the stop below use it again.
  if (r->status == ScriptResult::Passed && !error.empty()) {
    r->status = ScriptResult::Trouble;  // the file changed between the passes
    r->message = error;
  }
  // The rest of the script is read but not played, so that each remaining expectation still
  // appears in the report, as skipped.
  if (s.junit && r->status != ScriptResult::Passed) {
    while (reader.next(&command, &error)) {
      if (is_expectation(command.kind)) {
        r->cases.push_back(
            {command.line, std::string(reader.line()), CaseResult::Skipped, {}, 0});
      }
    }
  }
  session.settle();
  // Read before the stop, so records that the stop itself causes are not counted.
  r->events = session.traced();
  if (!session.stop(&error)) {
    *broken = true;
    // Overrides even a failed expectation, because this process can no longer run the application
    // and the replay is left out.
    r->status = ScriptResult::Trouble;
    r->message = reader.name() + ": " + error;
  }
}

// The script's bytes before line `line`: the commands up to the failing one.
std::string lines_before(const std::string& path, int line) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  for (int n = 1; n < line && at < text.size(); ++n) {
    const std::size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return text.substr(0, at);
}

// The LCDs the kept steps show, each once, as they are: only those still kept when the
// replay ends are encoded.
struct StepPictures {
  std::vector<host::Image> images;
  std::unordered_map<std::uint64_t, int> by_hash;

  int add(host::Image image) {
    const std::uint64_t hash = image_hash(image);
    const auto found = by_hash.find(hash);
    // The hash only finds a candidate; the pixels decide. If two different pictures share a hash,
    // the newer one takes over the entry, and the older keeps its index in `images`.
    if (found != by_hash.end() && images[static_cast<std::size_t>(found->second)].rgb == image.rgb) {
      return found->second;
    }
    images.push_back(std::move(image));
    by_hash[hash] = static_cast<int>(images.size() - 1);
    return static_cast<int>(images.size() - 1);
  }
};

// Drops all but the last kKeptSteps steps, and the pictures only they showed.
void keep_last_steps(ScriptResult* r, StepPictures* pictures) {
  if (r->steps.size() <= kKeptSteps) return;
  const std::size_t dropped = r->steps.size() - kKeptSteps;
  r->skipped_steps += static_cast<int>(dropped);
  r->steps.erase(r->steps.begin(), r->steps.begin() + static_cast<std::ptrdiff_t>(dropped));
  // Maps old picture indices to new ones, -1 for not yet moved. Several steps may share a picture,
  // and its image can be moved out only once, so later steps must take the number noted here.
  std::vector<int> renumbered(pictures->images.size(), -1);
  StepPictures kept;
  for (StepResult& step : r->steps) {
    if (step.picture < 0) continue;
    int& now = renumbered[static_cast<std::size_t>(step.picture)];
    if (now < 0) now = kept.add(std::move(pictures->images[static_cast<std::size_t>(step.picture)]));
    step.picture = now;
  }
  *pictures = std::move(kept);
}

// What the replay recorded, as file contents; an empty string means there is none, and no file is
// written for it.
struct Evidence {
  std::string trace, lcd_png, expected_png, diff_png, webp, replay;
};

// The replay of a failed script up to its failing line, with everything recorded.
bool replay(const std::string& path, const RunSettings& s, ScriptResult* r, Evidence* e,
            bool* broken) {
  ScriptReader reader;
  std::string error;
  if (!reader.open(path, &error)) return false;
  std::ostringstream trace;
  SessionOptions options;
  options.host = s.host;
  options.trace = &trace;
  CaptureSettings capture;
  capture.keys = true;
  LcdRecorder recorder;
  if (!recorder.start(capture, true, &error)) return false;
  Session session(options);
  if (!session.start(&error)) return false;
  StepPictures pictures;
  std::uint64_t shown_updates = 0;  // the LCD of the last step: its display updates
  bool shown_on = false;
  std::string scratch;              // an expect-screen's reference, copied for its diff
  if (!s.evidence.empty()) {
    std::error_code failure;
    fs::create_directories(s.evidence, failure);
    if (!failure) scratch = s.evidence + "/expected.png";
  }
  Command command;
  while (reader.next(&command, &error)) {
    // Compares with >= so that the replay also ends if no command starts on exactly the failing
    // line.
    const bool last = command.line >= r->failed_line;
    Outcome outcome;
    if (last && command.kind == CommandKind::ExpectScreen && !scratch.empty()) {
      // The diff goes beside a copy of the reference in the evidence folder.
      std::ifstream in(command.text, std::ios::binary);
      e->expected_png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (host::write_output_file(scratch, e->expected_png, &error)) {
        Command copy = command;
        copy.text = scratch;
        session.play(copy, &outcome);
        const std::string made = s.evidence + "/expected.diff.png";
        std::ifstream diff(made, std::ios::binary);
        e->diff_png.assign(std::istreambuf_iterator<char>(diff), std::istreambuf_iterator<char>());
        std::error_code ignored;
        // Its bytes are in diff_png by now, and write_evidence stores them as diff.png.
        fs::remove(made, ignored);
      }
    } else {
      session.play(command, &outcome);
    }
    if (s.html) {
      session.settle();
      StepResult step{command.line, std::string(reader.line()),
                      std::chrono::duration_cast<std::chrono::milliseconds>(host::clock::now())
                          .count(),
                      -1};
      // The LCD changes only with a display update or a switch of its controller.
      const Snapshot now = take_snapshot();
      // Spares copying and hashing the LCD for steps that left it alone. The last step's index
      // stays usable after a trim, because keep_last_steps renumbers the steps it keeps.
      if (!r->steps.empty() && now.updates == shown_updates && now.lcd_on == shown_on) {
        step.picture = r->steps.back().picture;
      } else {
        step.picture = pictures.add(host::display::lcd_image());
      }
      shown_updates = now.updates;
      shown_on = now.lcd_on;
      r->steps.push_back(std::move(step));
      // Trims in batches, so memory stays bounded without shifting the vector at every step. With
      // 650 steps, 200 are dropped at the 400th and again at the 600th, and the final call drops
      // 50, leaving 200 kept and 450 in skipped_steps.
      if (r->steps.size() >= 2 * kKeptSteps) keep_last_steps(r, &pictures);
    }
    if (last) break;
  }
  session.settle();
  host::encode_png(host::display::lcd_image(), &e->lcd_png, &error);
  std::vector<std::uint8_t> webp;
  if (recorder.finish(&webp, &error)) e->webp.assign(webp.begin(), webp.end());
  e->trace = trace.str();  // up to the failure: the stop's exit key is not part of it
  if (!session.stop(&error)) *broken = true;
  e->replay = lines_before(path, r->failed_line);
  keep_last_steps(r, &pictures);
  // A picture that fails to encode still takes its place in the list, since the steps refer to
  // pictures by index.
  for (const host::Image& image : pictures.images) {
    std::string png;
    host::encode_png(image, &png, &error);  // an empty picture is left out of the page
    r->pictures.push_back(std::move(png));
  }
  return true;
}

// expected.png is not in the list because replay has already put it in the folder as the copy it
// compares with.
void write_evidence(const RunSettings& s, ScriptResult* r, const Evidence& e) {
  std::error_code failure;
  fs::create_directories(s.evidence, failure);
  std::string why;
  const std::pair<const char*, const std::string*> files[] = {
      {"trace.jsonl", &e.trace},   {"lcd.png", &e.lcd_png},
      {"animation.webp", &e.webp}, {"diff.png", &e.diff_png},
      {"replay.script", &e.replay}};
  // The message goes first and the first failure ends the writing. The script's own status does
  // not change then: `evidence` stays empty and the reason is added to the message.
  bool written = !failure && host::write_output_file(s.evidence + "/message.txt",
                                                     r->message + "\n", &why);
  for (const auto& [name, bytes] : files) {
    if (!written) break;
    if (bytes->empty()) continue;
    written = host::write_output_file(s.evidence + "/" + name, *bytes, &why);
  }
  if (written) {
    r->evidence = s.evidence;
  } else {
    r->message += " (no evidence written: " + (failure ? failure.message() : why) + ")";
  }
}

}  // namespace

// `broken` is only ever set to true here, so the caller must pass it in as false.
ScriptResult run_one(const std::string& path, const RunSettings& s, bool* broken) {
  const auto start = Clock::now();
  ScriptResult r;
  ScriptReader reader;
  std::string error;
  if (!reader.open(path, &error) || !check(reader, s, &error)) {
    r.status = ScriptResult::Bad;
    r.message = error;
    return r;
  }
  fast_run(reader, s, &r, broken);
  // Covers the check and the fast run; the replay's time is left out.
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Trouble without a line, such as a session that did not start, has no point to replay up to.
  const bool failed = r.status == ScriptResult::Failed ||
                      (r.status == ScriptResult::Trouble && r.failed_line > 0);
  if (failed && !*broken && (!s.evidence.empty() || s.html)) {
    Evidence e;
    if (replay(path, s, &r, &e, broken)) {
      if (!s.evidence.empty()) write_evidence(s, &r, e);
      if (s.html) {
        r.lcd_png = e.lcd_png;
        r.expected_png = e.expected_png;
        r.diff_png = e.diff_png;
        r.animation_webp = e.webp;
      }
    }
  }
  return r;
}

}  // namespace sim::suite
