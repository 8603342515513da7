// Notes into the gateway: each message of the mail router database becomes
// one inbound file of IN, with its rich text and attachments beside it. The
// files are written whole under claimed names and only then given their
// QOR<n>.TMP, ATT<n>.TMP and RTF<n>.TMP names; a message leaves Notes (or
// loses its categories) only after that, and a message that cannot be taken
// whole stays in Notes and is not tried again in the same cycle.
#include <set>

#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/lnvim32/ln32_files.h"
#include "connectors/lan/lnvim32/lnvim32.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "transports/common/service.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;
namespace text = platform::text;

namespace {

std::string Num(std::uint64_t s) { return std::to_string(s); }
void Log(int level, const std::string& line) { transports::Log().Print(0, level, line); }
void Log(const std::string& line) { Log(0, line); }

std::string UpToNul(std::string s) {
  std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

}  // namespace

void LnVim32::ExportMessages() {
  if (!settings_.receive) {
    Log("Export disabled");
    return;
  }
  vim::Handle box = 0;
  vim::Status st = vim_.VIMOPENMESSAGECONTAINER(session_, settings_.qor, &box);
  if (st != vim::kOk) {
    Log("Error " + Num(st >> 16) + " opening " + settings_.qor);
    return;
  }
  // Each pass starts at position zero; a message handled or refused in this
  // cycle is stepped over, so none comes twice.
  std::set<vim::Reference> seen;
  while (vim::Reference ref = NextUnseenMessage(vim_, box, seen, "VIM_MAIL")) ExportOne(box, ref);
  vim_.VIMCLOSEMESSAGECONTAINER(box);
}

bool LnVim32::ExportOne(vim::Handle box, vim::Reference ref) {
  const std::string inDir = Dir("IN");
  // Claimed first: the message is written here, then renamed into place.
  const std::string temp = ClaimTemp(inDir);
  if (temp.empty()) {
    Log("Error opening " + platform::display::DisplayPath(fs::Join(inDir, "QOR.TMP")));
    return false;
  }
  Log("Opened : " + temp);
  std::vector<std::string> files;   // this message's files, temporary or published
  auto dropFiles = [&] {
    fs::Remove(temp);
    for (const std::string& f : files) fs::Remove(f);
  };

  vim_.VIMPREPAREMESSAGE(box, ref);
  Log("-------------------- Exporting message --------------------");
  vim::Handle msg = 0;
  vim::Status st = vim_.VIMOPENMESSAGE(box, ref, &msg);
  if (st != vim::kOk) {
    Log("Error opening message: " + Num(st));
    dropFiles();
    return false;
  }
  auto giveUp = [&] {
    vim_.VIMCLOSEMESSAGE(msg);
    dropFiles();
    return false;
  };
  std::vector<vim::Attribute> header{
      {vim::kAttrType, "", 33}, {vim::kAttrSender, "", 0}, {vim::kAttrSubject, "", 256}, {vim::kAttrReceipt, "", 2}};
  vim_.VIMGETMESSAGEHEADER(msg, header);
  const std::string type = UpToNul(header[0].value);
  if (text::EqualsNoCase(type, "VIM_NDLR")) {
    Log(type + " not supported");
    return giveUp();
  }
  Log(kLogTrace, "message of type " + type + " found");

  // FromDomain, a named header item.
  std::string fromDomain;
  {
    vim::Status got = vim::kNotFound;
    for (const vim::ItemInfo& item : MessageItems(vim_, msg, vim::kItemHeader)) {
      if (!text::EqualsNoCase(item.name, "FROMDOMAIN")) continue;
      vim::Transfer t;
      t.size = 256;
      got = vim_.VIMGETMESSAGEITEM(msg, item.ref, "", 0, t);
      if (got == vim::kOk) fromDomain = UpToNul(t.buffer).substr(0, 255);
      break;
    }
    if (got == vim::kOk) Log("FromDomain: " + OneLine(fromDomain));
    else Log("Error retrieving FromDomain: " + Num(got));
  }

  // The routing recipients, every one of them: ENUM.$$$ in DIR shows them,
  // the marks are kept beside them in memory.
  struct Entry {
    std::string address;
    bool used = false;
  };
  std::vector<Entry> routing;
  for (const std::string& a : RecipientAddresses(vim_, msg, vim::kClassRouting)) routing.push_back({OneLine(a), false});
  {
    std::string lines;
    for (const Entry& e : routing) lines += e.address + "\r\n";
    fs::WriteFileAtomic(Dir("ENUM.$$$"), lines);
  }

  InboundMessage in;
  in.from = vim::AddressText(vim::Flavour::kNotes, vim::AddressRecord::FromBytes(header[1].value)) + " @ " + fromDomain;
  in.subject = UpToNul(header[2].value);
  in.receipt = vim::ValueU32(header[3].value) == 1;
  Log("From: " + OneLine(in.from));
  Log("Subject: " + OneLine(in.subject));

  struct Class {
    std::uint32_t cls;
    RecipientLine line;
    const char* label;
  } classes[] = {{vim::kClassTo, RecipientLine::kTo, "To: "},
                 {vim::kClassCc, RecipientLine::kCc, "Cc: "},
                 {vim::kClassBcc, RecipientLine::kBc, "Bcc: "}};
  for (const Class& c : classes) {
    for (std::string address : RecipientAddresses(vim_, msg, c.cls)) {
      address = OneLine(address);
      Log(kLogTrace, "Searching RCPT");
      Entry* match = nullptr;
      for (Entry& e : routing) {
        Log(kLogTrace, "Testing: " + e.address);
        if (Ln32RoutingMatches(address, e.address)) {
          match = &e;
          break;
        }
      }
      Log(kLogTrace, "Done searching RCPT");
      if (match != nullptr) {
        match->used = true;
        // The longer of the two names the recipient best.
        if (match->address.size() >= address.size()) address = match->address;
        Log(c.label + address);
      } else {
        Log(std::string("*") + c.label + address);
      }
      Log(kLogTrace, "RCPT TO: " + address);
      in.recipients.push_back({c.line, match == nullptr, std::move(address)});
    }
  }
  for (const Entry& e : routing) {
    if (e.used) continue;
    Log("+cc: " + e.address);
    in.recipients.push_back({RecipientLine::kPlusCc, false, e.address});
  }

  // Items. A fetch that fails takes this message's files away; the message
  // stays in Notes.
  struct Fetched {
    std::string temp;
    std::size_t item;
    const char* prefix;
  };
  std::vector<Fetched> fetched;
  auto fetchFile = [&](const vim::ItemInfo& item, std::string_view itemType, std::uint32_t flags, const char* prefix) {
    std::string file = ClaimTemp(inDir);
    if (file.empty()) {
      Log("Error opening " + platform::display::DisplayPath(fs::Join(inDir, std::string(prefix) + ".TMP")));
      return false;
    }
    files.push_back(file);
    fetched.push_back({file, in.items.size(), prefix});
    vim::Transfer t;
    t.fileName = file;
    vim::Status s = vim_.VIMGETMESSAGEITEM(msg, item.ref, itemType, flags, t);
    if (s != vim::kOk) {
      Log("Error retrieving " + OneLine(item.name) + ": " + Num(s));
      return false;
    }
    return true;
  };
  if (text::EqualsNoCase(type, "VIM_RTRC")) {
    in.items.push_back(ReadReceiptItem(in.subject, Dialect::kLnVim32));
  } else {
    std::vector<vim::ItemInfo> texts, attachments;
    for (vim::ItemInfo& item : MessageItems(vim_, msg, vim::kItemAny))
      (item.itemClass == vim::kItemText ? texts : attachments).push_back(std::move(item));
    for (const vim::ItemInfo& item : texts) {
      Log("Text item: " + OneLine(item.name));
      vim::Transfer t;
      t.fileName = Dir("VIM_EXP.TMP");
      vim::Status s = vim_.VIMGETMESSAGEITEM(msg, item.ref, "VIM_TEXT", 0, t);
      std::string body;
      bool read = s == vim::kOk && fs::ReadFile(t.fileName, &body) == fs::kOk;
      fs::Remove(t.fileName);
      if (!read) {
        Log("Error retrieving " + OneLine(item.name) + ": " + Num(s));
        return giveUp();
      }
      in.items.push_back({ItemKind::kText, item.name, item.size, std::move(body), ""});
    }
    if (!settings_.rtfFile.empty())
      for (const vim::ItemInfo& item : texts) {
        Log("RTF File item: " + settings_.rtfFile);
        if (!fetchFile(item, "VIM_RTF", 0, "RTF")) return giveUp();
        in.items.push_back({ItemKind::kRtf, settings_.rtfFile, 0, "", ""});
      }
    for (const vim::ItemInfo& item : attachments) {
      Log("File item: " + OneLine(item.name) + " (" + Num(item.size) + " bytes)");
      if (!fetchFile(item, "", vim::kFlagsFile, "ATT")) return giveUp();
      in.items.push_back({ItemKind::kFile, item.name, 0, "", ""});
    }
  }

  // The item files take their names first, then the message file.
  for (Fetched& f : fetched) {
    std::string name = PublishNumbered(f.temp, inDir, f.prefix, "TMP");
    if (name.empty()) {
      Log("Error opening " + platform::display::DisplayPath(fs::Join(inDir, std::string(f.prefix) + "<n>.TMP")) + "; the message stays in Notes");
      return giveUp();
    }
    std::string published = fs::Join(inDir, name);
    for (std::string& file : files)
      if (file == f.temp) file = published;
    in.items[f.item].file = name;
  }
  {
    fs::File out = transports::FileOpen(0, temp, 2);
    std::string bytes = FormatInboundFile(in, Dialect::kLnVim32);
    bool written = out.IsOpen() && transports::FileWriteLine(0, bytes, out) == 1;
    if (out.IsOpen()) transports::FileClose(0, out);
    if (!written) {
      Log("Error writing " + temp + "; the message stays in Notes");
      return giveUp();
    }
  }
  const std::string name = PublishNumbered(temp, inDir, "QOR", "TMP");
  if (name.empty()) {
    Log("Error opening " + platform::display::DisplayPath(fs::Join(inDir, "QOR<n>.TMP")) + "; the message stays in Notes");
    return giveUp();
  }
  files.push_back(fs::Join(inDir, name));
  // From here the message is in the gateway: should Notes refuse to let it
  // go, the files are taken back, so that it comes once, in a later cycle.
  auto withdraw = [&] {
    for (const std::string& f : files) fs::Remove(f);
    return false;
  };

  vim::Attribute category{vim::kAttrCategory, "", 256};
  vim::Position cpos = 0;
  bool found = false, more = false;
  st = vim_.VIMENUMERATEMESSAGEHEADERATTRS(msg, vim::kAttrCategory, &cpos, category, &found, &more);
  if (st != vim::kOk) {
    // Whether it carries categories is not known: it is neither removed nor
    // filed in this cycle.
    Log("VIM Error " + Num(st));
    vim_.VIMCLOSEMESSAGE(msg);
    return withdraw();
  }
  if (found) {
    vim_.VIMCLOSEMESSAGE(msg);
    vim::Status s = vim_.VIMREMOVEMESSAGECATEGORY(box, ref, category.value);
    Log("Category " + OneLine(category.value) + " removed " + Num(s));
    if (s != vim::kOk) return withdraw();
    // Bounded: each round removes one category or stops.
    for (int round = 0; round < 1000 && more; ++round) {
      if (vim_.VIMOPENMESSAGE(box, ref, &msg) != vim::kOk) break;
      cpos = 0;
      category = {vim::kAttrCategory, "", 256};
      found = more = false;
      vim_.VIMENUMERATEMESSAGEHEADERATTRS(msg, vim::kAttrCategory, &cpos, category, &found, &more);
      vim_.VIMCLOSEMESSAGE(msg);
      if (!found) break;
      s = vim_.VIMREMOVEMESSAGECATEGORY(box, ref, category.value);
      Log("Category " + OneLine(category.value) + " removed " + Num(s));
      if (s != vim::kOk) break;
    }
    return true;
  }
  vim_.VIMCLOSEMESSAGE(msg);
  st = vim_.VIMREMOVEMESSAGE(box, ref);
  if (st != vim::kOk) {
    Log("Error deleting message: " + Num(st));
    return withdraw();
  }
  Log("Message exported and deleted");
  return true;
}

}  // namespace qor::connectors::lan
