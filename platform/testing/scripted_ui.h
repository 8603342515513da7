// A headless prompt backend for tests: boxes are answered from a script of
// expected boxes, in order; a box nobody expected is reported through a
// failure hook (a test makes that a failure) and answered with the safest
// button (No, Cancel or OK).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace qor::platform::ui {

class ScriptedBackend : public Backend {
 public:
  struct Box {
    std::string text;
    std::string caption;
    Icon icon = Icon::kNone;
    Buttons buttons = Buttons::kOk;
    int answer = 0;
    bool expected = false;
    int defaultButton = 0;   // 0: the backend's first button
  };
  using FailureHook = std::function<void(const std::string& message)>;

  ScriptedBackend() = default;

  // The next box must contain textFragment in its text (and captionFragment
  // in its caption, when given); it is answered with answer.
  void Expect(std::string textFragment, int answer = kIdOk, std::string captionFragment = {});
  // Called for a box that does not match the next expectation (or comes when
  // none is left). Without a hook the box is only recorded.
  void SetFailureHook(FailureHook hook);

  // Every box shown, in order.
  std::vector<Box> Shown() const;
  // Expectations not met yet.
  std::size_t Pending() const;
  // A text listing the pending expectations ("" when none).
  std::string PendingText() const;
  int PumpCount() const;
  int BusyDepth() const;
  std::vector<std::pair<std::string, int>> HelpRequests() const;
  int BeepCount() const;
  void Clear();

  int MessageBox(std::string_view text, std::string_view caption, Icon icon,
                 Buttons buttons) override;
  int MessageBoxWithDefault(std::string_view text, std::string_view caption, Icon icon,
                            Buttons buttons, int defaultButton) override;
  void PumpOne() override;
  void SetBusy(bool busy) override;
  void ShowHelp(std::string_view helpFile, int context) override;
  void Beep() override;

  // The button a box without script gets.
  static int SafeAnswer(Buttons buttons);

 private:
  struct Expectation {
    std::string text;
    std::string caption;
    int answer;
  };
  mutable std::mutex mu_;
  std::vector<Expectation> script_;
  std::size_t next_ = 0;
  std::vector<Box> shown_;
  FailureHook hook_;
  int pumps_ = 0;
  int busy_ = 0;
  int beeps_ = 0;
  std::vector<std::pair<std::string, int>> helps_;
};

// Installs a scripted backend for the lifetime of the object and puts the
// previous one back. At the end, expectations still pending are reported
// through the failure hook.
class ScopedScriptedUi {
 public:
  explicit ScopedScriptedUi(ScriptedBackend::FailureHook hook);
  ~ScopedScriptedUi();
  ScopedScriptedUi(const ScopedScriptedUi&) = delete;
  ScopedScriptedUi& operator=(const ScopedScriptedUi&) = delete;
  ScriptedBackend& operator*() { return backend_; }
  ScriptedBackend* operator->() { return &backend_; }

 private:
  ScriptedBackend backend_;
  ScriptedBackend::FailureHook hook_;
  Backend* previous_;
};

}  // namespace qor::platform::ui
