// The administrator's user form: the edit page of one user or of a new
// one, the posted form read into its fields, and the save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/user_record.h"

namespace qor::sitedesk {

struct RequestContext;
class WebLogger;

// Button codes of a posted form.
enum UserFormButton {
  kNoButton = 0,
  kOkButton = 1,
  kOtherGoButton = 2,
  kAddButton = 3,
  kDeleteButton = 4,
  kEditSignButton = 5,
  kEditAutoReplyButton = 6,
  kRemoveAutoReplyButton = 7,
};

// What a posted form holds. Record fields are set only when the form
// names them; the texts are ANSI.
struct UserForm {
  std::optional<std::string> firstName, lastName, organization, chargeCode;
  std::optional<std::string> signatureFile, autoReplyFile;   // accepted values only
  std::optional<std::int32_t> internetSize, mciAccount, mciMailSize, mciFaxSize, mciTelexSize, mciPostalSize,
      mciCourierSize, localSize;
  std::optional<std::uint8_t> gatewayActive, envelopeInfo, userExport;
  std::optional<std::int16_t> webVisible, translatorActive, pagehandActive, encryptionActive;
  std::string qorAddress1, qorAddress2, qorAddress3, forward;   // at most 99 characters each
  std::string inetAddress1, internetAddress, newInetAddress;    // at most 254
  std::string group;                                            // at most 99
  int button = kNoButton;

  // The form's record fields into a record (texts to OEM, cut to their
  // fields); addresses, group and Id are the save's business.
  void ApplyTo(core::UserRecord& record) const;
};

// The record a new user starts from.
core::UserRecord NewUserDefaults();

// Reads a posted form: the body as read, then, while fewer than `length`
// characters are parsed, what ReceiveMore brings. Unknown names are logged
// and ignored; Sig and AReply are taken only as "", "None" or a file in the
// gateway's sign (auto) folder.
class UserFormParser {
 public:
  UserFormParser(std::string gatewayDir, WebLogger& log, int tag);
  void Feed(std::string_view data);
  UserForm Finish();

 private:
  void Pair(std::string_view pair);

  std::string gatewayDir_;
  WebLogger& log_;
  int tag_;
  std::string pending_;   // the pair begun, at most kMaxPair bytes of it
  bool overflow_ = false;
  UserForm form_;
};

UserForm WebParseUserForm(RequestContext& context, const std::string& body);

// Whether a posted signature (folder "sign") or auto-reply ("auto") file
// name may be stored.
bool AcceptablePersonalFile(std::string_view gatewayDir, std::string_view folder, std::string_view value);

// The MCI accounts named by "[MCI:" sections of a settings text, in order.
std::vector<std::string> MciAccounts(std::string_view settingsText);

[[noreturn]] void ServeUserEditPage(RequestContext& context);
void WebSaveUser(RequestContext& context, const std::string& body);
[[noreturn]] void SendChangesSavedPage(RequestContext& context, const std::string& target);

}  // namespace qor::sitedesk
