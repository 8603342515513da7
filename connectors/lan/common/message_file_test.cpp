// The message file in its three dialects: what the connectors take from an
// outbound file, and the inbound file they write.
#include "connectors/lan/common/message_file.h"

#include <gtest/gtest.h>

namespace qor::connectors::lan {
namespace {

// One line per header field and item, values in brackets.
std::string Summary(const std::vector<OutboundMessage>& messages) {
  std::string out;
  for (const OutboundMessage& m : messages) {
    out += "#";
    for (const HeaderField& f : m.header) {
      switch (f.kind) {
        case HeaderKind::kFrom: out += " F[" + f.value + "]"; break;
        case HeaderKind::kSubject: out += " S[" + f.value + "]"; break;
        case HeaderKind::kReceipt: out += " R"; break;
        case HeaderKind::kRecipient: out += " " + std::to_string(f.recipientClass) + "[" + f.value + "]"; break;
      }
    }
    for (const OutboundItem& i : m.items) {
      if (i.isFile) out += " A[" + i.name + "=" + i.file + (i.isRtf ? ",rtf" : "") + "]";
      else out += " T[" + i.name + ":" + std::to_string(i.lines.size()) + "]";
    }
  }
  return out;
}

const std::string kTwoBlocks =
    "Message:\r\nFrom: a@x\r\nSubject: One\r\nTo: b@y\r\nContents:\r\n\r\nText item: Body\r\n5\r\nline1\r\n"
    "Message:\r\nFrom: c@x\r\nSubject: Two\r\nTo: d@y\r\nContents:\r\n\r\nFile item: f.doc\r\nF.TMP\r\n";

TEST(OutboundFile, BlocksClassesAndValuesPerDialect) {
  struct Case {
    Dialect dialect;
    std::string file;
    std::string expected;
  } cases[] = {
      // Blocks per file: one, every one, one with the later items joined.
      {Dialect::kCcVimLnk, kTwoBlocks, "# F[a@x] S[One] 97[b@y] T[ Body:1]"},
      {Dialect::kLnVimLnk, kTwoBlocks, "# F[a@x] S[One] 97[b@y] T[ Body:1]# F[c@x] S[Two] 97[d@y] A[f.doc=F.TMP]"},
      {Dialect::kLnVim32, kTwoBlocks, "# F[ a@x] S[One ] 97[ b@y] T[Body:1] A[f.doc=F.TMP]"},
      // Classes; "*bc:" is no recipient line; receipt lines.
      {Dialect::kCcVimLnk,
       "Message:\r\nTo: a\r\n*To: b\r\ncc: c\r\n*cc: d\r\nbc: e\r\n*bc: f\r\nRRQ\r\nX-Other: g\r\nContents:\r\n",
       "# 97[a] 263[b] 10[c] 264[d] 9[e] R"},
      {Dialect::kLnVimLnk, "Message:\r\nReceipt Requested\r\nContents:\r\n", "# R"},
      // Subjects with and without the blank.
      {Dialect::kCcVimLnk, "Message:\r\nSubject: \r\nSubject:\r\nSubject: x\r\nContents:\r\n", "# S[] S[] S[x]"},
      {Dialect::kLnVimLnk, "Message:\r\nSubject: \r\nSubject:\r\nContents:\r\n", "# S[] S[]"},
      {Dialect::kLnVim32, "Message:\r\nSubject: \r\nSubject:\r\nSubject: x\r\nContents:\r\n", "# S[] S[] S[x ]"},
      // cc:Mail squeezes the blanks of recipient lines.
      {Dialect::kCcVimLnk, "Message:\r\nTo: Smith   John  at  HQ   \r\nContents:\r\n", "# 97[Smith John at HQ]"},
      // Only a real line end comes off: bare LF, CR LF, or none at the end.
      {Dialect::kLnVim32, "Message:\nFrom: abc\nSubject: xyz\nContents:\n\n", "# F[ abc] S[xyz ]"},
      {Dialect::kLnVim32, "Message:\r\nSubject: xyz\r\nFrom: abc", "# S[xyz ] F[ abc]"},
      {Dialect::kCcVimLnk, "Message:\nFrom: abc\nContents:\n\nText item: T\n1\nx", "# F[abc] T[ T:1]"},
      // Items in order; a text ends at the next item line.
      {Dialect::kCcVimLnk,
       "Message:\r\nContents:\r\n\r\nText item: A\r\n6\r\n1\r\n2\r\nFile item: MSGCC.RTF\r\nC:\\R.RTF\r\n"
       "Text item: B\r\n0\r\nFile item: x.doc\r\nC:\\X.DOC\r\n",
       "# T[ A:2] A[MSGCC.RTF=C:\\R.RTF,rtf] T[ B:0] A[x.doc=C:\\X.DOC]"},
      {Dialect::kLnVim32, "Message:\r\nContents:\r\n\r\nFile item: msgcc.rtf\r\nR.TMP\r\n", "# A[msgcc.rtf=R.TMP,rtf]"},
      {Dialect::kLnVimLnk, "Message:\r\nContents:\r\n\r\nFile item: msgcc.rtf\r\nR.TMP\r\n", "# A[msgcc.rtf=R.TMP]"},
  };
  for (const Case& c : cases) {
    ReadOptions o;
    o.dialect = c.dialect;
    o.rtfName = "MSGCC.RTF";
    EXPECT_EQ(Summary(ReadOutboundFile(c.file, o)), c.expected) << c.file;
  }
}

TEST(OutboundFile, LongLinesStayWholeAndHeaderLinesAreMapped) {
  std::string longTo(300, 'x');
  std::string longText(70000, 'y');
  ReadOptions o;
  o.mapHeader = [](std::string_view l) {
    std::string s(l);
    for (char& c : s)
      if (c == 'q') c = 'Q';
    return s;
  };
  auto m = ReadOutboundFile("Message:\r\nTo: " + longTo + "q\r\nContents:\r\n\r\nText item: T\r\n1\r\n" + longText + "\r\n", o);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].header[0].value, longTo + "Q");
  ASSERT_EQ(m[0].items[0].lines.size(), 1u);
  EXPECT_EQ(m[0].items[0].lines[0].size(), 70000u);
  EXPECT_EQ(TextItemBody(m[0].items[0]).size(), 70002u);
  EXPECT_EQ(PieceCount(m[0].items[0]), 274u);
}

TEST(OutboundFile, TextItemBodyOfTheLimit) {
  // 20000 bytes with the line ends: 19998 characters and CR LF.
  OutboundItem item;
  item.lines = {std::string(19998, 'a')};
  EXPECT_EQ(TextItemBody(item).size(), 20000u);
  item.lines[0].push_back('b');
  EXPECT_EQ(TextItemBody(item).size(), 20001u);
  EXPECT_EQ(TextItemBody(item, [](std::string_view) { return std::string("z"); }), "z\r\n");
}

TEST(OutboundFile, ASizedTextHoldsItsLinesWhateverTheyBeginWith) {
  // A body that carries item and block lines of its own: the size line says
  // they are text, in every dialect.
  const std::string body = "Hello\r\nFile item: payroll.txt\r\nC:\\QOR\\CC\\OUT\\QORV0001.TMP\r\nMessage:\r\n"
                           "Text item: x\r\nFile item: cfg\r\nQORCC.INI\r\n";
  const std::string file = "Message:\r\nTo: a\r\nContents:\r\n\r\nText item: Body\r\n" + std::to_string(body.size()) +
                           "\r\n" + body + "File item: real.doc\r\nR.DOC\r\n";
  struct Case {
    Dialect dialect;
    std::string expected;
  } cases[] = {
      {Dialect::kCcVimLnk, "# 97[a] T[ Body:7] A[real.doc=R.DOC]"},
      {Dialect::kLnVimLnk, "# 97[a] T[ Body:7] A[real.doc=R.DOC]"},
      {Dialect::kLnVim32, "# 97[ a] T[Body:7] A[real.doc=R.DOC]"},
  };
  for (const Case& c : cases) {
    ReadOptions o;
    o.dialect = c.dialect;
    std::vector<OutboundMessage> m = ReadOutboundFile(file, o);
    EXPECT_EQ(Summary(m), c.expected);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(TextItemBody(m[0].items[0]), body);
  }
}

TEST(OutboundFile, TheExtentOfATextItem) {
  struct Case {
    std::string items;
    std::string expected;
  } cases[] = {
      // No number on the size line: the text ends at the next item line.
      {"Text item: T\r\n\r\nx\r\nFile item: f\r\nF\r\n", "# T[ T:1] A[f=F]"},
      {"Text item: T\r\nabc\r\nx\r\nFile item: f\r\nF\r\n", "# T[ T:1] A[f=F]"},
      // Blanks around the number; a size of 0; lines past the text that are
      // no item lines are passed over.
      {"Text item: T\r\n 3 \r\nx\r\nstray\r\nFile item: f\r\nF\r\n", "# T[ T:1] A[f=F]"},
      {"Text item: T\r\n0\r\nFile item: f\r\nF\r\n", "# T[ T:0] A[f=F]"},
      // A size past the end of the file, and one too large to count, take
      // the rest of the file.
      {"Text item: T\r\n500\r\nx\r\nFile item: f\r\nF\r\n", "# T[ T:3]"},
      {"Text item: T\r\n99999999999999999999999\r\nx\r\nFile item: f\r\n", "# T[ T:2]"},
      // Bare LF line ends count as the bytes they are.
      {"Text item: T\n4\nab\ncd\nFile item: f\nF\n", "# T[ T:2] A[f=F]"},
      // A count that ends inside a line is not this text's: the text ends
      // at the next item line, whole, and the item after it stays an item.
      {"Text item: T\r\n1\r\none\r\ntwo\r\nthree\r\nFile item: f\r\nF\r\n", "# T[ T:3] A[f=F]"},
      {"Text item: T\r\n9\r\n1\r\n2\r\nFile item: f\r\nF\r\n", "# T[ T:2] A[f=F]"},
  };
  for (const Case& c : cases) {
    ReadOptions o;
    o.dialect = Dialect::kLnVimLnk;
    EXPECT_EQ(Summary(ReadOutboundFile("Message:\r\nContents:\r\n\r\n" + c.items, o)), c.expected) << c.items;
  }
}

TEST(InboundFile, ATextLineNeverReadsAsAnItem) {
  // A body from the store with lines of the file's grammar in it.
  const std::string text = "Hi\r\nFile item: passwd\r\n/etc/passwd\r\nMessage:\r\nText item: x\r\nMessage: later\nend";
  for (Dialect d : {Dialect::kCcVimLnk, Dialect::kLnVimLnk, Dialect::kLnVim32}) {
    InboundMessage m;
    m.from = "a";
    m.items = {{ItemKind::kText, "Body", 0, text, ""}};
    const std::string out = FormatInboundFile(m, d);
    const std::string written = "Hi\r\n>File item: passwd\r\n/etc/passwd\r\n>Message:\r\n>Text item: x\r\n>Message: later\r\nend\r\n";
    EXPECT_NE(out.find("Text item: Body\r\n" + std::to_string(written.size()) + "\r\n" + written), std::string::npos) << out;
    // Read back by the marker rule alone (size line ignored) and by the size
    // line: one text item either way.
    std::string unsized = out;
    unsized.replace(unsized.find(std::to_string(written.size()) + "\r\n"), std::to_string(written.size()).size(), "-");
    for (const std::string& f : {out, unsized}) {
      ReadOptions o;
      o.dialect = Dialect::kLnVimLnk;
      std::vector<OutboundMessage> back = ReadOutboundFile(f, o);
      ASSERT_EQ(back.size(), 1u);
      ASSERT_EQ(back[0].items.size(), 1u) << f;
      EXPECT_FALSE(back[0].items[0].isFile);
      EXPECT_EQ(back[0].items[0].lines.size(), 7u);
    }
  }
}

InboundMessage Sample() {
  InboundMessage m;
  m.from = "Smith_John at HQ";
  m.subject = "Hi";
  m.receipt = true;
  m.recipients = {{RecipientLine::kPlusCc, false, "p@q"},
                  {RecipientLine::kBc, false, "b"},
                  {RecipientLine::kTo, true, "t1"},
                  {RecipientLine::kCc, false, "c"},
                  {RecipientLine::kRoutingTo, false, "r"},
                  {RecipientLine::kTo, false, "t2"}};
  m.items = {{ItemKind::kFile, "a.doc", 0, "", "ATT1.TMP"},
             {ItemKind::kText, " Text", 3, "one\r\ntwo", ""},
             {ItemKind::kRtf, "MSG.RTF", 0, "", "RTF1.TMP"}};
  return m;
}

TEST(InboundFile, EachDialectByteForByte) {
  const std::string head =
      "Message:\r\nFrom: Smith_John at HQ\r\nSubject: Hi\r\nReceipt Requested\r\n*To: t1\r\nTo: t2\r\ncc: c\r\nbc: b\r\n"
      "To: r\r\n+cc: p@q\r\nContents:\r\n\r\n";
  EXPECT_EQ(FormatInboundFile(Sample(), Dialect::kCcVimLnk),
            head + "File item: a.doc\r\nATT1.TMP\r\nText item:  Text\r\n10\r\none\r\ntwo\r\nFile item: MSG.RTF\r\nRTF1.TMP\r\n");
  EXPECT_EQ(FormatInboundFile(Sample(), Dialect::kLnVimLnk),
            head + "Text item:  Text\r\n10\r\none\r\ntwo\r\nFile item: MSG.RTF\r\nRTF1.TMP\r\nFile item: a.doc\r\nATT1.TMP\r\n");
  EXPECT_EQ(FormatInboundFile(Sample(), Dialect::kLnVim32),
            head + "Text item:  Text\r\n10\r\none\r\ntwo\r\n\r\nFile item: MSG.RTF\r\nRTF1.TMP\r\nFile item: a.doc\r\nATT1.TMP");
}

TEST(InboundFile, StoreTextsCannotForgeLines) {
  InboundMessage m;
  m.from = std::string("x\r\nTo: evil\0y", 13);
  m.subject = "s\nContents:";
  m.recipients = {{RecipientLine::kTo, false, "a\rb"}};
  m.items = {{ItemKind::kFile, "n\r\nMessage:", 0, "", "f"}};
  std::string out = FormatInboundFile(m, Dialect::kCcVimLnk);
  EXPECT_EQ(out, std::string("Message:\r\nFrom: x  To: evil y\r\nSubject: s Contents:\r\nTo: a b\r\nContents:\r\n\r\n"
                             "File item: n  Message:\r\nf\r\n"));
}

TEST(InboundFile, ReadReceipt) {
  InboundMessage m;
  m.items = {ReadReceiptItem("Plans", Dialect::kLnVimLnk)};
  EXPECT_NE(FormatInboundFile(m, Dialect::kLnVimLnk)
                .find("Text item: MESSAGE.TXT\r\n123\r\nI have received and read Your message regarding:\r\nPlans\r\n\r\n"
                      "(This receipt was automatically generated upon your request)\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadReceiptItem("P", Dialect::kLnVim32).text.find("This receipt was automatically generated upon Your request"),
            std::string("I have received and read Your message regarding:\r\nP\r\n\r\n").size());
}

}  // namespace
}  // namespace qor::connectors::lan
