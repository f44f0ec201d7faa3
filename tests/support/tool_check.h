// Tests that need a tool this machine may lack: skipped with a notice, but
// failed under CI (CI=true), where every tool must be there.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

#define REQUIRE_TOOL(available, notice)       \
  if (!(available)) {                         \
    if (running_under_ci()) FAIL() << notice; \
    GTEST_SKIP() << notice;                   \
  }
