// One message of a VIM store into the gateway's IN directory, as the LAN
// connectors take it: the header, the FromDomain item of the Notes stores,
// the recipients (matched against the routing recipients in Notes), the
// items, then the files, item files first and the message file last, and
// only then the message let go of (its categories taken away, or the message
// removed). A message that cannot be taken whole, or that the store will not
// let go of, leaves no file behind and stays in the store.
//
// Each connector logs its own texts and names its files its own way; those
// come in ExportRules. A text function left empty logs no line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/lan/common/message_file.h"
#include "platform/vim/vim.h"

namespace qor::connectors::lan {

// The files a message brings into IN.
enum class ExportFile { kMessage, kRtf, kAttachment };

// How the FromDomain header item is found.
enum class FromDomainItem { kNone, kExactName, kAnyCase };

// What is logged, and when. Plain texts are logged followed by the value
// their comment names; "" logs nothing.
struct ExportTexts {
  std::string banner;                 // before the message is opened
  std::string opened;                 // + the message file claimed first
  std::string openFailed;             // + status
  std::function<std::string(const std::string& type)> refused;   // a type not taken
  std::function<std::string(const std::string& type)> typeFound;  // trace
  std::function<std::string(const std::string& domain)> fromDomain;
  std::function<std::string(platform::vim::Status)> noFromDomain;
  std::string from = "From: ";        // + sender, as the store gave it
  std::string subject = "Subject: ";  // + subject, as the store gave it
  std::string messageType;            // + the normalised type, after the recipients

  // Recipients: the labels of To, cc and bc as logged.
  std::array<std::string, 3> labels{"To: ", "cc: ", "bc: "};
  bool logStar = true;                // a header-only recipient is logged with "*"
  std::string unmatchedRouting;       // + a routing address no recipient matched
  // Trace lines of the routing match.
  std::string searching, testing, searched, rcptTo;

  // Text items.
  std::string textItem;               // + name, before the fetch
  std::function<std::string(const platform::vim::ItemInfo&, platform::vim::Status)> textFailed;
  std::string textFetched;
  // Rich-text and attachment files: before the fetch (planned: the name the
  // file is meant to get, where the connector plans one).
  std::function<std::string(const platform::vim::ItemInfo&, ExportFile, const std::string& planned)> fetching;
  std::function<std::string(ExportFile)> claimFailed;
  std::function<std::string(const platform::vim::ItemInfo&, platform::vim::Status)> fetchFailed;
  std::string fetched;
  std::function<std::string(ExportFile)> publishFailed;
  std::function<std::string(const std::string& temp)> writeFailed;

  // Letting go.
  std::function<std::string(platform::vim::Status)> categoriesFailed;
  std::function<std::string(const std::string& category)> category;   // the first one found
  std::function<std::string(const std::string& category, platform::vim::Status)> categoryRemoved;
  std::string closeFailed;            // + status
  std::string closed;
  std::string removeFailed;           // + status
  std::string removed;
};

// The Notes connectors' routing match: every To, cc and bc recipient is
// compared with the routing recipients; a routing recipient none matched
// comes in as a recipient of its own.
struct RoutingRules {
  std::function<bool(std::string_view recipient, std::string_view entry)> matches;
  bool oneLineAddresses = false;      // addresses and entries taken through OneLine
  bool entryMatchesOnce = false;      // a matched entry is not compared again
  bool longerAddressWins = false;     // a match comes in under the longer of the two
  bool starWithoutRouting = false;    // with no routing recipient every one is header-only
  RecipientLine unmatchedLine = RecipientLine::kRoutingTo;
  std::function<std::string(const std::string& entry)> unmatchedAddress;   // empty: the entry
  std::function<void(const std::vector<std::string>& entries)> onEntries;  // the entries as read
};

// A recipient as a connector that judges each one itself brings it in.
struct JudgedRecipient {
  bool headerOnly = false;
  std::string line;
};

struct ExportRules {
  Dialect dialect = Dialect::kLnVimLnk;
  std::string inDir;
  std::string scratchFile;            // a text item is fetched into it
  std::string rtfFile;                // "": no rich-text files
  std::function<void(const std::string& line)> log;
  std::function<void(const std::string& line)> trace;   // empty: no trace lines
  ExportTexts texts;

  bool claimMessageFirst = false;     // the message file is claimed before the message is opened
  bool prepare = false;               // VIMPREPAREMESSAGE before the open
  std::string refusedType;            // a type that is not taken ("" none)
  bool notesTypes = false;            // VIM_RTRC gives the receipt item, VIM_NDLR no items
  FromDomainItem fromDomain = FromDomainItem::kNone;

  // Recipients: judge set, each one with its full name through judge;
  // otherwise matched against the routing recipients by routing.
  std::function<JudgedRecipient(const std::string& address, const std::string& fullName)> judge;
  RoutingRules routing;

  // Items: which are text items, and whether each text item's rich text
  // follows it at once (else all texts, then all rich texts, then files).
  std::function<bool(const platform::vim::ItemInfo&)> isText;
  bool rtfBesideEachText = false;
  std::function<std::string(std::string_view)> headerIn;   // from, subject, file names; empty: as they are
  std::function<std::string(std::string_view)> bodyIn;     // text item bodies; empty: as they are

  // Files: the name planned for an item file (empty: none), the final name
  // of a whole file ("" when none could be given), and whether an item's
  // file line is the path (else the bare name).
  std::function<std::string(ExportFile)> plan;
  std::function<std::string(const std::string& temp, ExportFile, const std::string& planned)> publish;
  bool itemFileIsPath = false;
  std::function<bool(const std::string& path, const std::string& bytes)> writeMessageFile;   // empty: written whole

  bool categories = false;            // a message with categories loses them instead of going
  bool stopWhenCloseFails = false;    // a message that cannot be closed is not removed
};

// The rules a connector starts from: its dialect, its IN directory and
// scratch file, its rich-text name and its log.
ExportRules BaseExportRules(Dialect dialect, std::string inDir, std::string scratchFile, std::string rtfFile,
                            std::function<void(const std::string& line)> log);

// Takes the message ref of the open container box in; true when it came in
// whole and the store let go of it.
bool ExportOne(platform::vim::Vim& vim, platform::vim::Handle box, platform::vim::Reference ref,
               const ExportRules& rules);

}  // namespace qor::connectors::lan
