// The text message the engine and the LAN connectors hand each other: a
// "Message:" block of header lines, "Contents:", then text and file items.
// One grammar in three dialects (the cc:Mail connector, the 16-bit and the
// 32-bit Notes connectors) that differ in blocks per file, in how values are
// cut from their lines and in the order and form of items. Plain code: the
// connectors make the store calls from what these routines give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::connectors::lan {

enum class Dialect { kCcVimLnk, kLnVimLnk, kLnVim32 };

// Recipient classes of the store, as the header lines ask for them.
inline constexpr std::uint32_t kRcptTo = 97;
inline constexpr std::uint32_t kRcptCc = 10;
inline constexpr std::uint32_t kRcptHeaderTo = 263;
inline constexpr std::uint32_t kRcptHeaderCc = 264;
inline constexpr std::uint32_t kRcptBcc = 9;

// ---- outbound files (the engine's, read by the connectors) ----------------

enum class HeaderKind { kFrom, kSubject, kReceipt, kRecipient };
struct HeaderField {
  HeaderKind kind = HeaderKind::kFrom;
  std::string value;
  std::uint32_t recipientClass = 0;   // for kRecipient
  std::string keyword;                // "To", "cc" or "bc" for kRecipient
};
struct OutboundItem {
  bool isFile = false;
  std::string name;
  std::vector<std::string> lines;     // a text item's lines, without line ends
  std::string file;                   // a file item's file line as written
  bool isRtf = false;                 // a file item that is the rich-text body
};
struct OutboundMessage {
  std::vector<HeaderField> header;    // in file order
  std::vector<OutboundItem> items;
};
struct ReadOptions {
  Dialect dialect = Dialect::kCcVimLnk;
  std::string rtfName;                // the RTF setting ("" = none)
  // Applied to each header line before it is looked at (cc:Mail: the output
  // conversion table); none when empty.
  std::function<std::string(std::string_view)> mapHeader;
};
// The messages of an outbound file: the first block for the cc:Mail and the
// 32-bit Notes dialects, every block for the 16-bit Notes dialect. Lines are
// never cut. A text item whose size line is a number holds the lines that
// make up that many bytes, whatever they begin with; without one it ends at
// the next item or "Message:" line.
std::vector<OutboundMessage> ReadOutboundFile(std::string_view bytes, const ReadOptions& options);
// The text of a text item as the connector stores it: each line and CR LF,
// each line first through map when one is given.
std::string TextItemBody(const OutboundItem& item, const std::function<std::string(std::string_view)>& map = {});
// The 32-bit Notes dialect reads lines in pieces of 256 bytes: how many.
std::size_t PieceCount(const OutboundItem& item);

// ---- inbound files (written by the connectors, read by the engine) --------

enum class RecipientLine { kTo, kCc, kBc, kRoutingTo, kPlusCc };
struct InboundRecipient {
  RecipientLine line = RecipientLine::kTo;
  bool headerOnly = false;            // written with a leading "*"
  std::string address;
};
enum class ItemKind { kText, kRtf, kFile };
struct InboundItem {
  ItemKind kind = ItemKind::kText;
  std::string name;                   // text item or file item name; kRtf: the RTF setting
  std::uint64_t size = 0;             // a text item's size in the store (the file's size line counts the bytes written)
  std::string text;                   // a text item's text
  std::string file;                   // a file item's file line
};
struct InboundMessage {
  std::string from;
  std::string subject;
  bool receipt = false;
  std::vector<InboundRecipient> recipients;
  std::vector<InboundItem> items;     // in the store's order
};
// The file of one message in the dialect. Recipients go To, cc, bc, then the
// routing lines; items in the store's order (cc:Mail) or texts, rich texts,
// files (Notes). Texts that come from the store (addresses, subject, names,
// file lines) cannot end a line: CR, LF and NUL in them become blanks. A text
// line that would read as an item or "Message:" line is written behind a
// ">", and the size line counts the text's bytes as written.
std::string FormatInboundFile(const InboundMessage& message, Dialect dialect);
// CR, LF and NUL become blanks.
std::string OneLine(std::string_view text);
// The text item of a read receipt coming in from Notes.
InboundItem ReadReceiptItem(std::string_view subject, Dialect dialect);

}  // namespace qor::connectors::lan
