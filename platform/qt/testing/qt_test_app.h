// One QApplication for all the tests of a window test binary, made before the
// first test and destroyed after the last.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

namespace qor::platform::qt::testing {

class QtTestApp : public ::testing::Environment {
 public:
  explicit QtTestApp(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    argv_[0] = name_.data();
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::string name_;
  int argc_ = 1;   // QApplication keeps references to both
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Registers the application with GoogleTest; call once per binary, at
// namespace scope: `const auto* const kApp = AddQtTestApp("name");`.
inline ::testing::Environment* AddQtTestApp(std::string name) {
  return ::testing::AddGlobalTestEnvironment(new QtTestApp(std::move(name)));
}

}  // namespace qor::platform::qt::testing
