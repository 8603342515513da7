// The connector message file against any bytes: the outbound reader of each
// dialect, and the inbound writer, whose text items must read back as the
// text they hold whatever lines it has.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/lan/common/message_file.h"
#include "fuzz/fuzz_util.h"

namespace lan = qor::connectors::lan;

namespace {

std::size_t CountLines(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (c == '\n') ++n;
  return n + (text.empty() || text.back() == '\n' ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = CountLines(text);

  for (lan::Dialect d : {lan::Dialect::kCcVimLnk, lan::Dialect::kLnVimLnk, lan::Dialect::kLnVim32}) {
    lan::ReadOptions o;
    o.dialect = d;
    o.rtfName = "MSG.RTF";
    std::vector<lan::OutboundMessage> messages = lan::ReadOutboundFile(text, o);
    QOR_FUZZ_CHECK(d == lan::Dialect::kLnVimLnk || messages.size() <= 1, "one block for cc:Mail and lnvim32");
    std::size_t items = 0, textLines = 0;
    for (const lan::OutboundMessage& m : messages) {
      items += m.items.size();
      for (const lan::OutboundItem& i : m.items) {
        textLines += i.lines.size();
        for (const std::string& l : i.lines)
          QOR_FUZZ_CHECK(l.find('\n') == std::string::npos, "a text line holds no line end");
        QOR_FUZZ_CHECK(i.file.find('\n') == std::string::npos, "a file line holds no line end");
        lan::TextItemBody(i);
        lan::PieceCount(i);
      }
    }
    QOR_FUZZ_CHECK(items + textLines <= lines, "every item and text line is a line of the file");
  }

  // The input as the text of a message coming in: it reads back as one text
  // item with these lines, before a file item, by the size line and by the
  // item lines alike.
  for (lan::Dialect d : {lan::Dialect::kCcVimLnk, lan::Dialect::kLnVimLnk, lan::Dialect::kLnVim32}) {
    lan::InboundMessage in;
    in.from = std::string(text.substr(0, 20));
    in.subject = std::string(text.substr(0, 40));
    in.recipients = {{lan::RecipientLine::kTo, false, std::string(text.substr(0, 10))}};
    in.items = {{lan::ItemKind::kText, "Body", 0, std::string(text), ""},
                {lan::ItemKind::kFile, "a.doc", 0, "", "ATT1.TMP"}};
    const std::string file = lan::FormatInboundFile(in, d);
    lan::ReadOptions o;
    o.dialect = lan::Dialect::kLnVimLnk;
    std::vector<lan::OutboundMessage> back = lan::ReadOutboundFile(file, o);
    QOR_FUZZ_CHECK(back.size() == 1, "one block");
    QOR_FUZZ_CHECK(back[0].items.size() == 2, "a text line never reads as an item");
    QOR_FUZZ_CHECK(!back[0].items[0].isFile && back[0].items[0].lines.size() == lines, "the text keeps its lines");
    QOR_FUZZ_CHECK(back[0].items[1].isFile && back[0].items[1].file == "ATT1.TMP", "the file item follows");
    std::size_t recipients = 0;
    for (const lan::HeaderField& f : back[0].header) recipients += f.kind == lan::HeaderKind::kRecipient;
    QOR_FUZZ_CHECK(recipients == 1, "store texts forge no header line");

    // Without the size line (an older reader) the item lines still hold.
    const std::size_t at = file.find("Text item: Body\r\n");
    QOR_FUZZ_CHECK(at != std::string::npos, "the text item is written");
    const std::size_t sizeLine = at + 17;
    std::string unsized = file;
    unsized.replace(sizeLine, file.find("\r\n", sizeLine) - sizeLine, "-");
    back = lan::ReadOutboundFile(unsized, o);
    QOR_FUZZ_CHECK(back.size() == 1 && back[0].items.size() == 2, "no marker in the text without a size line either");
  }
  return 0;
}
