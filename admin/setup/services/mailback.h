// Mailback services: up to nine automatic answering services, each a
// directory of topic files and attached files under [ZUMA] Dir\OUT, a
// Display line naming it and a user of the user directory for its address.
// MailbackSetup is the setup dialog's logic, MailbackEditor the topic
// editor's. The answering program itself is not part of the gateway.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "core/gateway_state.h"

namespace qor::core {
class DirectorySave;
}

namespace qor::admin {
}

namespace qor::admin::setup {

inline constexpr int kMailbackSlots = 9;

// The MENU a new service starts with, byte for byte.
std::string DefaultMailbackMenu();

// A name a typed-in answer may give a file of the service directory: 1 to
// 12 letters, digits, "_" or "-" with at most one "." (not the first), so
// that no name can reach outside the directory.
bool IsAttachedFileName(std::string_view name);
// A topic key: 1 to 8 letters, digits, "_" or "-".
bool IsTopicName(std::string_view name);
// The topic key a typed name gives: cut before its first ".", at most 8.
std::string TopicNameOf(std::string_view typed);

// Asks for a text (the "Rename Filename" or "Save As..." box): false when
// cancelled; text holds the offer on entry and the answer on return.
using AskText = std::function<bool(std::string& text)>;

class MailbackSetup {
 public:
  explicit MailbackSetup(core::GatewayState& state);

  // ShowService's preparation for slot index (0: a new service). False when
  // no service can be set up (all nine slots in use: the box was shown),
  // and the dialog does not open.
  bool Prepare(int index);

  int Slot() const { return slot_; }
  bool IsNew() const { return new_; }
  const std::string& ShortName() const { return shortName_; }
  const std::string& ServiceDir() const { return serviceDir_; }
  std::string Caption() const { return "QOR Mailback Setup  (" + shortName_ + ")"; }

  std::string displayName;
  std::string internetAddress;

  // The plain files of the service directory, by name.
  void Refill();
  const std::vector<std::string>& MessageFiles() const { return messageFiles_; }
  const std::vector<std::string>& AttachedFiles() const { return attachedFiles_; }

  // "&Delete" / "De&lete": asks first; true when the file went.
  bool DeleteFile(const std::string& name);
  // "&Add...": the chosen file copied into the service directory under its
  // own name, or one asked for while that is no safe short name. False when
  // the question was cancelled or the copy failed (box shown).
  bool AddAttachedFile(const std::string& chosenPath, const AskText& askName);

  // OK: the Display line and the service user. 0, or the code of the
  // settings write that failed.
  int Save();
  // Cancel (or the close box): a new service's directory goes again and its
  // slot is emptied; an existing service keeps everything.
  void Cancel();

 private:
  void FindInternetAddress();
  void DefaultInternetAddress();
  int RewriteDisplayLine(const std::string& value);
  void UpdateServiceUser();
  void CreateServiceUser(core::DirectorySave& save);
  bool UserFilesUsable() const;
  std::string GatewayAddress() const;

  core::GatewayState& state_;
  int slot_ = 0;
  bool new_ = false;
  std::string shortName_;
  std::string serviceDir_;
  std::vector<std::string> messageFiles_;
  std::vector<std::string> attachedFiles_;
};

// The topic editor's logic: which file it edits, the modified flag, saving
// under a topic name.
class MailbackEditor {
 public:
  // path: the service directory + "\*.*" for a new topic, or + "\" + key.
  explicit MailbackEditor(std::string path);

  // The text area's content as loaded (lines joined by "\n").
  const std::string& LoadedText() const { return loaded_; }
  const std::string& FileName() const { return fileName_; }
  std::string Caption() const { return fileName_ + " - Mailback"; }
  bool Modified() const { return modified_; }
  void Changed() { modified_ = true; }

  // "&Open...": a text file's content for the text area; false when it
  // cannot be read.
  static bool ReadTextFile(const std::string& path, std::string& text);
  // "&Save": asks for a name first while there is none. False when
  // cancelled or the file could not be written (box shown).
  bool Save(const std::string& text, const AskText& askName);
  // "Save &As...".
  bool SaveAs(const std::string& text, const AskText& askName);
  // Closing: with unsaved changes, asks "Save file?" and saves on Yes.
  void Close(const std::string& text, const AskText& askName);

 private:
  bool AskName(const AskText& askName);
  bool Write(const std::string& text);

  std::string directory_;
  std::string fileName_;
  std::string loaded_;
  bool modified_ = false;
};

}  // namespace qor::admin::setup
