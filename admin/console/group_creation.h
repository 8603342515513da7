// Two bulk commands of the Tools menu: groups made from the post offices of
// the LAN connections (and users moved into the group of their post office),
// and one signature file per user written from the template
// SIGN\_DEFAULT.SIG with its placeholders filled in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/directory_save.h"
#include "core/gateway_state.h"
#include "core/user_record.h"

namespace qor::admin {

// Progress of a bulk command: the gauge's range, one position, the end.
struct BulkProgress {
  std::function<void(const std::string&)> status;
  std::function<void(std::int32_t minimum, std::int32_t maximum)> range;
  std::function<void(std::int32_t position)> position;
};

// ---- groups --------------------------------------------------------------------

// The LAN connection sections whose post offices become groups, in order.
const std::vector<std::string>& PostOfficeSections();
inline constexpr std::size_t kMaxPostOffices = 2000;

// The post offices of one section of the main settings file: each GateName
// line's value as written, cut before "{", at most 50 characters, trailing
// blanks removed; at most kMaxPostOffices.
std::vector<std::string> CollectPostOffices(const core::GatewayState& g, std::string_view section);

// Appends a group for every post office that no live group matches
// (compared normalised); a new group is a copy of defaultGroup with its own
// number and the post office's name, put into the save. The names of the
// groups added, in order. Throws IoError.
std::vector<std::string> AddMissingGroups(core::DirectorySave& save, const std::vector<std::string>& postOffices,
                                          const core::UserRecord& defaultGroup);

// Steps of "Create &Groups..." after the questions: false when a file failed
// its open test (its box was shown). Throws IoError.
bool CreateGroupsFromPostOffices(core::GatewayState& g, const BulkProgress& progress);
// Puts every user into the group named like the post office of the user's
// primary gateway address; a user without one, or whose post office has no
// group, keeps its group. The number of users moved, -1 when a file failed
// its open test. Throws IoError.
int MoveUsersToPostOfficeGroups(core::GatewayState& g, const BulkProgress& progress);

// ---- signature files -------------------------------------------------------------

inline constexpr std::string_view kSignatureTemplate = "SIGN\\_DEFAULT.SIG";

// The template written into the editor when SIGN\_DEFAULT.SIG is missing.
std::vector<std::string> DefaultSignatureTemplate();
// The placeholders in the order of the dialog's list.
const std::vector<std::string>& SignaturePlaceholders();

// What one user's placeholders stand for (ANSI).
struct SignatureValues {
  std::string firstName, lastName, internet, mbx, mciAccount;
};
// The X.400 form of the values.
std::string X400Form(const SignatureValues& v);
// One template line with each placeholder replaced at its first occurrence
// (<MBX> twice); nothing of the line is cut.
std::string FillSignatureLine(std::string line, const SignatureValues& v);
// <MCIACCOUNT>: the user's account, -1 taking the group's; 0 gives "".
std::string MciAccountText(std::int32_t userAccount, std::int32_t groupAccount);

// The file name stem of a user: 4 letters of the last name and 3 of the
// first, as plain upper-case letters ("BERGANN", "OBERASA").
std::string SignatureStem(const std::string& firstName, const std::string& lastName);
// SIGN\ + stem + the first number from 1 that names no file + ".TXT".
std::string FreeSignatureName(const core::GatewayState& g, const std::string& stem);

// Writes one user's signature file (user holds ANSI texts) and points its
// SignatureFile at it. False when nothing was written: the user has a file
// and overwrite is off, or the template is empty. Throws IoError.
bool WriteSignatureFile(core::GatewayState& g, core::UserRecord& user, const std::vector<std::string>& templateLines,
                        bool overwrite);

// Scope 1 the selected users, 2 the users of group, 3 all users.
struct SignatureRun {
  int scope = 3;
  bool overwrite = false;
  std::vector<std::int32_t> selectedUsers;
  std::int32_t group = 0;
};
// Steps 3 on of "Create &Signature Files...": the template read from
// SIGN\_DEFAULT.SIG, the files and records written. The number of files
// written, -1 when a file failed its open test (its box was shown). Throws
// IoError.
int CreateSignatureFiles(core::GatewayState& g, const SignatureRun& run, const BulkProgress& progress);

// The template file's lines; false when it does not exist.
bool ReadSignatureTemplate(const core::GatewayState& g, std::vector<std::string>& lines);
// Writes the editor's text as the template (lines ended CR LF). A DOS code.
int WriteSignatureTemplate(const core::GatewayState& g, const std::string& text);
// The template as the signature-scope question shows it: the file's lines,
// or, while there is none, the default lines with the SIGN folder made for
// the template's first write.
std::vector<std::string> SignatureTemplateForEditing(const core::GatewayState& g);

}  // namespace qor::admin
