// OUT into Notes: every .TXT file of OUT is one outbound message, or one of
// the two directory triggers. A file goes only once its job is done: a
// message that Notes would not create or send keeps its file (and its
// attachment files) for the next cycle, and a trigger stays until its
// export or import ran.
#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/common/queue_files.h"
#include "connectors/lan/lnvim32/ln32_files.h"
#include "connectors/lan/lnvim32/lnvim32.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "transports/common/service.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }
// A line of the connector's log, for the steps outside the link.
void Log(transports::ServiceLog& log, const std::string& line) { log.Print(0, 0, line); }

// A whole file read through the file routines; false when it cannot be opened.
bool ReadWhole(transports::ServiceLog& log, const std::string& path, std::string* bytes) {
  fs::File f = transports::FileOpen(log, 0, path, 1);
  if (!f.IsOpen()) return false;
  std::string piece;
  while (transports::FileReadLine(log, 0, piece, 256, f) == 1) *bytes += piece;
  transports::FileClose(log, 0, f);
  return true;
}

}  // namespace

namespace {

// A file of OUT is an outbound message when it begins with a "Message:" line;
// any other .TXT there (an attachment waiting beside its message) is not.
bool IsMessageFile(const std::string& outDir, std::string_view name) {
  if (name == "EXPORT.TXT" || name == "IMPORT.TXT") return true;
  if (!fs::WildcardMatch("*.TXT", name)) return false;
  fs::File f;
  if (fs::Open(fs::Join(outDir, name), fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f) !=
      fs::kOk)
    return false;
  char head[10] = {};
  std::size_t got = 0;
  f.Read(head, sizeof head, &got);
  const std::string_view start(head, got);
  return start == "Message:\r\n" || start.starts_with("Message:\n") || start == "Message:";
}

}  // namespace

void LnVim32::ImportMessages() {
  const std::string outDir = Dir("OUT");
  for (const fs::DirEntry& entry : fs::FindFiles(outDir, "*.TXT")) {
    if (entry.is_directory) continue;
    Log(kLogFound, "Found TXT file " + entry.name);
    const std::string path = fs::Join(outDir, entry.name);
    bool done;
    if (entry.name == "EXPORT.TXT") {
      done = ExportDirectory();
    } else if (entry.name == "IMPORT.TXT") {
      done = ImportDirectory();
    } else if (!IsMessageFile(outDir, entry.name)) {
      Log(kLogTrace, entry.name + " is no message file, left alone");
      continue;
    } else {
      done = ImportFile(path);
    }
    if (done && fs::Remove(path) != fs::kOk) Log("Could not remove file " + platform::display::DisplayPath(path));
  }
}

bool LnVim32::ExportDirectory() {
  Log("Exporting users");
  Log("Names=" + settings_.names);
  std::string out;
  if (!directory_.Export(session_, settings_.names, &out)) {
    // Not whole: nothing is published and the trigger stays.
    Log("EXPORT.OUT not written: a book of NAMES could not be opened");
    return false;
  }
  const std::string target = Dir("EXPORT.OUT");
  if (!PublishDirectoryExport(target, out)) {
    Log("Error writing " + target);
    return false;
  }
  return true;
}

bool LnVim32::ImportDirectory() {
  Log("Importing users");
  std::string data;
  if (!ReadWhole(log_, Dir("IMPORT.DAT"), &data)) return false;
  return directory_.Import(session_, settings_.syncNames, data);
}

namespace {

void SetHeader(transports::ServiceLog& log, vim::Vim& vim, vim::Handle msg, const OutboundMessage& message) {
  vim.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(0)}});
  vim.VIMSETMESSAGEHEADER(msg, {{vim::kAttrDate, NotesDateValue()}});
  for (const HeaderField& f : message.header) {
    switch (f.kind) {
      case HeaderKind::kFrom: {
        Log(log, "From:" + f.value);
        vim::Status st = vim.VIMSETMESSAGEHEADER(
            msg, {{vim::kAttrSender, vim::MakeAddress(vim::Flavour::kNotes, vim::kKindSender, f.value).Bytes()}});
        if (st != vim::kOk) Log(log, "Error " + Num(st) + " setting the sender");
        break;
      }
      case HeaderKind::kSubject:
        Log(log, "Subject: " + (f.value.empty() ? f.value : f.value.substr(0, f.value.size() - 1)));
        vim.VIMSETMESSAGEHEADER(msg, {{vim::kAttrSubject, f.value}});
        break;
      case HeaderKind::kReceipt:
        Log(log, "Receipt");
        vim.VIMSETMESSAGEHEADER(msg, {{vim::kAttrReceipt, vim::U16Value(1)}});
        break;
      case HeaderKind::kRecipient: {
        const char* label = f.keyword == "cc" ? "Cc: " : f.keyword == "bc" ? "Bcc: " : "To: ";
        Log(log, label + f.value);
        vim::Status st = vim.VIMSETMESSAGERECIPIENT(msg, f.recipientClass,
                                                    vim::MakeAddress(vim::Flavour::kNotes, vim::kKindRecipient, f.value));
        if (st != vim::kOk) Log(log, "Error " + Num(st) + " adding recipient " + f.value);
        break;
      }
    }
  }
}

// What the file items of a message left to do.
struct FileItemsAdded {
  bool rtf = false;                       // a rich text took the text's place
  const OutboundItem* text = nullptr;     // one text item a message: the last one read
  std::vector<std::string> sentFiles;     // they go only after the message was sent
};

FileItemsAdded AddFileItems(transports::ServiceLog& log, vim::Vim& vim, vim::Handle msg,
                            const OutboundMessage& message, const std::string& outDir,
                            const std::string& path, std::vector<std::string>* problems) {
  FileItemsAdded added;
  for (const OutboundItem& item : message.items) {
    if (!item.isFile) {
      added.text = &item;
      continue;
    }
    // A bare name of OUT that is no message file; a message goes whole or
    // not at all.
    FileItemRules rules;
    rules.outDir = outDir;
    rules.messageFile = fs::BaseName(path);
    rules.isMessageFile = [&](std::string_view name) { return IsMessageFile(rules.outDir, name); };
    std::string problem;
    vim::Transfer t;
    t.fileName = AttachmentPath(item.file, rules, &problem);
    if (t.fileName.empty()) {
      Log(log, "Attachment " + OneLine(item.file) + " " + problem + ", the message stays");
      problems->push_back("attachment " + item.name + ": " + item.file + " " + problem);
      continue;
    }
    if (item.isRtf) {
      vim::Status st = vim.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_RTF", 0, item.name, t);
      if (st == vim::kOk) {
        Log(log, "Importing RTF Successfully");
        added.rtf = true;
        added.sentFiles.push_back(t.fileName);
      } else {
        Log(log, "Importing RTF with error: " + Num(st) + " <" + vim::StatusText(st) + ">");
        problems->push_back("rich text " + item.name + " refused: " + Num(st));
      }
    } else {
      vim::Status st = vim.VIMSETMESSAGEITEM(msg, vim::kItemFile, "", vim::kFlagsFile, item.name, t);
      if (st == vim::kOk) {
        Log(log, "Importing attachment " + item.name + " Successfully");
        added.sentFiles.push_back(t.fileName);
      } else {
        Log(log, "Importing attachment " + item.name + " with error: " + Num(st));
        problems->push_back("attachment " + item.name + " refused: " + Num(st));
      }
    }
  }
  return added;
}

// The text lines into a numbered temporary file of dir, and from there into
// the message: as a text item, or above 64000 pieces as an attachment.
void AddTextItem(transports::ServiceLog& log, vim::Vim& vim, vim::Handle msg, const OutboundItem& textItem,
                 const std::string& dir, std::vector<std::string>* problems) {
  const std::string temp = ClaimNumbered(dir, "QOR", "TMP");
  bool written = false;
  if (temp.empty()) {
    Log(log, "Error opening " + platform::display::DisplayPath(fs::Join(dir, "QOR<n>.TMP")));
  } else {
    fs::File f = transports::FileOpen(log, 0, temp, 2);
    written = f.IsOpen();
    for (const std::string& line : textItem.lines) {
      std::string l = line + "\n";
      if (written && transports::FileWriteLine(log, 0, l, f) != 1) written = false;
    }
    if (f.IsOpen()) transports::FileClose(log, 0, f);
  }
  if (!written) problems->push_back("the text could not be written to a temporary file");
  if (written) {
    vim::Transfer t;
    t.fileName = temp;
    vim::Status st;
    if (PieceCount(textItem) <= 64000) {
      st = vim.VIMSETMESSAGEITEM(msg, vim::kItemText, "VIM_TEXT", 0, textItem.name, t);
      Log(log, st == vim::kOk ? std::string("Importing text item") : "Importing text item with error: " + Num(st));
    } else {
      st = vim.VIMSETMESSAGEITEM(msg, vim::kItemFile, "", vim::kFlagsFile, textItem.name, t);
      Log(log, st == vim::kOk ? std::string("Importing text item Successfully as an attachment")
                         : "Importing text item with error: " + Num(st));
    }
    if (st != vim::kOk) problems->push_back("text item " + textItem.name + " refused: " + Num(st));
  }
  if (!temp.empty()) fs::Remove(temp);
}

}  // namespace

bool LnVim32::ImportFile(const std::string& path) {
  std::string bytes;
  if (!ReadWhole(log_, path, &bytes)) {
    Log(kLogTrace, "Error opening file " + platform::display::DisplayPath(path));
    return false;
  }
  ReadOptions options;
  options.dialect = Dialect::kLnVim32;
  options.rtfName = settings_.rtfFile;
  std::vector<OutboundMessage> blocks = ReadOutboundFile(bytes, options);
  if (blocks.empty()) {
    // An empty file holds no message; there is nothing to keep.
    Log("No message in " + platform::display::DisplayPath(path));
    return true;
  }
  const OutboundMessage& message = blocks.front();

  Log("");
  Log("----------------Importing message-----------------");
  Log("");
  // A message that is kept gets a report of why.
  std::vector<std::string> problems;
  auto keep = [&](vim::Handle msg) {
    if (msg != 0) vim_.VIMCLOSEMESSAGE(msg);
    if (!WriteErrorReport(settings_.dir, path, message, problems))
      Log("Error writing " + fs::NativePath(ErrorReportPath(settings_.dir, path)));
    return false;
  };
  vim::Handle msg = 0;
  vim::Status st = vim_.VIMCREATEMESSAGE(session_, "VIM_MAIL", &msg);
  if (st != vim::kOk) {
    Log("Error creating message: " + Num(st) + "; " + platform::display::DisplayPath(path) + " stays");
    problems.push_back("the message could not be created: " + Num(st));
    return keep(0);
  }
  SetHeader(log_, vim_, msg, message);
  const FileItemsAdded added = AddFileItems(log_, vim_, msg, message, Dir("OUT"), path, &problems);
  if (!problems.empty()) return keep(msg);
  if (!added.rtf && added.text != nullptr) {
    AddTextItem(log_, vim_, msg, *added.text, settings_.dir, &problems);
    if (!problems.empty()) return keep(msg);
  }

  st = vim_.VIMSENDMESSAGE(msg);
  if (st != vim::kOk) {
    Log("Error sending message: " + Num(st) + "; " + platform::display::DisplayPath(path) + " stays");
    problems.push_back("the message was not sent: " + Num(st));
    return keep(msg);
  }
  Log("Message imported OK");
  for (const std::string& f : added.sentFiles) fs::Remove(f);
  RemoveErrorReport(settings_.dir, path);
  return true;
}

}  // namespace qor::connectors::lan
