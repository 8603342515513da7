// One mailing list of the list server: its Display line in "ListServ", its
// member file with the welcome and goodbye texts, and the user that stands
// for the list in the user directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/user_record.h"
#include "core/gateway_state.h"

namespace qor::admin {
}

namespace qor::admin::setup {

inline constexpr int kListServerHelp = 350;
inline constexpr const char* kSubscriberExtension = ".SUB";
inline constexpr const char* kClosedListExtension = ".LST";

// The member file name of a new list: the display name without blanks, upper
// case, in plain ASCII, keeping only A-Z, 0-9, "_" and "-" (others "_";
// nothing left gives "LIST"), at most eight characters.
std::string ListFileBase(const std::string& displayName);

// The next name to try when a member file name is taken: the base less its
// last character, the try number and the extension (SALESTEA.SUB, try 1:
// SALESTE1.SUB).
std::string NextListFileName(const std::string& fileName, int attempt);

// The default texts of a subscriber list; the welcome line keeps its carriage
// return inside the line.
std::vector<std::string> DefaultWelcome(const std::string& displayName);
std::vector<std::string> DefaultGoodbye();

class ListServerSetup {
 public:
  explicit ListServerSetup(core::GatewayState& state);

  // The dialog's opening for list n of the Display slots (1..20), or a new
  // list for 0 or less.
  void Open(std::int32_t listIndex);

  // ---- the fields (ANSI) ----
  std::string displayName = "Untitled";
  std::string internetAddress;
  std::vector<std::string> members;
  bool memberCheck = false;
  std::vector<std::string> welcome, goodbye;
  bool Subscribers() const { return subscribe_; }
  // "Allow subscribers to be added automatically.": the extension follows;
  // ticked fills empty texts from their files or with the defaults.
  void SetSubscribers(bool on);

  bool IsNew() const { return isNew_; }
  const std::string& FileName() const { return fileName_; }
  std::string MemberCaption() const;   // "Subscribers: 3 "

  // ---- members ----
  // A line from the forward address dialog; an empty one is not added.
  void AddMember(const std::string& line);
  // A gateway user's primary gateway address; false (after the box) when he
  // has none.
  bool AddGatewayUser(std::int32_t userNo);
  void ReplaceMember(std::size_t index, const std::string& line);
  // Asks "Delete Subscriber?"; true when the line was removed.
  bool DeleteMember(std::size_t index);
  // "&Import Users...": the Internet gate name of the active channels, or
  // empty (after its box). Every non-empty line of the file becomes an
  // Internet member; false when the file could not be read.
  std::string ImportGateName() const;
  bool ImportUsers(const std::string& fileName);

  // OK. 0 when everything was written; otherwise the dialog stays open and
  // nothing already stored was lost (a box said why).
  int Save();

 private:
  std::string Dir() const;
  std::string PathOf(const std::string& fileName) const;
  std::string TextBase() const;
  bool UserFilesUsable(bool showMessages) const;
  void FindServiceUser();
  void LoadMembers();
  void LoadTexts();
  int WriteDisplayLines();
  int CreateListServiceUser();
  int UpdateServiceUser();
  int WriteListFiles();
  void RemoveOpenedFile();

  core::GatewayState& state_;
  std::int32_t slot_ = 0;
  bool isNew_ = true;
  bool subscribe_ = true;
  bool userFound_ = false;
  bool usersReadAtOpening_ = false;
  std::string fileName_, openedFileName_;
  core::UserRecord serviceUser_;
};

}  // namespace qor::admin::setup
