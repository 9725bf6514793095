// A platform that runs nothing and writes down each call the application shell makes,
// one line per call, in order; the event manager hands out the records a test queued.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/em.h"

namespace fake {

struct Answers {
  int create_result = 0;         // AMCreateApplication
  bool self_id_fails = false;    // AMGetSelfAppID returns -1 and writes nothing
  std::uint8_t self_id = 7;      // AMGetSelfAppID's identifier
  bool open_fails = false;       // EMOpen returns -1
  std::string product = "KODAK DC290 Zoom Digital Camera";  // "ptid"
  std::uint32_t firmware = 0x01000400;                        // "fwrv"
};
extern Answers answers;

void reset();                                  // no calls, default answers, no events
const std::vector<std::string>& calls();
// Queues what the next EMGetEvent does: hand out `record`, or fail without a record.
void queue_event(std::uint16_t type, std::int32_t word8, std::int32_t word12);
void queue_failed_wait();
std::size_t unreleased();                      // records handed out and not given back

}  // namespace fake
