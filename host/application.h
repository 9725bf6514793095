// Host side of the application manager: the application's one thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace host::application {

constexpr std::uint8_t kAppId = 7;  // the identifier AMGetSelfAppID hands out

bool running();   // main function started and not yet returned
bool ended();     // main function has returned
// Waits for the main function to return; false on time-out.
bool wait_ended(std::chrono::milliseconds timeout);
void join();      // waits for it to return and joins the thread (no-op if none)

std::string name();        // as given to AMCreateApplication
int exit_status();         // the main function's result
bool exit_called();        // AMAppExit was called
std::uint8_t exit_id();    // the identifier AMAppExit was given

bool init_called();         // AMAppInit was called
std::int32_t init_flags();  // what AMAppInit was given
// True on the thread that runs the main function.
bool on_application_thread();

// Makes AMGetSelfAppID fail, for tests.
void set_self_id_fails(bool fails);

// Joins any finished thread and forgets everything above. An application still running
// is first asked to end: the event manager is shut and pauses are interrupted.
void reset();

}  // namespace host::application
