/*
 * Stands in for the user: each message box is matched against the next entry of the script,
 * answered, and recorded. next_ divides the script into entries already met and those pending, and
 * moves only on a match. The other backend calls are just counted or logged for the test to
 * inspect. One mutex guards all this state, so boxes may come from another thread than the one
 * that checks them.
 */
#include "platform/testing/scripted_ui.h"

#include <utility>

namespace qor::platform::ui {

void ScriptedBackend::Expect(std::string textFragment, int answer, std::string captionFragment) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back({std::move(textFragment), std::move(captionFragment), answer});
}

void ScriptedBackend::SetFailureHook(FailureHook hook) {
  std::lock_guard<std::mutex> lock(mu_);
  hook_ = std::move(hook);
}

std::vector<ScriptedBackend::Box> ScriptedBackend::Shown() const {
  std::lock_guard<std::mutex> lock(mu_);
  return shown_;
}

std::size_t ScriptedBackend::Pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Met entries stay in script_, so with three expected and one met this is 3 - 1 = 2.
  return script_.size() - next_;
}

std::string ScriptedBackend::PendingText() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string out;
  for (std::size_t i = next_; i < script_.size(); ++i) {
    out += "expected box not shown: text containing \"" + script_[i].text + "\"";
    if (!script_[i].caption.empty()) out += ", caption containing \"" + script_[i].caption + "\"";
    out += '\n';
  }
  return out;
}

int ScriptedBackend::PumpCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pumps_;
}
int ScriptedBackend::BusyDepth() const {
  std::lock_guard<std::mutex> lock(mu_);
  return busy_;
}
std::vector<std::pair<std::string, int>> ScriptedBackend::HelpRequests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return helps_;
}
int ScriptedBackend::BeepCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return beeps_;
}

// The failure hook survives, so boxes shown after a Clear are still reported.
void ScriptedBackend::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  script_.clear();
  next_ = 0;
  shown_.clear();
  pumps_ = busy_ = beeps_ = 0;
  helps_.clear();
}

int ScriptedBackend::SafeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kYesNo: return kIdNo;
    case Buttons::kOkCancel:
    case Buttons::kYesNoCancel:
    case Buttons::kRetryCancel: return kIdCancel;
    case Buttons::kAbortRetryIgnore: return kIdAbort;
    case Buttons::kOk: break;
  }
  return kIdOk;
}

int ScriptedBackend::MessageBox(std::string_view text, std::string_view caption, Icon icon,
                                Buttons buttons) {
  return MessageBoxWithDefault(text, caption, icon, buttons, 0);
}

int ScriptedBackend::MessageBoxWithDefault(std::string_view text, std::string_view caption,
                                           Icon icon, Buttons buttons, int defaultButton) {
  FailureHook hook;
  std::string failure;
  int answer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    Box box{std::string(text), std::string(caption), icon, buttons, 0, false, defaultButton};
    // An empty caption fragment is found in any string, so an expectation without one accepts
    // every caption. Matching is case-sensitive.
    if (next_ < script_.size() && box.text.find(script_[next_].text) != std::string::npos &&
        box.caption.find(script_[next_].caption) != std::string::npos) {
      box.answer = script_[next_].answer;
      box.expected = true;
      ++next_;
    } else {
      // A mismatch leaves next_ alone: the same expectation stays due and a later box can still
      // meet it.
      box.answer = SafeAnswer(buttons);
      failure = "unexpected message box: caption \"" + box.caption + "\", text \"" + box.text + "\"";
      if (next_ < script_.size()) failure += " (expected text containing \"" + script_[next_].text + "\")";
      // Copied under the lock so it can be called after release; mu_ is not recursive, and a hook
      // calling Shown() would otherwise lock it twice.
      hook = hook_;
    }
    answer = box.answer;
    shown_.push_back(std::move(box));
  }
  // Outside the lock: a hook may well look at Shown().
  if (hook) hook(failure);
  return answer;
}

void ScriptedBackend::PumpOne() {
  std::lock_guard<std::mutex> lock(mu_);
  ++pumps_;
}

void ScriptedBackend::SetBusy(bool busy) {
  std::lock_guard<std::mutex> lock(mu_);
  // A depth, not a flag, so nested busy sections balance out to zero.
  busy_ += busy ? 1 : -1;
}

void ScriptedBackend::ShowHelp(std::string_view helpFile, int context) {
  std::lock_guard<std::mutex> lock(mu_);
  helps_.emplace_back(std::string(helpFile), context);
}

void ScriptedBackend::Beep() {
  std::lock_guard<std::mutex> lock(mu_);
  ++beeps_;
}

ScopedScriptedUi::ScopedScriptedUi(ScriptedBackend::FailureHook hook)
    : hook_(std::move(hook)), previous_(&Current()) {
  backend_.SetFailureHook(hook_);
  Install(&backend_);
}

ScopedScriptedUi::~ScopedScriptedUi() {
  // Restored before the hook runs, so a box raised from the hook goes to the previous backend and
  // not to this one.
  Install(previous_);
  std::string pending = backend_.PendingText();
  if (!pending.empty() && hook_) hook_(pending);
}

}  // namespace qor::platform::ui
