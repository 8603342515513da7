// Administrator mail: a message the administrator writes in the program,
// queued as an internal message in GATES\FILES for the engine. Attachments
// wait in the MAIL folder of the gateway directory until the mail is sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"

namespace qor::admin {

// Rewrites one typed address (ANSI) into gateway notation: an MCI Mail
// name or service address goes to the MCI Mail gate, an address of a
// configured post office stays as it is, any other goes to the Internet
// gate. False, after its box, when the channel it needs is not set up.
bool AddressToGatewayNotation(const core::GatewayState& g, const core::SettingRecords& records, std::string& address);

// The gate names the rewrite uses: the first GateName of [MCIMail], and of
// [SMTP] when that channel is active, else of [UUCP] when it is; "" when none.
std::string MciMailGateName(const core::GatewayState& g);
std::string InternetGateName(const core::GatewayState& g, const core::SettingRecords& records);

// The To field's parts: split at ",", each without its surrounding blanks;
// empty parts are dropped.
std::vector<std::string> RecipientParts(const std::string& to);
// Send is offered exactly when the To field names something.
bool SendEnabled(const std::string& to);

// The address of a user to put into the To field.
enum class UserAddressKind { kInternet = 0, kGateway = 1 };
enum class UserAddressResult { kFound, kNone, kUnreadable };
// The user's primary address of that kind (ANSI, at most 251): kNone when
// the user has none, kUnreadable when a file failed its open test (its box
// was shown) or the record could not be read.
UserAddressResult UserAddressForMail(core::GatewayState& g, std::int32_t user, UserAddressKind kind,
                                     std::string& address);
// "Selected user does not have a QOR address." or "... an Internet address."
std::string NoAddressText(UserAddressKind kind);
// Appends an address to the To field: trailing blanks go, and a "," comes
// between when the field holds something.
std::string AppendRecipient(std::string to, const std::string& address);

inline constexpr char kAdminMailUnusable[] = "Administrator Mail can not be used.\rAdmin of QOR is not setup properly.";

struct MailAttachment {
  std::string path;     // the chosen file
  std::string staged;   // its copy's name in MAIL ("QORABCDE.ATT")
};

enum class SendResult {
  kNothingToSend,   // no recipient in the To field
  kBadAddress,      // an address could not be rewritten (its box was shown)
  kNotRouted,       // no recipient has a module: nothing was queued
  kSent,
};

// The composer's logic; one per composer.
class AdminMail {
 public:
  explicit AdminMail(AdminState& state) : state_(state) {}

  // The MAIL folder made and emptied of old staged copies. False when it
  // could not be made (its box was shown).
  bool Begin();
  // A copy of the file in MAIL under a new name. False, with the reason in
  // *error, when it could not be copied.
  bool Attach(const std::string& path, std::string* error);
  void RemoveAttachment(std::size_t index);
  // An empty composer: the list cleared and MAIL emptied.
  void NewMail();
  const std::vector<MailAttachment>& Attachments() const { return attachments_; }

  // Writes and queues the message: the attachments into GATES\FILES first,
  // then the message, then its status file counting the recipients that a
  // module takes, then their queue indexes. A message no module takes is
  // not written at all. IoError on a failed write (what was written of this
  // message is removed again).
  SendResult Send(const std::string& to, const std::string& subject, const std::vector<std::string>& body);
  // The message of the last Send that wrote one ("QORABCDE.").
  const std::string& LastMessage() const { return lastMessage_; }

  std::string MailDir() const;

 private:
  AdminState& state_;
  std::vector<MailAttachment> attachments_;
  std::string lastMessage_;
};

// The message's lines: 101 sender, 201 recipients, 301 subject, 801/802 per
// attachment (the file's name, then its name in GATES\FILES), 900 body
// lines ("900" alone for an empty body). recipients and sender in gateway
// notation; texts ANSI in, OEM out.
std::vector<std::string> AdminMailLines(const std::string& sender, const std::vector<std::string>& recipients,
                                        const std::string& subject,
                                        const std::vector<std::pair<std::string, std::string>>& attachments,
                                        const std::vector<std::string>& body);

}  // namespace qor::admin
