/*
 * Composes a mail in the administrator program and puts it into the gateway's queue. Begin
 * prepares the MAIL directory and Attach copies files into it, while the address functions turn
 * typed recipients and directory users into addresses the gateway can route. Send then converts
 * the recipients, moves copies of the attachments to FILES, writes the message and its status
 * file, and queues it last. A file failure on the way removes what Send had written and is thrown
 * on. Attachments stay listed after a send until NewMail or Begin clears them.
 */
#include "admin/console/admin_mail.h"

#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/user_directory.h"
#include "core/io_error.h"
#include "core/message_queue.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "platform/clock/clock.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

std::string Trimmed(std::string_view s) { return std::string(platform::text::TrimBlanks(s)); }


std::string FirstGateName(const core::GatewayState& g, std::string_view section) {
  return Trimmed(core::IniReadValue(g, section, "GateName", core::kDefaultIniFile));
}

}  // namespace

std::string MciMailGateName(const core::GatewayState& g) { return FirstGateName(g, "MCIMail"); }

// The first channel wins over UUCP when both are active. An empty result means that neither is
// active or that the chosen section has no gate name; the caller treats both as not set up.
std::string InternetGateName(const core::GatewayState& g, const core::SettingRecords& records) {
  if (!records.ChannelSettings.empty() && records.ChannelSettings[0].Active) return FirstGateName(g, "SMTP");
  if (records.UucpSettings.Active) return FirstGateName(g, "UUCP");
  return {};
}

// Rewrites address in place and returns true, or shows a message and returns false with address
// unchanged. The tests run on the normalised key, but the pieces are cut from the text as typed,
// so its case and blanks survive.
bool AddressToGatewayNotation(const core::GatewayState& g, const core::SettingRecords& records, std::string& address) {
  const std::string key = core::NormalisedKey(address);
  auto mciGate = [&](std::string& gate) {
    gate = MciMailGateName(g);
    if (!gate.empty()) return true;
    ui::MessageBox("MCI Mail is not properly setup!", "Error", ui::Icon::kWarning);
    return false;
  };
  std::string gate;
  // A bare name is taken as an MCI Mail user and serves as both name and mailbox: with gate MCI,
  // "Ann Lee" becomes "-@MCI {Name:Ann Lee | EMS:MCI Mail | MBX:Ann Lee}".
  if (key.find('@') == std::string::npos && key.find("EMS:") == std::string::npos) {
    if (!mciGate(gate)) return false;
    address = "-@" + gate + " {Name:" + address + " | EMS:MCI Mail | MBX:" + address + "}";
    return true;
  }
  if (key.starts_with("EMS:") || key.starts_with("TELEX:") || key.starts_with("PDS:") || key.starts_with("FAX:")) {
    if (!mciGate(gate)) return false;
    // EMS:service(name)(mailbox)...: the first parentheses hold the name,
    // each further pair one mailbox line.
    std::vector<std::string> parts;
    // "(Ann)(123)(456)" gives the parts Ann, 123 and 456. A parenthesis left open takes the rest
    // of the text and ends the loop.
    for (std::size_t open = address.find('('); open != std::string::npos; open = address.find('(', open + 1)) {
      const std::size_t close = address.find(')', open + 1);
      parts.push_back(address.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
      if (close == std::string::npos) break;
      open = close;
    }
    std::string out = "-@" + gate + " {Name:" + (parts.empty() ? std::string() : parts[0]) +
                      " | EMS:" + address.substr(0, address.find('(')) + " | ";
    for (std::size_t i = 1; i < parts.size(); ++i) out += "MBX:" + parts[i] + "|";
    // Each mailbox leaves a "|" behind it, and with no mailbox the one after EMS is left over.
    // Blanks go first so that the bar is last, then the bar, then any blank that stood before it.
    out.resize(platform::text::TrimTrailingSpacesAndTabs(out).size());
    core::StripTrailingChar(out, '|');
    out.resize(platform::text::TrimTrailingSpacesAndTabs(out).size());
    address = out + "}";
    return true;
  }
  const std::size_t at = address.find('@');
  // When the text behind the first "@" belongs to a configured gate, the address is already in
  // gateway form and must not be wrapped again.
  if (at != std::string::npos && !core::FindSectionByGateName(g, address.substr(at + 1)).empty()) return true;
  gate = InternetGateName(g, records);
  if (gate.empty()) {
    ui::MessageBox("Internet is not properly setup!", "Error", ui::Icon::kWarning);
    return false;
  }
  std::string local = "-";
  if (const std::size_t colon = address.find(':'); colon != std::string::npos) {
    local = address.substr(0, colon);
    address = address.substr(colon + 1);
  }
  address = local + "@" + gate + " {" + address + "}";
  return true;
}

std::vector<std::string> RecipientParts(const std::string& to) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The end of the text counts as a last comma, which moves start past the size and ends the loop.
  // "a, ,b," gives a and b. Quotes and parentheses do not protect a comma.
  while (start <= to.size()) {
    std::size_t comma = to.find(',', start);
    if (comma == std::string::npos) comma = to.size();
    std::string part = Trimmed(std::string_view(to).substr(start, comma - start));
    // A part of blanks alone names nobody: it would become an MCI Mail name
    // of blanks.
    if (!part.empty()) parts.push_back(std::move(part));
    start = comma + 1;
  }
  return parts;
}

// A cheap test for the state of the button: a lone comma does not count as a recipient. Send
// splits the text again and has its own answer for an empty list.
bool SendEnabled(const std::string& to) {
  std::string t = to;
  core::StripTrailingChar(t, ',');
  return !core::NormalisedKey(t).empty();
}

// Every line opens with a three-digit tag and a blank. Sender, recipients, subject and body arrive
// in ANSI and are written in OEM, the same form in which Send looks up each recipient's module.
std::vector<std::string> AdminMailLines(const std::string& sender, const std::vector<std::string>& recipients,
                                        const std::string& subject,
                                        const std::vector<std::pair<std::string, std::string>>& attachments,
                                        const std::vector<std::string>& body) {
  using platform::codepage::AnsiToOem;
  std::vector<std::string> lines;
  lines.push_back("101 " + AnsiToOem(sender));
  for (const std::string& r : recipients) lines.push_back("201 " + AnsiToOem(r));
  lines.push_back("301 " + AnsiToOem(subject));
  for (const auto& [title, file] : attachments) {
    lines.push_back("801 " + title);
    lines.push_back("802 " + file);
  }
  // An empty body still gets one bare 900 line.
  if (body.empty()) lines.push_back("900");
  for (const std::string& b : body) lines.push_back("900 " + AnsiToOem(b));
  return lines;
}

// Goes in two steps: the user record holds the number of the primary address, and that number is
// the position in the gateway or Internet address file. address is filled only for kFound and is
// empty for every other result.
UserAddressResult UserAddressForMail(core::GatewayState& g, std::int32_t user, UserAddressKind kind,
                                     std::string& address) {
  using core::DirectoryFileKind;
  address.clear();
  // CheckFile passes the directory files at once while they are held in memory.
  if (core::CheckFile(g, core::DirectoryFileName(g, DirectoryFileKind::kUser), true, false) != 0)
    return UserAddressResult::kUnreadable;
  core::UserDirectory& d = g.Users;
  core::UserRecord r;
  d.UserFile.Reset();
  d.UserFile.Seek(user);
  int rc = d.UserFile.Read(r);
  // Closed before the result is looked at, so a failed read does not leave the file open. The
  // address file below is handled the same way.
  d.UserFile.Close();
  if (rc != 0) return UserAddressResult::kUnreadable;
  const bool gateway = kind == UserAddressKind::kGateway;
  const std::int32_t n = gateway ? r.PrimaryGatewayAddress() : r.PrimaryInternetAddress();
  // Numbers below 1 mean that the user has no address of this kind, which is reported apart from a
  // read failure.
  if (n < 1) return UserAddressResult::kNone;
  const DirectoryFileKind fileKind = gateway ? DirectoryFileKind::kGatewayAddress : DirectoryFileKind::kInternetAddress;
  const std::string fileName = core::DirectoryFileName(g, fileKind);
  if (core::CheckFile(g, fileName, true, false) != 0)
    return UserAddressResult::kUnreadable;
  core::AddressRecordFile& f = gateway ? d.GatewayAddressFile : d.InternetAddressFile;
  core::AddressRecord a;
  f.Reset();
  f.Seek(n);
  rc = f.Read(a);
  f.Close();
  if (rc != 0) return UserAddressResult::kUnreadable;
  // The directory holds OEM text while the mail form works in ANSI; AdminMailLines converts back
  // when the message is written.
  address = platform::codepage::OemToAnsi(a.Address()).substr(0, 251);
  return UserAddressResult::kFound;
}

std::string NoAddressText(UserAddressKind kind) {
  return kind == UserAddressKind::kGateway ? "Selected user does not have a QOR address."
                                           : "Selected user does not have an Internet address.";
}

// "a@b  " and "c@d" give "a@b,c@d". If the text already ends in a comma, two stand in a row, which
// does no harm because RecipientParts drops empty parts.
std::string AppendRecipient(std::string to, const std::string& address) {
  to.resize(platform::text::TrimTrailingSpacesAndTabs(to).size());
  return to.empty() ? address : to + "," + address;
}

std::string AdminMail::MailDir() const { return state_.gateway.Path("MAIL"); }

// Call this before Attach, which needs the directory. It also deletes staged copies left from an
// earlier session; if the directory cannot be made, the list stays as it was.
bool AdminMail::Begin() {
  if (!core::ForceDirectory(MailDir(), true)) return false;
  core::DeleteMatchingFiles(state_.gateway, fs::Join(MailDir(), "*.ATT"));
  attachments_.clear();
  return true;
}

namespace {

// A name of the message-name form with the extension that no file of dir
// holds yet, claimed by creating the file empty.
std::string ClaimName(const std::string& dir, const std::string& extension) {
  int last = fs::kFileExists;
  for (int attempt = 0; attempt < core::kMessageNameAttempts; ++attempt) {
    if (attempt > 0) platform::clock::Sleep(10);
    const std::string name = core::MakeMessageName() + extension;
    fs::File f;
    last = fs::Open(fs::Join(dir, name), fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew, &f);
    if (last == 0) return name;
    // A taken name or a denied access may be cured by another name, so those are tried again after
    // 10 ms. Any other error would meet the next name too and ends the search at once.
    if (last != fs::kFileExists && last != fs::kAccessDenied) break;
  }
  core::ThrowIfIoError(last == 0 ? fs::kFileExists : last, "No free name in " + dir);
  return {};
}

}  // namespace

// The file is copied now rather than at Send, so later changes to the original do not reach the
// mail. On failure the list is unchanged, and error, which may be null, receives the reason.
bool AdminMail::Attach(const std::string& path, std::string* error) {
  std::string staged;
  try {
    staged = ClaimName(MailDir(), ".ATT");
  } catch (const core::IoError& e) {
    if (error) *error = e.what();
    return false;
  }
  if (!core::CopyFileBlocks(path, fs::Join(MailDir(), staged))) {
    // ClaimName has already created the file, so a failed copy must take it away again.
    fs::Remove(fs::Join(MailDir(), staged));
    if (error) *error = path + " could not be copied to " + MailDir();
    return false;
  }
  attachments_.push_back({path, staged});
  return true;
}

// Only the list entry goes; the staged copy stays in MAIL until NewMail or Begin deletes it. An
// index out of range is ignored.
void AdminMail::RemoveAttachment(std::size_t index) {
  if (index < attachments_.size()) attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
}

void AdminMail::NewMail() {
  attachments_.clear();
  core::DeleteMatchingFiles(state_.gateway, fs::Join(MailDir(), "*.ATT"));
}

// Everything that can refuse the mail is checked before the message's first file is written, so
// those results need no clean-up. Later failures come as IoError instead of a SendResult.
SendResult AdminMail::Send(const std::string& to, const std::string& subject, const std::vector<std::string>& body) {
  core::GatewayState& g = state_.gateway;
  std::vector<std::string> recipients = RecipientParts(to);
  if (recipients.empty()) return SendResult::kNothingToSend;
  bool bad = false;
  // The loop goes on after a bad address, so the user hears about all of them in one attempt.
  for (std::string& r : recipients) {
    std::string original = r;
    if (!AddressToGatewayNotation(g, state_.Records(), r)) {
      ui::MessageBox(original + " is not a proper address", "Error", ui::Icon::kWarning);
      bad = true;
    }
  }
  if (bad) return SendResult::kBadAddress;

  // The engine waits for as many deliveries as the status file counts, so it
  // counts only the recipients a module takes; with none, nothing is queued.
  std::uint16_t routed = 0;
  std::vector<std::string> moduleDirs;
  for (const std::string& r : recipients) {
    const std::string dir = core::QueueRecipientDirectory(g, "201 " + platform::codepage::AnsiToOem(r));
    if (dir.empty()) continue;
    // Counted per recipient, not per module: two recipients of one module make 2.
    ++routed;
    moduleDirs.push_back(g.Path(dir));
  }
  if (routed == 0) return SendResult::kNotRouted;
  // A module directory not made yet would fail the index after the message
  // is written.
  for (const std::string& dir : moduleDirs) fs::MakeDirectories(dir);

  const std::string files = g.GatesPath("FILES");
  core::ThrowIfIoError(fs::MakeDirectories(files), "Create " + files);
  // A file is entered here only once this message has created it, so undo cannot remove a file
  // that belongs to another message.
  std::vector<std::string> written;
  auto undo = [&] {
    for (const std::string& f : written) fs::Remove(f);
  };
  try {
    // The attachments first: a queued message never names a missing file.
    std::vector<std::pair<std::string, std::string>> parts;
    for (const MailAttachment& a : attachments_) {
      std::string name = a.staged;
      fs::File claim;
      int rc = fs::Open(fs::Join(files, name), fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew,
                        &claim);
      // The claim was opened with all sharing denied and would block the copy into the same file.
      claim.Close();
      // Another message's file of that name stays its own.
      if (rc == fs::kFileExists) name = ClaimName(files, ".ATT");
      else core::ThrowIfIoError(rc, "Create " + fs::Join(files, name));
      written.push_back(fs::Join(files, name));
      if (!core::CopyFileBlocks(fs::Join(MailDir(), a.staged), fs::Join(files, name)))
        throw core::IoError(fs::kDiskError, "Copy of " + a.path + " to " + fs::Join(files, name));
      // The recipient sees the original file name as the title, while the second value is the name
      // in FILES, which can differ from the staged one.
      parts.emplace_back(fs::BaseName(a.path), name);
    }

    std::string text;
    for (const std::string& l : AdminMailLines(state_.Records().AdminSettings.QORAdmin, recipients, subject, parts,
                                               body))
      text += l + "\r\n";
    const std::string msgName = ClaimName(files, ".MSG");
    // Dropping three characters removes "MSG" but keeps the dot; the message, status and queue
    // calls below all take the name in this form.
    const std::string name = msgName.substr(0, msgName.size() - 3);   // "QORABCDE."
    // Entered before the write, because ClaimName has already created the file and a failed write
    // must remove it.
    written.push_back(core::GatewayMessageFile(g, name));
    core::ThrowIfIoError(fs::WriteFileAtomic(core::GatewayMessageFile(g, name), text), "Write of " + msgName);

    // The status file last, beside a complete message.
    const auto status = core::EncodeMessageStatus({0, routed});
    const std::string sta = core::MessageStatusFile(g, name);
    fs::File f;
    // An existing status file of this name makes the send fail. It is not yet in written at this
    // point, so undo leaves it in place.
    core::ThrowIfIoError(fs::Open(sta, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew, &f),
                         "Create " + sta);
    written.push_back(sta);
    int rc = f.Write(status.data(), status.size());
    // Buffered data may fail only on closing, so the result of Close counts as part of the write.
    if (rc == 0) rc = f.Close();
    core::ThrowIfIoError(rc, "Write of " + sta);

    // Last, so a module that finds the entry also finds the message, its attachments and its
    // status. If queueing throws an IoError, the files are removed and lastMessage_ keeps its
    // earlier value.
    core::QueueMessageRecipients(g, name);
    lastMessage_ = name;
  } catch (const core::IoError&) {
    undo();
    throw;
  }
  return SendResult::kSent;
}

}  // namespace qor::admin
