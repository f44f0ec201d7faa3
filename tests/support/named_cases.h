// Case tables name each row in a field called name: test reports show it,
// and parameterised tests are named after it.
#pragma once
#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

#include "scenarios.h"

namespace cases {

template <typename Case>
concept NamedRow = requires(const Case& c) {
  { c.name } -> std::convertible_to<const char*>;
};

// For gtest's reports; a test file brings it in with `using cases::PrintTo;`.
// Constrained, it comes before gtest's own catch-all.
template <NamedRow Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// A test name made of the row's name.
struct Named {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return scenarios::identifier(info.param.name);
  }
};

// A test name made of the name of the scenario whose index is the parameter.
struct ScenarioNamed {
  std::string operator()(const testing::TestParamInfo<size_t>& info) const {
    return scenarios::identifier(scenarios::all()[info.param].name);
  }
};

}  // namespace cases
