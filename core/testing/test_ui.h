// Scripted message boxes for core tests: every box must be announced with
// Expect(); an unexpected box or an expectation left over fails the test.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/testing/scripted_ui.h"

namespace qor::core::testing {

class TestUi : public platform::ui::ScopedScriptedUi {
 public:
  TestUi()
      : platform::ui::ScopedScriptedUi(
            [](const std::string& message) { ADD_FAILURE() << message; }) {}
};

}  // namespace qor::core::testing
