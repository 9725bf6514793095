#include "sim/suite/result.h"

#include <cstring>

namespace sim::suite {
namespace {

// Lengths and numbers as 8 bytes in the machine's order: both ends are this program.
// layout() below names the fields once; the Writer puts them out and the Reader takes
// them back, each with the same calls.
class Writer {
 public:
  void number(std::uint64_t value) { out_.append(reinterpret_cast<const char*>(&value), 8); }
  template <typename Int>
  void integer(Int value) {
    number(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  }
  template <typename Kind>
  void kind(Kind value, Kind /*last*/) {
    number(value);
  }
  void flag(bool value) { number(value ? 1 : 0); }
  void real(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    number(bits);
  }
  void text(const std::string& value) {
    number(value.size());
    out_ += value;
  }
  template <typename Item, typename Each>
  void list(const std::vector<Item>& items, std::uint64_t /*least*/, Each each) {
    number(items.size());
    for (const Item& item : items) each(item);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}
  void number(std::uint64_t& value) { value = take_number(); }
  template <typename Int>
  void integer(Int& value) {
    value = static_cast<Int>(static_cast<std::int64_t>(take_number()));
  }
  // A kind past `last` refuses the message.
  template <typename Kind>
  void kind(Kind& value, Kind last) {
    const std::uint64_t n = take_number();
    if (n > static_cast<std::uint64_t>(last)) ok_ = false;
    value = ok_ ? static_cast<Kind>(n) : Kind{};
  }
  void flag(bool& value) { value = take_number() != 0; }
  void real(double& value) {
    const std::uint64_t bits = take_number();
    std::memcpy(&value, &bits, 8);
  }
  void text(std::string& value) {
    const std::uint64_t size = take_number();
    if (!ok_ || size > in_.size() - at_) {
      ok_ = false;
      value.clear();
      return;
    }
    value = in_.substr(at_, size);
    at_ += size;
  }
  // Items that each take at least `least` bytes, so that a bad count cannot ask for more
  // than the message holds.
  template <typename Item, typename Each>
  void list(std::vector<Item>& items, std::uint64_t least, Each each) {
    const std::uint64_t n = take_number();
    items.resize(!ok_ || n > (in_.size() - at_) / least ? 0 : n);
    if (items.size() != n) ok_ = false;
    for (Item& item : items) each(item);
  }
  bool done() const { return ok_ && at_ == in_.size(); }

 private:
  std::uint64_t take_number() {
    std::uint64_t value = 0;
    if (in_.size() - at_ < 8) {
      ok_ = false;
      return 0;
    }
    std::memcpy(&value, in_.data() + at_, 8);
    at_ += 8;
    return value;
  }

  const std::string& in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// `Result` is a const ScriptResult for the Writer, a ScriptResult for the Reader.
template <typename Io, typename Result>
void layout(Io& io, Result& r) {
  io.kind(r.status, ScriptResult::Trouble);
  io.text(r.message);
  io.integer(r.failed_line);
  io.number(r.events);
  io.number(r.expectations);
  io.number(r.held);
  io.real(r.seconds);
  io.list(r.cases, 40, [&io](auto& c) {
    io.integer(c.line);
    io.text(c.text);
    io.kind(c.kind, CaseResult::Skipped);
    io.text(c.message);
    io.real(c.seconds);
  });
  io.list(r.changes, 48, [&io](auto& c) {
    io.kind(c.kind, Change::Reference);
    io.integer(c.line);
    io.text(c.word);
    io.text(c.value);
    io.text(c.path);
    io.flag(c.created);
  });
  for (auto& n : r.coverage.presses) io.number(n);
  io.text(r.evidence);
  io.list(r.steps, 32, [&io](auto& s) {
    io.integer(s.line);
    io.text(s.text);
    io.integer(s.time_ms);
    io.integer(s.picture);
  });
  io.integer(r.skipped_steps);
  io.list(r.pictures, 8, [&io](auto& p) { io.text(p); });
  io.text(r.lcd_png);
  io.text(r.expected_png);
  io.text(r.diff_png);
  io.text(r.animation_webp);
}

}  // namespace

std::string encode(const ScriptResult& r) {
  Writer w;
  layout(w, r);
  return w.take();
}

bool decode(const std::string& bytes, ScriptResult* r) {
  Reader in(bytes);
  layout(in, *r);
  return in.done();
}

}  // namespace sim::suite
