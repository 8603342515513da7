/*
 * Plays back prepared answers in place of prompt windows, so a form can run without a user.
 * Answers are queued in script_; each prompt passes through Next, which records the call, compares
 * its kind with the front answer and hands that answer out. A result of 1 accepts and anything
 * else cancels. Mismatches, and answers left over at destruction, go to hook_ when one is set.
 */
#include "admin/setup/common/setup_prompts.h"

namespace qor::admin::setup {

// Reports leftovers once, with their number and the name of the next one. The hook runs during
// destruction, so whatever it captured must outlive this object.
ScriptedSetupPrompts::~ScriptedSetupPrompts() {
  if (!script_.empty() && hook_)
    hook_(std::to_string(script_.size()) + " scripted prompt answer(s) never asked for, the next: " +
          Name(script_.front().prompt));
}

// Returns the object itself so that answers can be chained in the order the prompts are expected.
ScriptedSetupPrompts& ScriptedSetupPrompts::Answer(Prompt prompt, int result, std::string text,
                                                   std::int32_t userNo) {
  script_.push_back({prompt, result, std::move(text), userNo});
  return *this;
}

const char* ScriptedSetupPrompts::Name(Prompt prompt) {
  switch (prompt) {
    case Prompt::kPostOffice: return "AskPostOffice";
    case Prompt::kInput: return "InputText";
    case Prompt::kDirectory: return "ChooseDirectory";
    case Prompt::kForwardAddress: return "AskForwardAddress";
    case Prompt::kUser: return "AskUser";
    case Prompt::kOpenFile: return "OpenFileName";
    case Prompt::kSaveFile: return "SaveFileName";
  }
  return "?";
}

const ScriptedSetupPrompts::Step* ScriptedSetupPrompts::Next(Call call) {
  // Recorded before the check, so calls that get refused show up in the call list too.
  calls_.push_back(call);
  if (script_.empty() || script_.front().prompt != call.prompt) {
    if (hook_)
      hook_(std::string("unexpected prompt ") + Name(call.prompt) + " \"" + call.title + "\"" +
            (script_.empty() ? std::string(" (script empty)")
                             : std::string(", the script expects ") + Name(script_.front().prompt)));
    // The answer stays at the front on a mismatch, so a later prompt of the right kind can still
    // take it. With SaveFileName next, a call to AskPostOffice is reported and cancelled, and
    // SaveFileName remains pending.
    return nullptr;
  }
  // Moved into a member because pop_front destroys the queue's element. The returned pointer is
  // good until the next matching prompt overwrites current_.
  current_ = std::move(script_.front());
  script_.pop_front();
  return &current_;
}

int ScriptedSetupPrompts::AskPostOffice(const std::string& title, std::string& line, int kind) {
  const Step* s = Next({Prompt::kPostOffice, title, {}, line, kind});
  if (!s || s->result != 1) return 2;
  line = s->text;
  return 1;
}

bool ScriptedSetupPrompts::InputText(const std::string& title, const std::string& caption, std::string& text,
                                     int maxLength, int /*helpContext*/) {
  // The last slot of a recorded call holds whichever number the prompt has: the maximum length
  // here, the kind or mode elsewhere, 0 for directories and files.
  const Step* s = Next({Prompt::kInput, title, caption, text, maxLength});
  if (!s || s->result != 1) return false;
  text = s->text;
  return true;
}

bool ScriptedSetupPrompts::ChooseDirectory(const std::string& title, std::string& directory, int /*helpContext*/) {
  const Step* s = Next({Prompt::kDirectory, title, {}, directory, 0});
  if (!s || s->result != 1) return false;
  directory = s->text;
  return true;
}

void ScriptedSetupPrompts::AskForwardAddress(int kind, std::string& address) {
  const Step* s = Next({Prompt::kForwardAddress, {}, {}, address, kind});
  // Unlike the other prompts, a cancel or mismatch empties the address instead of keeping the
  // caller's text.
  address = s && s->result == 1 ? s->text : std::string();
}

int ScriptedSetupPrompts::AskUser(int mode, std::int32_t& userNo, std::string& text) {
  const Step* s = Next({Prompt::kUser, {}, {}, text, mode});
  if (!s || s->result != 1) return 2;
  userNo = s->userNo;
  text = s->text;
  return 1;
}

bool ScriptedSetupPrompts::OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) {
  const Step* s = Next({Prompt::kOpenFile, title, filter, fileName, 0});
  if (!s || s->result != 1) return false;
  fileName = s->text;
  return true;
}

bool ScriptedSetupPrompts::SaveFileName(const std::string& title, const std::string& filter, std::string& fileName) {
  const Step* s = Next({Prompt::kSaveFile, title, filter, fileName, 0});
  if (!s || s->result != 1) return false;
  fileName = s->text;
  return true;
}

}  // namespace qor::admin::setup
