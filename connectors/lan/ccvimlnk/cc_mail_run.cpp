// The two transfers of a mail session: cc:Mail into the gateway and the
// gateway into cc:Mail.
#include <algorithm>

#include "connectors/lan/ccvimlnk/cc_link.h"
#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/common/queue_files.h"
#include "core/message_queue.h"
#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

constexpr std::size_t kTextItemLimit = 20000;

std::string Status(vim::Status s) { return std::to_string(s); }

}  // namespace

void CcVimLink::ExportMessages() {
  vim::Handle session = 0, box = 0;
  vim::Status st;
  if (!OpenGatewaySession(&session, &st)) {
    WriteLogLine("Error opening session");
    return;
  }
  st = vim_.VIMOPENMESSAGECONTAINER(session, "", &box);
  if (st != vim::kOk) {
    WriteLogLine("Error opening mailbox " + Status(st));
    vim_.VIMCLOSESESSION(session);
    return;
  }
  // Each pass starts at the first message; one already handled in this
  // session (sent on, or refused) is stepped over, so none comes twice.
  while (vim::Reference ref = NextUnseenMessage(vim_, box, handled_)) ExportOne(box, ref);
  vim_.VIMCLOSEMESSAGECONTAINER(box);
  vim_.VIMCLOSESESSION(session);
}

bool CcVimLink::ExportOne(vim::Handle box, vim::Reference ref) {
  vim::Handle msg = 0;
  vim::Status st = vim_.VIMOPENMESSAGE(box, ref, &msg);
  if (st != vim::kOk) {
    WriteLogLine("Error opening message " + Status(st));
    return false;
  }
  std::vector<vim::Attribute> header{
      {vim::kAttrType, "", 33}, {vim::kAttrSender, "", 0}, {vim::kAttrSubject, "", 256}, {vim::kAttrReceipt, "", 2}};
  vim_.VIMGETMESSAGEHEADER(msg, header);
  InboundMessage in;
  std::string from = vim::AddressText(vim::Flavour::kCcMail, vim::AddressRecord::FromBytes(header[1].value));
  in.from = In(from);
  WriteLogLine("From: " + OneLine(from));
  in.subject = In(header[2].value);
  WriteLogLine("Subject: " + OneLine(header[2].value));
  in.receipt = vim::ValueU32(header[3].value) == 1;

  struct Class {
    std::uint32_t cls;
    RecipientLine line;
    const char* label;
  } classes[] = {{vim::kClassTo, RecipientLine::kTo, "To: "},
                 {vim::kClassCc, RecipientLine::kCc, "cc: "},
                 {vim::kClassBcc, RecipientLine::kBc, "bc: "}};
  for (const Class& c : classes) {
    vim::Position pos = 0;
    bool found = false, more = false;
    do {
      std::vector<vim::Attribute> a{{vim::kAttrRecipient, "", 0}, {vim::kAttrHeaderOnly, "", 2}, {vim::kAttrFullName, "", 256}};
      if (vim_.VIMENUMERATEMESSAGERECIPIENTS(msg, c.cls, &pos, a, &found, &more) != vim::kOk || !found) break;
      std::string address = vim::AddressText(vim::Flavour::kCcMail, vim::AddressRecord::FromBytes(a[0].value));
      IncomingRecipient r = JudgeRecipient(address, a[2].value, settings_.fanDemand, settings_.gateNames, state_.InputTable);
      in.recipients.push_back({c.line, r.headerOnly, r.line});
      WriteLogLine(std::string(r.headerOnly ? "*" : "") + c.label + OneLine(r.line));
    } while (more);
  }

  // Items: attachments are fetched into temporary files first; a failed
  // fetch takes this message's files away and leaves the message in cc:Mail.
  const std::string inDir = Dir("IN");
  std::vector<std::string> temps;
  std::vector<std::size_t> tempItems;   // the item each temporary file belongs to
  std::vector<std::string> planned;     // the name each is meant to get
  auto dropFiles = [&] {
    for (const std::string& t : temps) fs::Remove(t);
  };
  auto fetchInto = [&](vim::Reference item, std::string_view type, std::uint32_t flags, std::string_view logName,
                       const char* failure) -> bool {
    std::string temp = ClaimTemp(inDir);
    if (temp.empty()) {
      WriteLogLine("Cannot create a file in " + inDir);
      return false;
    }
    temps.push_back(temp);
    tempItems.push_back(in.items.size());
    planned.push_back(FreeName(inDir, "ATT"));
    WriteLogLine(std::string(logName) + planned.back());
    vim::Transfer t;
    t.fileName = temp;
    vim::Status s = vim_.VIMGETMESSAGEITEM(msg, item, type, flags, t);
    if (s != vim::kOk) {
      WriteLogLine("Error " + Status(s) + failure);
      return false;
    }
    return true;
  };
  bool whole = true;
  vim::Position pos = 0;
  bool found = false, more = false;
  do {
    vim::ItemInfo item;
    if (vim_.VIMENUMERATEMESSAGEITEMS(msg, vim::kItemAny, &pos, &item, &found, &more) != vim::kOk || !found) break;
    if (item.type == "VIM_TEXT") {
      WriteLogLine("Text item : " + OneLine(item.name));
      vim::Transfer t;
      t.fileName = Dir("VIM_EXP.TMP");
      vim::Status s = vim_.VIMGETMESSAGEITEM(msg, item.ref, "VIM_TEXT", 0, t);
      std::string text;
      if (s != vim::kOk || fs::ReadFile(t.fileName, &text) != fs::kOk) {
        WriteLogLine("Error " + Status(s) + " when trying to extract the message body.");
        fs::Remove(t.fileName);
        whole = false;
        break;
      }
      fs::Remove(t.fileName);
      if (settings_.bodyCode != 18) text = In(text);
      in.items.push_back({ItemKind::kText, item.name, item.size, std::move(text), ""});
      if (!settings_.rtfFile.empty()) {
        if (!fetchInto(item.ref, "VIM_RTF", 0, "Extracting " + settings_.rtfFile + "=>", " when trying to extract an attachment.")) {
          whole = false;
          break;
        }
        in.items.push_back({ItemKind::kRtf, settings_.rtfFile, 0, "", ""});
      }
    } else {
      if (!fetchInto(item.ref, "", vim::kFlagsFile, "Extracting : " + OneLine(item.name) + "=>",
                     " when trying to extract an attachment.")) {
        whole = false;
        break;
      }
      in.items.push_back({ItemKind::kFile, In(item.name), 0, "", ""});
    }
  } while (more);
  if (!whole) {
    dropFiles();
    vim_.VIMCLOSEMESSAGE(msg);
    return false;
  }

  // Attachments take their final names first, then the message file: the
  // engine never sees a message whose parts are not all in place.
  for (std::size_t i = 0; i < temps.size(); ++i) {
    std::string name = Publish(temps[i], inDir, "ATT", planned[i]);
    if (name.empty()) {
      WriteLogLine("Cannot create an inbound file in " + inDir + "; the message stays in cc:Mail");
      for (std::size_t j = 0; j < i; ++j) fs::Remove(in.items[tempItems[j]].file);
      for (std::size_t j = i; j < temps.size(); ++j) fs::Remove(temps[j]);
      vim_.VIMCLOSEMESSAGE(msg);
      return false;
    }
    in.items[tempItems[i]].file = fs::Join(inDir, name);
  }
  std::string temp = ClaimTemp(inDir);
  std::string final;
  if (!temp.empty() && fs::WriteFileAtomic(temp, FormatInboundFile(in, Dialect::kCcVimLnk)) == fs::kOk)
    final = Publish(temp, inDir, "TMP");
  if (final.empty()) {
    WriteLogLine("Cannot create an inbound file in " + inDir + "; the message stays in cc:Mail");
    if (!temp.empty()) fs::Remove(temp);
    for (std::size_t i : tempItems) fs::Remove(in.items[i].file);
    vim_.VIMCLOSEMESSAGE(msg);
    return false;
  }
  if (vim_.VIMCLOSEMESSAGE(msg) != vim::kOk) return false;
  WriteLogLine("Message Closed");
  if (vim_.VIMREMOVEMESSAGE(box, ref) != vim::kOk) return false;
  WriteLogLine("Message Removed");
  return true;
}

void CcVimLink::ImportMessages() {
  const std::string outDir = Dir("OUT");
  std::vector<fs::DirEntry> files = fs::FindFiles(outDir, "QOR*.TMP");
  if (files.empty()) return;
  vim::Handle session = 0;
  vim::Status st;
  if (!OpenGatewaySession(&session, &st)) {
    WriteLogLine("Error opening session " + Status(st));
    return;
  }
  ReadOptions options;
  options.dialect = Dialect::kCcVimLnk;
  options.rtfName = settings_.rtfFile;
  options.mapHeader = [this](std::string_view line) { return Out(line); };
  for (const fs::DirEntry& entry : files) {
    if (entry.is_directory) continue;
    const std::string path = fs::Join(outDir, entry.name);
    fs::File f;
    if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &f) != fs::kOk) continue;
    std::string bytes;
    if (f.ReadAll(&bytes) != fs::kOk) continue;
    if (bytes.empty()) {
      f.Close();
      fs::Remove(path);
      continue;
    }
    std::vector<std::string> attachments;
    const OutboundMessage message = ReadOutboundFile(bytes, options).front();
    std::vector<std::string> problems;
    Outcome outcome = ImportOne(session, message, entry.name, &attachments, &problems);
    f.Close();
    if (outcome == Outcome::kStopPass) break;
    if (outcome != Outcome::kSent) {
      // Kept for the next pass, with a report of what went wrong.
      if (!problems.empty() && !WriteErrorReport(settings_.dir, path, message, problems))
        WriteLogLine("Cannot write " + fs::NativePath(ErrorReportPath(settings_.dir, path)));
      continue;
    }
    // Only a sent message gives up its files.
    for (const std::string& a : attachments) fs::Remove(a);
    RemoveErrorReport(settings_.dir, path);
    if (fs::Remove(path) != fs::kOk) {
      WriteLogLine("Cannot delete " + platform::display::DisplayPath(path));
      break;
    }
  }
  vim_.VIMCLOSESESSION(session);
}

CcVimLink::Outcome CcVimLink::ImportOne(vim::Handle session, const OutboundMessage& message, const std::string& fileName,
                                        std::vector<std::string>* sentFiles, std::vector<std::string>* problems) {
  vim::Handle msg = 0;
  if (vim::Status s = vim_.VIMCREATEMESSAGE(session, "VIM_MAIL", &msg); s != vim::kOk) {
    WriteLogLine("Error creating");
    problems->push_back("the message could not be created: " + Status(s));
    return Outcome::kKept;
  }
  WriteLogLine(std::string(50, '-'));
  if (vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(0)}}) != vim::kOk) WriteLogLine("Error setting head");
  for (const HeaderField& f : message.header) {
    switch (f.kind) {
      case HeaderKind::kFrom:
        WriteLogLine("From: " + In(f.value));
        if (vim_.VIMSETMESSAGEHEADER(
                msg, {{vim::kAttrSender, vim::MakeAddress(vim::Flavour::kCcMail, vim::kKindSender, f.value).Bytes()}}) !=
            vim::kOk)
          WriteLogLine("Error setting From");
        break;
      case HeaderKind::kSubject:
        WriteLogLine(In("Subject: " + f.value));
        if (vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrSubject, f.value}}) != vim::kOk) WriteLogLine("Error setting Subject");
        break;
      case HeaderKind::kReceipt:
        WriteLogLine("Receipt");
        vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(1)}});
        break;
      case HeaderKind::kRecipient: {
        const char* label = f.keyword == "To" ? "To: " : f.keyword == "cc" ? "Cc: " : "Bcc: ";
        const char* failure = f.keyword == "To" ? "Error setting to: " : f.keyword == "cc" ? "Error setting Cc: " : "Error setting bcc: ";
        WriteLogLine(label + f.value);
        vim::Status s = vim_.VIMSETMESSAGERECIPIENT(msg, f.recipientClass,
                                                    vim::MakeAddress(vim::Flavour::kCcMail, vim::kKindRecipient, f.value));
        if (s != vim::kOk) WriteLogLine(failure + Status(s));
        break;
      }
    }
  }
  for (const OutboundItem& item : message.items) {
    if (!item.isFile) {
      WriteLogLine("Importing message text ");
      vim::Transfer t;
      t.fileName = Dir("VIM_IMP.TMP");
      std::string body = settings_.bodyCode == 18 ? TextItemBody(item) : TextItemBody(item, [this](std::string_view l) { return Out(l); });
      vim::Status s = fs::WriteFileAtomic(t.fileName, body) == fs::kOk ? vim::kOk : vim::kFailure;
      if (s == vim::kOk)
        s = body.size() <= kTextItemLimit ? vim_.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_TEXT", 0, item.name, t)
                                          : vim_.VIMSETMESSAGEITEM(msg, vim::kItemFile, "", vim::kFlagsFile, "MESSAGE.TXT", t);
      fs::Remove(t.fileName);
      if (s != vim::kOk) {
        // The file stays in OUT; this pass ends here.
        WriteLogLine("Unrecognized Error");
        vim_.VIMCLOSEMESSAGE(msg);
        return Outcome::kStopPass;
      }
      continue;
    }
    // An attachment is a file of OUT that no other message owns; a message
    // goes whole or not at all.
    FileItemRules rules;
    rules.outDir = Dir("OUT");
    rules.fullPath = true;
    rules.messageFile = fileName;
    rules.isMessageFile = [](std::string_view name) { return fs::WildcardMatch("QOR*.TMP", name); };
    std::string problem;
    const std::string path = AttachmentPath(Out(item.file), rules, &problem);
    if (path.empty()) {
      WriteLogLine("Attachment " + Out(item.file) + " " + problem + ", the message stays");
      problems->push_back("attachment " + item.name + ": " + Out(item.file) + " " + problem);
      continue;
    }
    vim::Transfer t;
    t.fileName = path;
    vim::Status s = vim::kOk;
    if (item.isRtf) s = vim_.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_RTF", 0, item.name, t);
    if (s == vim::kOk) s = vim_.VIMSETMESSAGEITEM(msg, vim::kItemFile, "", vim::kFlagsFile, item.name, t);
    if (s == vim::kOk) {
      WriteLogLine("Attachment: " + platform::display::DisplayPath(path) + " imported");
      sentFiles->push_back(path);
    } else {
      WriteLogLine("Error importing: " + platform::display::DisplayPath(path) + ": " + Status(s));
      problems->push_back("attachment " + item.name + ": " + path + " refused: " + Status(s));
    }
  }
  if (!problems->empty()) {
    vim_.VIMCLOSEMESSAGE(msg);
    return Outcome::kKept;
  }
  vim::Status s = vim_.VIMSENDMESSAGE(msg);
  if (s != vim::kOk) {
    WriteLogLine("Error sending message " + Status(s));
    problems->push_back("the message was not sent: " + Status(s));
    vim_.VIMCLOSEMESSAGE(msg);
    return Outcome::kKept;
  }
  WriteLogLine("Message sent OK");
  return Outcome::kSent;
}

}  // namespace qor::connectors::lan
