// The two transfers of a mail session: cc:Mail into the gateway and the
// gateway into cc:Mail.
#include "connectors/lan/ccvimlnk/cc_link.h"
#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/common/message_export.h"
#include "connectors/lan/common/queue_files.h"
#include "core/message_queue.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

// Largest body, in bytes after character mapping, that ImportOne hands over as a text item: 20000
// still goes as VIM_TEXT, 20001 goes as the file MESSAGE.TXT.
constexpr std::size_t kTextItemLimit = 20000;

std::string Status(vim::Status s) { return std::to_string(s); }

}  // namespace

// Moves the mailbox into IN, one message per turn, until NextUnseenMessage returns a zero
// reference. It relies on handled_ having been emptied by RunMailSession; a call without that
// steps over what an earlier pass handled. The container is closed before the session it was
// opened in.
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
  const ExportRules rules = MessageExportRules();
  while (vim::Reference ref = NextUnseenMessage(vim_, box, handled_)) ExportOne(vim_, box, ref, rules);
  vim_.VIMCLOSEMESSAGECONTAINER(box);
  vim_.VIMCLOSESESSION(session);
}

// The texts and names of this connector; the steps are the shared ones.
ExportRules CcVimLink::MessageExportRules() {
  const std::string inDir = Dir("IN");
  const std::string stays = "Cannot create an inbound file in " + inDir + "; the message stays in cc:Mail";
  auto in = [this](std::string_view text) { return In(text); };
  // The rules outlive this call, so the lambdas below copy inDir and the other local strings
  // instead of referring to them. Those that capture this read settings_ and state_ when they run,
  // so the rules must not outlive the link.
  ExportRules r = BaseExportRules(Dialect::kCcVimLnk, inDir, Dir("VIM_EXP.TMP"), settings_.rtfFile,
                                  [this](const std::string& line) { WriteLogLine(line); });
  // Wraps JudgeRecipient with this connector's gate names and input table and passes on its two
  // results: the rewritten line and the header-only mark.
  r.judge = [this](const std::string& address, const std::string& fullName) {
    IncomingRecipient j = JudgeRecipient(address, fullName, settings_.fanDemand, settings_.gateNames, state_.InputTable);
    return JudgedRecipient{j.headerOnly, std::move(j.line)};
  };
  r.isText = [](const vim::ItemInfo& item) { return item.type == "VIM_TEXT"; };
  r.rtfBesideEachText = true;
  r.headerIn = in;
  // Body code 18 leaves the body text unmapped, while header lines still go through the input
  // table. ImportOne makes the same exception in the other direction, so the two must change
  // together.
  if (settings_.bodyCode != 18) r.bodyIn = in;
  // Rich texts and attachments are meant to get a free <name>.ATT, the path
  // going into the message file.
  r.plan = [inDir](ExportFile) { return FreeName(inDir, "ATT"); };
  // The message file is published without a planned name. Rich texts and attachments are given the
  // path chosen by plan, because that path is the one the message file names.
  r.publish = [inDir](const std::string& temp, ExportFile f, const std::string& planned) {
    return f == ExportFile::kMessage ? Publish(temp, inDir, "TMP") : Publish(temp, inDir, "ATT", planned);
  };
  r.itemFileIsPath = true;
  r.stopWhenCloseFails = true;

  ExportTexts& t = r.texts;
  t.openFailed = "Error opening message ";
  t.textItem = "Text item : ";
  t.textFailed = [](const vim::ItemInfo&, vim::Status s) {
    return "Error " + Status(s) + " when trying to extract the message body.";
  };
  t.fetching = [rtf = settings_.rtfFile](const vim::ItemInfo& item, ExportFile f, const std::string& planned) {
    return (f == ExportFile::kRtf ? "Extracting " + rtf : "Extracting : " + OneLine(item.name)) + "=>" + planned;
  };
  t.claimFailed = [inDir](ExportFile) { return "Cannot create a file in " + inDir; };
  t.fetchFailed = [](const vim::ItemInfo&, vim::Status s) {
    return "Error " + Status(s) + " when trying to extract an attachment.";
  };
  t.publishFailed = [stays](ExportFile) { return stays; };
  t.writeFailed = [stays](const std::string&) { return stays; };
  t.closed = "Message Closed";
  t.removed = "Message Removed";
  return r;
}

// Sends each QOR*.TMP file of OUT as one cc:Mail message. A file and its attachments are deleted
// only after ImportOne returns kSent; kKept leaves them for a later pass and goes on to the next
// file, kStopPass ends the loop. With no file waiting, no session is opened.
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
    // Opened with kDenyAll and held open through ImportOne, so no other program changes the file
    // while it is being sent. A file that cannot be opened this way, for instance because its
    // writer still has it, is skipped and stays for the next pass.
    if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &f) != fs::kOk) continue;
    std::string bytes;
    if (f.ReadAll(&bytes) != fs::kOk) continue;
    if (bytes.empty()) {
      // Closed before the removal, since the open handle itself denies others access to the file.
      // The same order is kept after ImportOne.
      f.Close();
      fs::Remove(path);
      continue;
    }
    std::vector<std::string> attachments;
    // Only the first message of the result is used, and front() requires that there is one; empty
    // files were dropped above.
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
    // An earlier pass may have left a report on this file, which no longer holds once the message
    // is sent.
    RemoveErrorReport(settings_.dir, path);
    if (fs::Remove(path) != fs::kOk) {
      WriteLogLine("Cannot delete " + platform::display::DisplayPath(path));
      break;
    }
  }
  vim_.VIMCLOSESESSION(session);
}

// Builds the message in the VIM from its header, then its items, and sends it only if no problem
// was noted. The caller must pass problems empty, because any entry in it keeps the message.
// sentFiles is filled before the send, so it counts only when the result is kSent. Once the
// message is created, the paths that return kKept or kStopPass close it first.
CcVimLink::Outcome CcVimLink::ImportOne(vim::Handle session, const OutboundMessage& message, const std::string& fileName,
                                        std::vector<std::string>* sentFiles, std::vector<std::string>* problems) {
  vim::Handle msg = 0;
  if (vim::Status s = vim_.VIMCREATEMESSAGE(session, "VIM_MAIL", &msg); s != vim::kOk) {
    WriteLogLine("Error creating");
    problems->push_back("the message could not be created: " + Status(s));
    return Outcome::kKept;
  }
  WriteLogLine(std::string(50, '-'));
  // Starts with no receipt wanted; a kReceipt field in the header sets the value to 1 further
  // down.
  if (vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(0)}}) != vim::kOk) WriteLogLine("Error setting head");
  for (const HeaderField& f : message.header) {
    switch (f.kind) {
      case HeaderKind::kFrom:
        // Only the log line goes through the input table; the VIM gets the value as it was read.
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
        // The keyword picks only the log texts, with anything other than "To" and "cc" logged as
        // Bcc. The kind of recipient the VIM sees comes from recipientClass.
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
      // The VIM takes the text from a file, not from memory. A failed write is turned into a VIM
      // status so that both failures share the exit below.
      vim::Status s = fs::WriteFileAtomic(t.fileName, body) == fs::kOk ? vim::kOk : vim::kFailure;
      if (s == vim::kOk)
        s = body.size() <= kTextItemLimit ? vim_.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_TEXT", 0, item.name, t)
                                          : vim_.VIMSETMESSAGEITEM(msg, vim::kItemFile, "", vim::kFlagsFile, "MESSAGE.TXT", t);
      // The work file goes whether or not the VIM took the text, as the next text item uses the
      // same name.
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
    // Lets AttachmentPath recognise a name that is itself a queued message: QOR12.TMP matches,
    // PLAN.ATT does not.
    rules.isMessageFile = [](std::string_view name) { return fs::WildcardMatch("QOR*.TMP", name); };
    std::string problem;
    const std::string path = AttachmentPath(Out(item.file), rules, &problem);
    if (path.empty()) {
      WriteLogLine("Attachment " + Out(item.file) + " " + problem + ", the message stays");
      problems->push_back("attachment " + item.name + ": " + Out(item.file) + " " + problem);
      // Goes on instead of returning, so one error report lists the trouble with all the
      // attachments. What is attached meanwhile does no harm, since the check after the loop stops
      // the send.
      continue;
    }
    vim::Transfer t;
    t.fileName = path;
    vim::Status s = vim::kOk;
    // A rich text goes in twice, as a VIM_RTF text item and then as a file, and the second call is
    // made only if the first succeeded. The path is still listed once in sentFiles.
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
  // With two attachments of which one is refused, sentFiles holds one path and problems one entry:
  // the message is closed unsent, and the caller deletes neither file.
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
