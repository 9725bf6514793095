// Runs a test's own main function as the application, on the application's thread.
#pragma once
#include <functional>
#include <utility>

#include "platform/am.h"

namespace test {

inline std::function<int()>& app_body() {
  static std::function<int()> body;
  return body;
}

inline int run_app_body() { return app_body()(); }

// Starts `body` through the application manager; returns AMCreateApplication's result.
inline int start_app(std::function<int()> body) {
  app_body() = std::move(body);
  return AMCreateApplication("test", nullptr, run_app_body, 0, 0, 0x4000);
}

}  // namespace test
