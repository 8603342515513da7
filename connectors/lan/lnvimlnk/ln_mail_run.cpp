// The transfers of a mail session: Notes into the gateway, the gateway into
// Notes, and the routing of sent mail from the local mail box to the server.
#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/common/message_export.h"
#include "connectors/lan/common/queue_files.h"
#include "connectors/lan/lnvimlnk/ln_link.h"
#include "connectors/lan/notesglu/notesglu.h"
#include "core/file_utils.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }

// A status as the log shows it: above 65000 its upper 16 bits.
std::uint32_t Shown(vim::Status s) { return s > 65000 ? s >> 16 : s; }

}  // namespace

// Walks the unread mail of the gateway's Notes box and hands each message to the shared ExportOne
// together with this connector's rules. A box that cannot be opened ends only this transfer;
// RunMailSession still goes on to ImportMessages.
void LnVimLink::ExportMessages() {
  WriteLogLine("Opening " + settings_.qor);
  vim::Handle box = 0;
  vim::Status st = vim_.VIMOPENMESSAGECONTAINER(session_, settings_.qor, &box);
  if (st != vim::kOk) {
    WriteLogLine("Error opening " + settings_.qor + " " + Num(st));
    return;
  }
  std::uint32_t unread = 0;
  // The count is for the log alone. The loop below ends when NextUnseenMessage returns zero,
  // whatever was counted here.
  vim_.VIMQUERYUNREADMAILCOUNT(box, &unread);
  WriteLogLine("Pending mail: " + Num(unread));
  // Each pass starts at position zero; a message already handled in this
  // session is stepped over, so each comes at most once.
  const ExportRules rules = MessageExportRules();
  while (vim::Reference ref = NextUnseenMessage(vim_, box, handled_)) ExportOne(vim_, box, ref, rules);
  st = vim_.VIMCLOSEMESSAGECONTAINER(box);
  if (st != vim::kOk) WriteLogLine("Error closing " + settings_.qor + " " + Num(st));
}

// The texts and names of this connector; the steps are the shared ones.
ExportRules LnVimLink::MessageExportRules() {
  // The lambdas below capture inDir and stays by value, because the returned rules outlive these
  // locals.
  const std::string inDir = Dir("IN");
  const std::string stays = "Cannot create an inbound file in " + inDir + "; the message stays in Notes";
  ExportRules r = BaseExportRules(Dialect::kLnVimLnk, inDir, Dir("VIM_EXP.TMP"), settings_.rtfFile,
                                  [this](const std::string& line) { WriteLogLine(line); });
  r.notesTypes = true;
  r.fromDomain = FromDomainItem::kExactName;
  // Every routing recipient is kept and matched; there is no fixed room.
  r.routing.matches = RoutingMatches;
  r.routing.entryMatchesOnce = true;
  r.routing.unmatchedLine = RecipientLine::kRoutingTo;
  // The domain is copied into the lambda as it stands now, so ReadConnectorSettings must have set
  // realDomain_ before the rules are built.
  r.routing.unmatchedAddress = [domain = realDomain_](const std::string& e) { return UnmatchedRoutingAddress(e, domain); };
  r.isText = [](const vim::ItemInfo& item) { return item.itemClass == vim::kItemText; };
  // The last argument tells the kinds of file apart: empty for a message, "RTF" or "ATT" for its
  // parts. The sweep in ReadConnectorSettings looks for leftovers beginning with the same letters.
  r.publish = [inDir](const std::string& temp, ExportFile f, const std::string&) {
    return Publish(temp, inDir, "TMP", {}, f == ExportFile::kMessage ? "" : f == ExportFile::kRtf ? "RTF" : "ATT");
  };
  r.categories = true;

  ExportTexts& t = r.texts;
  t.banner = "******** Exporting Message ********";
  t.openFailed = "Error opening message: ";
  t.fromDomain = [](const std::string& d) { return "FromDomain (" + Num(d.size()) + "): " + OneLine(d); };
  t.noFromDomain = [](vim::Status) { return std::string("Error retrieving FromDomain"); };
  t.messageType = "Message type:";
  t.unmatchedRouting = "To: ";
  t.logStar = false;
  t.textFailed = [](const vim::ItemInfo&, vim::Status s) { return "Error retrieving message item (" + Num(s) + ")"; };
  t.textFetched = "Message item retrieved OK";
  t.claimFailed = [inDir](ExportFile) { return "Cannot create a file in " + inDir; };
  t.fetchFailed = [](const vim::ItemInfo&, vim::Status s) { return "Error retrieving attachment item (" + Num(s) + ")"; };
  t.fetched = "Attachment item retrieved OK";
  // A failed publish and a failed write give the same text, since the outcome is the same for the
  // reader of the log: the message remains in Notes.
  t.publishFailed = [stays](ExportFile) { return stays; };
  t.writeFailed = [stays](const std::string&) { return stays; };
  t.categoriesFailed = [](vim::Status s) { return "Error reading categories: " + Num(s); };
  t.category = [](const std::string& c) { return c; };
  t.categoryRemoved = [](const std::string&, vim::Status s) { return "Removing category: " + Num(s); };
  t.closeFailed = "Error closing message: ";
  t.removeFailed = "Error deleting message: ";
  t.removed = "********* Message exported *********";
  return r;
}

// Takes the outbound files one by one, reads each into memory and lets ImportFile send its blocks
// and settle what becomes of the file. Sending only puts mail into the local mail box; the routing
// at the end brings it to the server.
void LnVimLink::ImportMessages() {
  const std::string outDir = Dir("OUT");
  ReadOptions options;
  options.dialect = Dialect::kLnVimLnk;
  options.rtfName = settings_.rtfFile;
  for (const fs::DirEntry& entry : fs::FindFiles(outDir, "QOR*.TXT")) {
    if (entry.is_directory) continue;
    const std::string path = fs::Join(outDir, entry.name);
    std::string bytes;
    {
      // This block ends before ImportFile is called, so the deny-all handle is closed by the time
      // that method reads and removes the same path.
      fs::File f;
      // Denying all sharing makes the open fail while another program still holds the file, so a
      // file still being written is not sent in part.
      if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &f) != fs::kOk ||
          f.ReadAll(&bytes) != fs::kOk) {
        WriteLogLine("Cannot read " + platform::display::DisplayPath(path));
        // Leaves the loop, not just this file: the files after it wait for the next session too.
        // Routing below still takes place.
        break;
      }
    }
    bool keptAll = false;
    ImportFile(path, ReadOutboundFile(bytes, options), &keptAll);
  }
  // Every session routes what the local mail box holds, also what an earlier
  // session sent but could not route; the server takes each message once.
  if (!settings_.mailbox.empty() && LocalMailWaiting()) RouteToServer();
}

// Opens the box through VIM and asks for one message; the empty set means that whatever comes
// first will do. The box is closed again before RouteToServer opens it through the Notes API.
bool LnVimLink::LocalMailWaiting() {
  vim::Handle box = 0;
  if (vim_.VIMOPENMESSAGECONTAINER(session_, "MAIL.BOX", &box) != vim::kOk) return false;
  std::set<vim::Reference> none;
  const bool waiting = NextUnseenMessage(vim_, box, none) != 0;
  vim_.VIMCLOSEMESSAGECONTAINER(box);
  return waiting;
}

// Sends the blocks; those not sent are written into a new outbound file
// before this one goes, so a failed send loses nothing.
bool LnVimLink::ImportFile(const std::string& path, const std::vector<OutboundMessage>& blocks, bool* keptAll) {
  // These point into blocks and are not copies. Their addresses serve further down to find which
  // pieces of the file belong to kept blocks, so blocks must not change meanwhile.
  std::vector<const OutboundMessage*> kept;
  std::vector<std::string> sentFiles;
  std::vector<std::string> problems;   // of the blocks kept
  bool anySent = false;
  for (const OutboundMessage& m : blocks) {
    std::vector<std::string> files;
    // ImportOne fills files only for a block that was sent, so the attachments of a kept block do
    // not get onto the list of files to remove.
    if (ImportOne(m, fs::BaseName(path), &files, &problems)) {
      anySent = true;
      for (std::string& f : files) sentFiles.push_back(std::move(f));
    } else {
      kept.push_back(&m);
    }
  }
  // A kept file carries a report of why its blocks did not go.
  auto report = [&](const std::string& file) {
    if (!WriteErrorReport(settings_.dir, file, *kept.front(), problems))
      WriteLogLine("Cannot write " + fs::NativePath(ErrorReportPath(settings_.dir, file)));
  };
  *keptAll = !blocks.empty() && kept.size() == blocks.size();
  // Nothing was sent, so the file already holds just what has to be kept and need not be
  // rewritten. A file without any block does not count as kept; it passes on and is removed at the
  // end.
  if (*keptAll) {
    report(path);
    return false;   // the file stays as it is
  }
  if (!kept.empty()) {
    std::string bytes;
    {
      std::string original;
      fs::ReadFile(path, &original);
      // The kept blocks, each from its "Message:" line as the file had it.
      std::vector<std::string> texts;
      // Text before the first "Message:" belongs to no block and is dropped. In
      // "Message:A\nMessage:B" the newline is at 9, so the first piece is the 10 characters from 0
      // and the next starts at 10; each piece keeps its closing newline.
      std::size_t start = original.find("Message:");
      while (start != std::string::npos) {
        std::size_t next = original.find("\nMessage:", start + 1);
        texts.push_back(original.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start));
        start = next == std::string::npos ? next : next + 1;
      }
      // Relies on pieces and blocks having the same order. k moves on only when a kept block is
      // met: with blocks 0, 1 and 2 and only 1 kept, texts[1] alone is written.
      std::size_t k = 0;
      for (std::size_t b = 0; b < blocks.size() && b < texts.size(); ++b)
        if (k < kept.size() && kept[k] == &blocks[b]) {
          bytes += texts[b];
          ++k;
        }
    }
    const std::string outDir = Dir("OUT");
    std::string temp = ClaimTemp(outDir);
    std::string name;
    // The kept blocks are written in full under the claimed name and get a TXT name only then, so
    // the search for QOR*.TXT cannot pick up half a file.
    if (!temp.empty() && fs::WriteFileAtomic(temp, bytes) == fs::kOk) name = Publish(temp, outDir, "TXT");
    if (name.empty()) {
      // Without a new file the original is the one copy of the kept blocks, so it stays, and so do
      // the attachments; only the temporary file goes.
      if (!temp.empty()) fs::Remove(temp);
      WriteLogLine("Cannot keep the blocks not sent; " + platform::display::DisplayPath(path) + " stays");
      return anySent;
    }
    // The report is filed under the new name, as the old file is about to go. The report belonging
    // to the old name is removed below.
    report(fs::Join(outDir, name));
  }
  // Attachments go only now, after the kept blocks have their new file; an earlier removal could
  // not be undone if that step failed.
  for (const std::string& f : sentFiles) fs::Remove(f);
  RemoveErrorReport(settings_.dir, path);
  if (fs::Remove(path) != fs::kOk) WriteLogLine("Cannot delete " + path);
  return anySent;
}

// Builds one Notes message from the header fields and items of a block and sends it only if no
// item was refused. The attachments used are reported through sentFiles after the send and are not
// deleted here, since ImportFile still has to settle the kept blocks.
bool LnVimLink::ImportOne(const OutboundMessage& message, const std::string& fileName,
                          std::vector<std::string>* sentFiles, std::vector<std::string>* problems) {
  vim::Handle msg = 0;
  vim::Status st = vim_.VIMCREATEMESSAGE(session_, "VIM_MAIL", &msg);
  if (st != vim::kOk) {
    WriteLogLine("Error creating message (" + Num(st) + ")");
    problems->push_back("a message could not be created: " + Num(st));
    return false;
  }
  // problems is shared by all blocks of the file, so its size at this point is what tells this
  // block's troubles from those of earlier ones.
  const std::size_t problemsBefore = problems->size();
  WriteLogLine("******* Importing Message *******");
  // The receipt is first set to 0; a receipt field in the header turns it to 1 later.
  vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(0)}});
  for (const HeaderField& f : message.header) {
    switch (f.kind) {
      case HeaderKind::kFrom: {
        WriteLogLine("From: " + f.value);
        st = vim_.VIMSETMESSAGEHEADER(
            msg, {{vim::kAttrSender, vim::MakeAddress(vim::Flavour::kNotes, vim::kKindSender, f.value).Bytes()}});
        // A refused sender is logged but not added to problems, so it does not hold the message
        // back. The same goes for a refused recipient below.
        if (st != vim::kOk) WriteLogLine("Error adding sender (" + Num(st) + ")");
        WriteLogLine("Date Set: " + Num(vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrDate, NotesDateValue()}})));
        break;
      }
      case HeaderKind::kSubject:
        WriteLogLine("Subject: " + f.value);
        vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrSubject, f.value}});
        break;
      case HeaderKind::kReceipt:
        WriteLogLine("Receipt Requested");
        vim_.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(1)}});
        break;
      case HeaderKind::kRecipient: {
        WriteLogLine(f.keyword + ": " + f.value);
        st = vim_.VIMSETMESSAGERECIPIENT(msg, f.recipientClass,
                                         vim::MakeAddress(vim::Flavour::kNotes, vim::kKindRecipient, f.value));
        // Shown brings a large status down to its upper half: 131072 is above 65000 and is logged
        // as 2, while 11 stays 11.
        if (st != vim::kOk) WriteLogLine("Error adding " + f.keyword + ": (" + Num(Shown(st)) + ")");
        break;
      }
    }
  }
  std::vector<std::string> files;
  for (const OutboundItem& item : message.items) {
    if (!item.isFile) {
      vim::Transfer t;
      // The text reaches VIM through a file, and each text item uses the same name. It is
      // therefore removed after the call whether the item was taken or not.
      t.fileName = Dir("VIM_IMP.TMP");
      // A failed write becomes kFailure, which skips the VIM call and ends in the same error
      // branch as an item VIM refuses.
      st = fs::WriteFileAtomic(t.fileName, TextItemBody(item)) == fs::kOk ? vim::kOk : vim::kFailure;
      if (st == vim::kOk) st = vim_.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_TEXT", 0, item.name, t);
      fs::Remove(t.fileName);
      if (st == vim::kOk) {
        WriteLogLine("Message item added OK");
      } else {
        WriteLogLine("Error adding message item (" + Num(st) + ")");
        problems->push_back("text item " + item.name + " refused: " + Num(st));
      }
      // The loop goes on after a refused item as well, so the error report lists each item that
      // failed and not just the first.
      continue;
    }
    // A bare name of OUT that is no message file; a message goes whole or
    // not at all.
    FileItemRules rules;
    rules.outDir = Dir("OUT");
    rules.messageFile = fileName;
    // A sent attachment is later deleted from OUT. Without this test an item naming a waiting
    // QOR*.TXT would have that message file sent as an attachment and then removed.
    rules.isMessageFile = [](std::string_view name) { return fs::WildcardMatch("QOR*.TXT", name); };
    std::string problem;
    vim::Transfer t;
    t.fileName = AttachmentPath(item.file, rules, &problem);
    // An empty path means the name was refused, and problem then holds the reason for both the log
    // and the report.
    if (t.fileName.empty()) {
      WriteLogLine("Attachment " + OneLine(item.file) + " " + problem + ", the message stays");
      problems->push_back("attachment " + item.name + ": " + item.file + " " + problem);
      continue;
    }
    // Rich text is handed over as an item of the text class with the type VIM_RTF; other files go
    // in as file items with an empty type.
    st = item.isRtf ? vim_.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_RTF", 0, item.name, t)
                    : vim_.VIMSETMESSAGEITEM(msg, vim::kItemFile, "", vim::kFlagsFile, item.name, t);
    if (st == vim::kOk) {
      WriteLogLine("Attachment added OK");
      files.push_back(t.fileName);
    } else {
      WriteLogLine("Error adding attachment (" + Num(st) + ")");
      problems->push_back("attachment " + item.name + " refused: " + Num(st));
    }
  }
  // If earlier blocks left 2 problems and there are still 2, this message is whole and is sent.
  // With 3 it is closed unsent and its block stays in the outbound file.
  if (problems->size() != problemsBefore) {
    vim_.VIMCLOSEMESSAGE(msg);
    return false;
  }
  st = vim_.VIMSENDMESSAGE(msg);
  if (st != vim::kOk) {
    WriteLogLine("Error sending message (" + Num(st) + ")");
    problems->push_back("a message was not sent: " + Num(st));
    vim_.VIMCLOSEMESSAGE(msg);
    return false;
  }
  WriteLogLine("******** Message sent *********");
  // The names are passed on only after a successful send; on the failing returns above they are
  // dropped, and the files stay in OUT for the next try.
  for (std::string& f : files) sentFiles->push_back(std::move(f));
  return true;
}

// Copies the whole local mail box into the server's through the Notes API and empties the local
// one only if the copy succeeded. After a failure the mail remains in the local box, where
// LocalMailWaiting finds it at the next session.
void LnVimLink::RouteToServer() {
  std::uint16_t local = 0, server = 0;
  std::uint16_t s = NAPIOPEN("MAIL.BOX", &local);
  if (s != 0) {
    WriteLogLine("Error opening MAIL.BOX " + Num(s));
    return;
  }
  WriteLogLine("MAIL.BOX open");
  s = NAPIOPEN(settings_.mailbox.c_str(), &server);
  if (s != 0) {
    WriteLogLine("Error opening " + settings_.mailbox + " " + Num(s));
    // The local box is already open when the server's cannot be reached, so it has to be closed on
    // this way out.
    NAPICLOSE(local);
    return;
  }
  WriteLogLine(settings_.mailbox + " open");
  // Kept apart from s, which the two closes below overwrite, because this result decides at the
  // end whether the local box may be emptied.
  std::uint16_t copied = NAPICOPYALLDATA(local, server);
  if (copied != 0) WriteLogLine("Error when routing mail to server: " + Num(copied));
  else WriteLogLine("Mail routed to server");
  // Both boxes are closed before the emptying, which replaces the MAIL.BOX file or opens it anew
  // through VIM.
  s = NAPICLOSE(local);
  if (s == 0) WriteLogLine("MAIL.BOX closed");
  else WriteLogLine("Error closing MAIL.BOX " + Num(s));
  s = NAPICLOSE(server);
  if (s == 0) WriteLogLine(settings_.mailbox + " closed");
  else WriteLogLine("Error closing " + settings_.mailbox + " " + Num(s));
  if (copied == 0) EmptyLocalMailBox("MAIL.BOX");
}

// Empties the box in one of two ways. With MAILBOXNEW set, the template MAILBOX.NEW of that folder
// replaces MAIL.BOX there and name is not used; otherwise the messages of the named box are
// removed one by one.
void LnVimLink::EmptyLocalMailBox(const std::string& name) {
  if (!settings_.mailboxNew.empty()) {
    WriteLogLine("Copying " + settings_.mailboxNew + "\\MAILBOX.NEW");
    // The session is closed before MAIL.BOX is replaced. Setting the handle to zero keeps
    // Terminate from closing it again if the copy fails and the program ends.
    if (session_ != 0) vim_.VIMCLOSESESSION(session_);
    session_ = 0;
    const std::string from = fs::Join(settings_.mailboxNew, "MAILBOX.NEW");
    const std::string to = fs::Join(settings_.mailboxNew, "MAIL.BOX");
    // Copied whole under a temporary name, with the file time, then renamed.
    const std::string temp = to + ".$$$";
    // The rename runs only after a complete copy, so a failed copy leaves the old MAIL.BOX in
    // place and just the temporary file has to go.
    if (!core::CopyFileBlocks(from, temp) || fs::RenameReplace(temp, to) != fs::kOk) {
      fs::Remove(temp);
      WriteLogLine("CopyFile: Error opening " + from);
      // No session is open at this point and the later transfers need one, so the connector ends
      // here with code 1.
      EndProgram(1);
      return;
    }
    vim::Status st;
    // Puts a new handle into session_, which the next mail session uses; the status is just
    // logged, by its low 16 bits.
    OpenSession(&st);
    WriteLogLine("Opening VIM session: " + Num(st & 0xFFFFu));
    return;
  }
  WriteLogLine("Opening " + name);
  vim::Handle box = 0;
  vim::Status st = vim_.VIMOPENMESSAGECONTAINER(session_, name, &box);
  if (st != vim::kOk) {
    WriteLogLine("Error opening " + name + Num(st));
    return;
  }
  // A message that cannot be removed stays in the box. The set keeps it from being returned again,
  // as otherwise the loop would never end.
  std::set<vim::Reference> tried;
  while (vim::Reference ref = NextUnseenMessage(vim_, box, tried)) {
    st = vim_.VIMREMOVEMESSAGE(box, ref);
    if (st == vim::kOk) WriteLogLine("********* Message removed from temp NSF *********");
    else WriteLogLine("Error deleting message: " + Num(st));
  }
  st = vim_.VIMCLOSEMESSAGECONTAINER(box);
  if (st != vim::kOk) WriteLogLine("Error closing " + name + Num(st));
}

}  // namespace qor::connectors::lan
