#include "sim/suite/result.h"

#include <cstring>

namespace sim::suite {
namespace {

// Lengths and numbers as 8 bytes in the machine's order: both ends are this program.
class Writer {
 public:
  void number(std::uint64_t value) { out_.append(reinterpret_cast<const char*>(&value), 8); }
  void real(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    number(bits);
  }
  void text(const std::string& value) {
    number(value.size());
    out_ += value;
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  std::uint64_t number() {
    std::uint64_t value = 0;
    if (in_.size() - at_ < 8) {
      ok_ = false;
      return 0;
    }
    std::memcpy(&value, in_.data() + at_, 8);
    at_ += 8;
    return value;
  }
  int integer() { return static_cast<int>(static_cast<std::int64_t>(number())); }
  double real() {
    const std::uint64_t bits = number();
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
  std::string text() {
    const std::uint64_t size = number();
    if (!ok_ || size > in_.size() - at_) {
      ok_ = false;
      return {};
    }
    std::string value = in_.substr(at_, size);
    at_ += size;
    return value;
  }
  // A count of items that each take at least `least` bytes, so that a bad length
  // cannot ask for more than the message holds.
  std::size_t count(std::size_t least) {
    const std::uint64_t n = number();
    if (!ok_ || n > (in_.size() - at_) / least) {
      ok_ = false;
      return 0;
    }
    return n;
  }
  bool done() const { return ok_ && at_ == in_.size(); }

 private:
  const std::string& in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string encode(const ScriptResult& r) {
  Writer w;
  w.number(r.status);
  w.text(r.message);
  w.number(static_cast<std::uint64_t>(r.failed_line));
  w.number(r.events);
  w.number(r.expectations);
  w.number(r.held);
  w.real(r.seconds);
  w.number(r.cases.size());
  for (const CaseResult& c : r.cases) {
    w.number(static_cast<std::uint64_t>(c.line));
    w.text(c.text);
    w.number(c.kind);
    w.text(c.message);
    w.real(c.seconds);
  }
  w.number(r.changes.size());
  for (const Change& c : r.changes) {
    w.number(c.kind);
    w.number(static_cast<std::uint64_t>(c.line));
    w.text(c.word);
    w.text(c.value);
    w.text(c.path);
    w.number(c.created);
  }
  for (std::uint64_t n : r.coverage.presses) w.number(n);
  w.text(r.evidence);
  w.number(r.steps.size());
  for (const StepResult& s : r.steps) {
    w.number(static_cast<std::uint64_t>(s.line));
    w.text(s.text);
    w.number(static_cast<std::uint64_t>(s.time_ms));
    w.number(static_cast<std::uint64_t>(static_cast<std::int64_t>(s.picture)));
  }
  w.number(static_cast<std::uint64_t>(r.skipped_steps));
  w.number(r.pictures.size());
  for (const std::string& p : r.pictures) w.text(p);
  w.text(r.lcd_png);
  w.text(r.expected_png);
  w.text(r.diff_png);
  w.text(r.animation_webp);
  return w.take();
}

bool decode(const std::string& bytes, ScriptResult* r) {
  Reader in(bytes);
  const std::uint64_t status = in.number();
  if (status > ScriptResult::Trouble) return false;
  r->status = static_cast<ScriptResult::Status>(status);
  r->message = in.text();
  r->failed_line = in.integer();
  r->events = in.number();
  r->expectations = in.number();
  r->held = in.number();
  r->seconds = in.real();
  r->cases.resize(in.count(40));
  for (CaseResult& c : r->cases) {
    c.line = in.integer();
    c.text = in.text();
    c.kind = static_cast<CaseResult::Kind>(in.number() & 3);
    c.message = in.text();
    c.seconds = in.real();
  }
  r->changes.resize(in.count(48));
  for (Change& c : r->changes) {
    c.kind = in.number() == Change::Reference ? Change::Reference : Change::Line;
    c.line = in.integer();
    c.word = in.text();
    c.value = in.text();
    c.path = in.text();
    c.created = in.number() != 0;
  }
  for (std::uint64_t& n : r->coverage.presses) n = in.number();
  r->evidence = in.text();
  r->steps.resize(in.count(32));
  for (StepResult& s : r->steps) {
    s.line = in.integer();
    s.text = in.text();
    s.time_ms = static_cast<std::int64_t>(in.number());
    s.picture = in.integer();
  }
  r->skipped_steps = in.integer();
  r->pictures.resize(in.count(8));
  for (std::string& p : r->pictures) p = in.text();
  r->lcd_png = in.text();
  r->expected_png = in.text();
  r->diff_png = in.text();
  r->animation_webp = in.text();
  return in.done();
}

}  // namespace sim::suite
