#include "connectors/lan/common/message_file.h"

#include <algorithm>

#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace {

// A line of the file: its text without the line end, and as read (with it).
struct Line {
  std::string_view text;
  std::string_view raw;
};

// Each line with and without its end, unlike platform::text::SplitLines.
std::vector<Line> SplitRawLines(std::string_view bytes) {
  std::vector<Line> lines;
  while (!bytes.empty()) {
    std::size_t lf = bytes.find('\n');
    std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    std::string_view raw = bytes.substr(0, end);
    std::string_view text = raw;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back({text, raw});
    bytes.remove_prefix(end);
  }
  return lines;
}

std::string_view From(std::string_view text, std::size_t pos) {
  return pos >= text.size() ? std::string_view() : text.substr(pos);
}

// The value of a From or recipient line: two characters after the first
// colon in the 16-bit dialects (the blank is skipped), right after it in the
// 32-bit one (the blank stays).
std::string ValueAfterColon(std::string_view line, Dialect dialect) {
  std::size_t colon = line.find(':');
  return std::string(From(line, colon + (dialect == Dialect::kLnVim32 ? 1 : 2)));
}

std::string SubjectValue(std::string_view line, Dialect dialect) {
  switch (dialect) {
    case Dialect::kCcVimLnk: return std::string(From(line, 9).substr(0, 256));
    case Dialect::kLnVimLnk: return std::string(From(line, 9));
    case Dialect::kLnVim32: {
      // One blank is added first, so a subject ends in one blank; a line
      // with nothing after "Subject:" gives an empty subject.
      std::string value(From(line, 9));
      if (value.empty() || value == " ") return {};
      return value + " ";
    }
  }
  return {};
}

// cc:Mail recipient lines: runs of blanks become one, trailing blanks go.
std::string SqueezeBlanks(std::string line) {
  std::size_t pos;
  while ((pos = line.find("  ")) != std::string::npos) line.erase(pos, 1);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool HeaderLine(std::string_view line, Dialect dialect, HeaderField* field) {
  struct Recipient {
    std::string_view keyword;
    std::uint32_t cls;
    std::string_view name;
  };
  static constexpr Recipient kRecipients[] = {
      {"To:", kRcptTo, "To"},         {"*To:", kRcptHeaderTo, "To"}, {"cc:", kRcptCc, "cc"},
      {"*cc:", kRcptHeaderCc, "cc"}, {"bc:", kRcptBcc, "bc"},
  };
  if (line.starts_with("From:")) {
    *field = {HeaderKind::kFrom, ValueAfterColon(line, dialect), 0, {}};
    return true;
  }
  if (line.starts_with("Subject:")) {
    *field = {HeaderKind::kSubject, SubjectValue(line, dialect), 0, {}};
    return true;
  }
  if (line.starts_with("Receipt Requested") || line.starts_with("RRQ")) {
    *field = {HeaderKind::kReceipt, {}, 0, {}};
    return true;
  }
  for (const Recipient& r : kRecipients) {
    if (!line.starts_with(r.keyword)) continue;
    const std::string squeezed = dialect == Dialect::kCcVimLnk ? SqueezeBlanks(std::string(line)) : std::string(line);
    *field = {HeaderKind::kRecipient, ValueAfterColon(squeezed, dialect), r.cls, std::string(r.name)};
    return true;
  }
  return false;
}

bool IsItemLine(std::string_view text) { return text.starts_with("Text item:") || text.starts_with("File item:"); }

// A text item's size line: a decimal number, blanks around it allowed. A
// number too large for the counter counts as the rest of the file.
bool SizeLine(std::string_view text, std::uint64_t* size) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *size = n;
  return true;
}

// A text line a reader would take for the start of an item or a block.
bool ReadsAsMarker(std::string_view text) {
  return IsItemLine(text) || text.starts_with("Message:");
}

// Reads one block from lines[i] (just after its "Message:" line) into
// message; returns the index after it. With joinBlocks set the items go on
// past later "Message:" lines to the end of the file.
std::size_t ReadBlock(const std::vector<Line>& lines, std::size_t i, const ReadOptions& o, bool joinBlocks,
                      OutboundMessage* message) {
  const Dialect d = o.dialect;
  for (; i < lines.size(); ++i) {
    // Only a real line end (CR LF or LF) comes off, in every dialect.
    std::string line(lines[i].text);
    if (line == "Contents:") break;
    if (o.mapHeader) line = o.mapHeader(line);
    HeaderField field;
    if (HeaderLine(line, d, &field)) message->header.push_back(std::move(field));
  }
  if (i < lines.size()) ++i;                           // "Contents:"
  if (d == Dialect::kLnVim32 && i < lines.size()) ++i;  // the empty line after it
  while (i < lines.size()) {
    std::string_view text = lines[i].text;
    if (text == "Message:" && !joinBlocks) return i;
    if (text.starts_with("Text item:")) {
      OutboundItem item;
      std::string_view name = From(text, 10);
      if (d == Dialect::kLnVim32 && name.starts_with(" ")) name.remove_prefix(1);
      item.name = std::string(name);
      std::uint64_t size = 0;
      bool sized = i + 1 < lines.size() && SizeLine(lines[i + 1].text, &size);
      i += 2;  // the item line and its size line
      if (sized) {
        // The size line says where the text ends: a line inside it is text,
        // whatever it begins with. A count that ends inside a line does not
        // measure this text (a writer that took the size from elsewhere):
        // the text then ends at the next item line, so none of it is lost
        // and no item after it is taken for text.
        std::uint64_t taken = 0;
        std::size_t end = i;
        for (; end < lines.size() && taken < size; ++end) taken += lines[end].raw.size();
        sized = taken == size || end == lines.size();
        if (sized) {
          for (; i < end; ++i) item.lines.emplace_back(lines[i].text);
        }
      }
      if (!sized) {
        for (; i < lines.size(); ++i) {
          std::string_view t = lines[i].text;
          if (IsItemLine(t) || t == "Message:") break;
          item.lines.emplace_back(t);
        }
      }
      message->items.push_back(std::move(item));
      continue;
    }
    if (text.starts_with("File item:")) {
      OutboundItem item;
      item.isFile = true;
      item.name = std::string(From(text, 11));
      if (!o.rtfName.empty())
        item.isRtf = d == Dialect::kLnVim32 ? platform::text::StartsWithNoCase(text, "File item: " + o.rtfName) : item.name == o.rtfName;
      if (i + 1 < lines.size()) item.file = std::string(lines[i + 1].text);
      i += 2;
      message->items.push_back(std::move(item));
      continue;
    }
    ++i;
  }
  return i;
}

const char* RecipientKeyword(RecipientLine line) {
  switch (line) {
    case RecipientLine::kTo: case RecipientLine::kRoutingTo: return "To: ";
    case RecipientLine::kCc: return "cc: ";
    case RecipientLine::kBc: return "bc: ";
    case RecipientLine::kPlusCc: return "+cc: ";
  }
  return "To: ";
}

// A text's lines as an inbound file holds them: CR LF after each, and a
// line that would read as an item or block marker behind a ">", so that no
// reader of the file takes it for one.
std::string TextLines(std::string_view text) {
  std::string out;
  for (const Line& l : SplitRawLines(text)) {
    if (ReadsAsMarker(l.text)) out += '>';
    out.append(l.text);
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::vector<OutboundMessage> ReadOutboundFile(std::string_view bytes, const ReadOptions& options) {
  const std::vector<Line> lines = SplitRawLines(bytes);
  std::vector<OutboundMessage> messages;
  if (lines.empty()) return messages;
  if (options.dialect != Dialect::kLnVimLnk) {
    // The block that begins at the first line.
    OutboundMessage m;
    ReadBlock(lines, 1, options, options.dialect == Dialect::kLnVim32, &m);
    messages.push_back(std::move(m));
    return messages;
  }
  std::size_t i = 0;
  for (;;) {
    while (i < lines.size() && lines[i].text != "Message:") ++i;
    if (i >= lines.size()) break;
    OutboundMessage m;
    i = ReadBlock(lines, i + 1, options, false, &m);
    messages.push_back(std::move(m));
  }
  return messages;
}

std::string TextItemBody(const OutboundItem& item, const std::function<std::string(std::string_view)>& map) {
  std::string body;
  for (const std::string& line : item.lines) {
    body += map ? map(line) : line;
    body += "\r\n";
  }
  return body;
}

std::size_t PieceCount(const OutboundItem& item) {
  std::size_t pieces = 0;
  for (const std::string& line : item.lines) pieces += std::max<std::size_t>(1, (line.size() + 2 + 255) / 256);
  return pieces;
}

std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return out;
}

std::string FormatInboundFile(const InboundMessage& m, Dialect dialect) {
  std::string out = "Message:\r\n";
  out += "From: " + OneLine(m.from) + "\r\n";
  out += "Subject: " + OneLine(m.subject) + "\r\n";
  if (m.receipt) out += "Receipt Requested\r\n";
  std::vector<InboundRecipient> recipients = m.recipients;
  std::stable_sort(recipients.begin(), recipients.end(),
                   [](const InboundRecipient& a, const InboundRecipient& b) { return a.line < b.line; });
  for (const InboundRecipient& r : recipients)
    out += std::string(r.headerOnly ? "*" : "") + RecipientKeyword(r.line) + OneLine(r.address) + "\r\n";
  out += "Contents:\r\n\r\n";
  std::vector<InboundItem> items = m.items;
  if (dialect != Dialect::kCcVimLnk)
    std::stable_sort(items.begin(), items.end(), [](const InboundItem& a, const InboundItem& b) { return a.kind < b.kind; });
  for (const InboundItem& item : items) {
    if (item.kind == ItemKind::kText) {
      // The size line gives the bytes that follow, so it is taken from them.
      const std::string text = TextLines(item.text);
      out += "Text item: " + OneLine(item.name) + "\r\n" + std::to_string(text.size()) + "\r\n" + text;
    } else if (dialect == Dialect::kLnVim32) {
      // The file line has no line end; the next item's first line end closes it.
      out += "\r\nFile item: " + OneLine(item.name) + "\r\n" + OneLine(item.file);
    } else {
      out += "File item: " + OneLine(item.name) + "\r\n" + OneLine(item.file) + "\r\n";
    }
  }
  return out;
}

InboundItem ReadReceiptItem(std::string_view subject, Dialect dialect) {
  InboundItem item;
  item.kind = ItemKind::kText;
  item.name = "MESSAGE.TXT";
  item.size = 100;
  item.text = "I have received and read Your message regarding:\r\n" + OneLine(subject) + "\r\n\r\n" +
              (dialect == Dialect::kLnVim32 ? "This receipt was automatically generated upon Your request"
                                            : "(This receipt was automatically generated upon your request)") +
              "\r\n\r\n";
  return item;
}

}  // namespace qor::connectors::lan
