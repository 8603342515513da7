// The console's small dialogs as a setup dialog asks them: the post-office
// editor, the one-line input, the directory chooser, the forward address,
// the user picker and the file choosers. A dialog's logic takes a
// SetupPrompts and never opens a window itself, so its tests answer the
// prompts from a script (ScriptedSetupPrompts) and the program shows the
// real dialogs (QtSetupPrompts, admin/setup/common/prompt_dialogs.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qor::admin::setup {

class SetupPrompts {
 public:
  virtual ~SetupPrompts() = default;

  // TAddPostOffice::AskPostOffice: line in (the start) and out (the edited
  // line after OK); 1 OK, 2 Cancel. May create the post office's user group
  // whatever the caller does afterwards.
  virtual int AskPostOffice(const std::string& title, std::string& line, int kind) = 0;
  // TInputDlg: true on OK with text the typed line; text unchanged otherwise.
  virtual bool InputText(const std::string& title, const std::string& caption, std::string& text,
                         int maxLength = 0, int helpContext = 0) = 0;
  // TDirDialog: true when the administrator confirms, directory then the
  // chosen one ("C:\" is the start when it is empty).
  virtual bool ChooseDirectory(const std::string& title, std::string& directory, int helpContext = 0) = 0;
  // TForwardAddress::AskForwardAddress: the built address, empty on Cancel.
  virtual void AskForwardAddress(int kind, std::string& address) = 0;
  // TSelectUser::AskUser: 1 when a user was chosen (userNo its PRIV.DB
  // record number, text an address text of the user).
  virtual int AskUser(int mode, std::int32_t& userNo, std::string& text) = 0;
  // File choosers: true with fileName the chosen file. filter is
  // "Text (*.txt)|*.txt|All (*.*)|*.*".
  virtual bool OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) = 0;
  virtual bool SaveFileName(const std::string& title, const std::string& filter, std::string& fileName) = 0;
};

// Answers every prompt from a script, in order, and records each call. A
// call that does not match the next answer (another prompt, or none left)
// goes to the failure hook and is answered as Cancel.
class ScriptedSetupPrompts : public SetupPrompts {
 public:
  enum class Prompt { kPostOffice, kInput, kDirectory, kForwardAddress, kUser, kOpenFile, kSaveFile };
  struct Call {
    Prompt prompt;
    std::string title;     // title (AskPostOffice, InputText, ChooseDirectory, files)
    std::string caption;   // InputText's caption, the files' filter
    std::string text;      // the text, line, directory or file name as handed in
    int number = 0;        // kind (AskPostOffice, AskForwardAddress), mode (AskUser)
  };
  using FailureHook = std::function<void(const std::string& message)>;

  explicit ScriptedSetupPrompts(FailureHook hook = {}) : hook_(std::move(hook)) {}
  ~ScriptedSetupPrompts() override;

  // The next prompt must be `prompt`; it gets result (1 OK / true, 2
  // Cancel / false) and, on OK, text (line, typed text, directory, address,
  // file name) and userNo.
  ScriptedSetupPrompts& Answer(Prompt prompt, int result, std::string text = {}, std::int32_t userNo = 0);
  // Shorthands.
  ScriptedSetupPrompts& PostOffice(std::string line) { return Answer(Prompt::kPostOffice, 1, std::move(line)); }
  ScriptedSetupPrompts& Input(std::string text) { return Answer(Prompt::kInput, 1, std::move(text)); }
  ScriptedSetupPrompts& Directory(std::string dir) { return Answer(Prompt::kDirectory, 1, std::move(dir)); }
  ScriptedSetupPrompts& Cancel(Prompt prompt) { return Answer(prompt, 2); }

  const std::vector<Call>& Calls() const { return calls_; }
  std::size_t Pending() const { return script_.size(); }

  int AskPostOffice(const std::string& title, std::string& line, int kind) override;
  bool InputText(const std::string& title, const std::string& caption, std::string& text, int maxLength,
                 int helpContext) override;
  bool ChooseDirectory(const std::string& title, std::string& directory, int helpContext) override;
  void AskForwardAddress(int kind, std::string& address) override;
  int AskUser(int mode, std::int32_t& userNo, std::string& text) override;
  bool OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) override;
  bool SaveFileName(const std::string& title, const std::string& filter, std::string& fileName) override;

 private:
  struct Step {
    Prompt prompt;
    int result;
    std::string text;
    std::int32_t userNo;
  };
  // The answer for a call (recorded first); null when the script does not
  // hold it.
  const Step* Next(Call call);
  static const char* Name(Prompt prompt);

  FailureHook hook_;
  std::deque<Step> script_;
  Step current_{};
  std::vector<Call> calls_;
};

}  // namespace qor::admin::setup
