// Notes into the gateway: each message of the mail router database becomes
// one inbound file of IN, with its rich text and attachments beside it. The
// files are written whole under claimed names and only then given their
// QOR<n>.TMP, ATT<n>.TMP and RTF<n>.TMP names; a message leaves Notes (or
// loses its categories) only after that, and a message that cannot be taken
// whole stays in Notes and is not tried again in the same cycle.
#include <set>

#include "connectors/lan/common/inbound_files.h"
#include "connectors/lan/common/message_export.h"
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
  const ExportRules rules = MessageExportRules();
  while (vim::Reference ref = NextUnseenMessage(vim_, box, seen, "VIM_MAIL")) ExportOne(vim_, box, ref, rules);
  vim_.VIMCLOSEMESSAGECONTAINER(box);
}

// The texts and names of this connector; the steps are the shared ones.
ExportRules LnVim32::MessageExportRules() const {
  const std::string inDir = Dir("IN");
  auto shown = [inDir](std::string_view name) { return platform::display::DisplayPath(fs::Join(inDir, name)); };
  auto prefix = [](ExportFile f) {
    return f == ExportFile::kMessage ? "QOR" : f == ExportFile::kRtf ? "RTF" : "ATT";
  };
  ExportRules r = BaseExportRules(Dialect::kLnVim32, inDir, Dir("VIM_EXP.TMP"), settings_.rtfFile,
                                  [this](const std::string& line) { Log(line); });
  r.trace = [this](const std::string& line) { Log(kLogTrace, line); };
  r.claimMessageFirst = true;
  r.prepare = true;
  r.refusedType = "VIM_NDLR";
  r.notesTypes = true;
  r.fromDomain = FromDomainItem::kAnyCase;
  r.routing.matches = Ln32RoutingMatches;
  r.routing.oneLineAddresses = true;
  r.routing.longerAddressWins = true;
  r.routing.starWithoutRouting = true;
  r.routing.unmatchedLine = RecipientLine::kPlusCc;
  // ENUM.$$$ in DIR shows the routing recipients; the marks stay in memory.
  r.routing.onEntries = [this](const std::vector<std::string>& entries) {
    std::string lines;
    for (const std::string& e : entries) lines += e + "\r\n";
    fs::WriteFileAtomic(Dir("ENUM.$$$"), lines);
  };
  r.isText = [](const vim::ItemInfo& item) { return item.itemClass == vim::kItemText; };
  r.publish = [inDir, prefix](const std::string& temp, ExportFile f, const std::string&) {
    return PublishNumbered(temp, inDir, prefix(f), "TMP");
  };
  r.writeMessageFile = [this](const std::string& path, const std::string& bytes) {
    fs::File out = transports::FileOpen(log_, 0, path, 2);
    std::string text = bytes;
    bool written = out.IsOpen() && transports::FileWriteLine(log_, 0, text, out) == 1;
    if (out.IsOpen()) transports::FileClose(log_, 0, out);
    return written;
  };
  r.categories = true;

  ExportTexts& t = r.texts;
  t.banner = "-------------------- Exporting message --------------------";
  t.opened = "Opened : ";
  t.openFailed = "Error opening message: ";
  t.refused = [](const std::string& type) { return type + " not supported"; };
  t.typeFound = [](const std::string& type) { return "message of type " + type + " found"; };
  t.fromDomain = [](const std::string& d) { return "FromDomain: " + OneLine(d); };
  t.noFromDomain = [](vim::Status s) { return "Error retrieving FromDomain: " + Num(s); };
  t.labels = {"To: ", "Cc: ", "Bcc: "};
  t.unmatchedRouting = "+cc: ";
  t.searching = "Searching RCPT";
  t.testing = "Testing: ";
  t.searched = "Done searching RCPT";
  t.rcptTo = "RCPT TO: ";
  t.textItem = "Text item: ";
  auto retrieving = [](const vim::ItemInfo& item, vim::Status s) {
    return "Error retrieving " + OneLine(item.name) + ": " + Num(s);
  };
  t.textFailed = retrieving;
  t.fetchFailed = retrieving;
  t.fetching = [rtf = settings_.rtfFile](const vim::ItemInfo& item, ExportFile f, const std::string&) {
    if (f == ExportFile::kRtf) return "RTF File item: " + rtf;
    return "File item: " + OneLine(item.name) + " (" + Num(item.size) + " bytes)";
  };
  t.claimFailed = [shown, prefix](ExportFile f) { return "Error opening " + shown(std::string(prefix(f)) + ".TMP"); };
  t.publishFailed = [shown, prefix](ExportFile f) {
    return "Error opening " + shown(std::string(prefix(f)) + "<n>.TMP") + "; the message stays in Notes";
  };
  t.writeFailed = [](const std::string& temp) { return "Error writing " + temp + "; the message stays in Notes"; };
  t.categoriesFailed = [](vim::Status s) { return "VIM Error " + Num(s); };
  t.categoryRemoved = [](const std::string& c, vim::Status s) { return "Category " + c + " removed " + Num(s); };
  t.removeFailed = "Error deleting message: ";
  t.removed = "Message exported and deleted";
  return r;
}

}  // namespace qor::connectors::lan
