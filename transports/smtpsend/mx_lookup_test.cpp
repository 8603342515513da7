/*
 * Builds answer datagrams byte by byte and checks how the MX code reads them, along with the query
 * bytes and the Connect line. Answer writes the header and question, PutMx appends records whose
 * owner points back to that question, and Parse runs the result through the parser. Many cases
 * compute pointer offsets from the buffer's size before a record is added, so they depend on the
 * exact layout PutMx writes.
 */
#include "transports/smtpsend/mx_lookup.h"

#include <gtest/gtest.h>

namespace qor::transports::smtpsend {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes* b, int v) {
  b->push_back(static_cast<std::uint8_t>(v >> 8));
  b->push_back(static_cast<std::uint8_t>(v));
}

// Checks neither label length nor content, which lets the tests write names the parser has to
// refuse.
void PutName(Bytes* b, const std::string& dotted) {
  std::size_t start = 0;
  while (start < dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    b->push_back(static_cast<std::uint8_t>(dot - start));
    b->insert(b->end(), dotted.begin() + start, dotted.begin() + dot);
    start = dot + 1;
  }
  b->push_back(0);
}

// Fourteen bits of offset follow the pointer mark: 500 is 0x1f4 and becomes 0xc1 0xf4.
void PutPointer(Bytes* b, std::size_t offset) {
  b->push_back(static_cast<std::uint8_t>(0xc0 | (offset >> 8)));
  b->push_back(static_cast<std::uint8_t>(offset & 0xff));
}

// A response header and the question for example.org.
Bytes Answer(int answers, int id = kMxQueryId, int flags = 0x8180) {
  Bytes b;
  Put16(&b, id);
  Put16(&b, flags);
  Put16(&b, 1);
  Put16(&b, answers);
  Put16(&b, 0);
  Put16(&b, 0);
  // The name starts at offset 12, right behind the header, where PutMx points its owners.
  PutName(&b, "example.org");
  Put16(&b, 15);
  Put16(&b, 1);
  return b;
}

// An MX record owned by the question's name; exchange written by fill.
template <typename Fill>
void PutMx(Bytes* b, int preference, Fill fill) {
  PutPointer(b, 12);
  Put16(b, 15);
  Put16(b, 1);
  Put16(b, 0);
  Put16(b, 300);
  // The data length is known only after fill has run, so its place is kept and patched; fill must
  // only append.
  std::size_t lengthAt = b->size();
  Put16(b, 0);
  Put16(b, preference);
  fill(b);
  // Leaves out the length field itself but counts the preference: an exchange that is one bare
  // pointer gives 4.
  std::size_t length = b->size() - lengthAt - 2;
  (*b)[lengthAt] = static_cast<std::uint8_t>(length >> 8);
  (*b)[lengthAt + 1] = static_cast<std::uint8_t>(length);
}

AnswerStatus Parse(const Bytes& b, std::vector<MxNode>* nodes) {
  int rcode = 0;
  return ParseMxAnswer(b.data(), b.size(), nodes, &rcode);
}

TEST(MxQuery, BytesOfTheDatagram) {
  Bytes q = BuildMxQuery("mx.ab");
  Bytes expected = {0x19, 0x19, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0,
                    2, 'm', 'x', 2, 'a', 'b', 0, 0, 15, 0, 1};
  EXPECT_EQ(q, expected);
  // 16 is the header plus type and class; 7 is two labels with their length bytes and the closing
  // zero.
  EXPECT_EQ(q.size(), 16u + 7u);
  EXPECT_TRUE(BuildMxQuery("a..b").empty());
  EXPECT_TRUE(BuildMxQuery(std::string(64, 'x') + ".org").empty());
  EXPECT_TRUE(BuildMxQuery("").empty());
}

// The "mx02" label lands at offset 145, or 0x91. The low pointer byte then has its top bit set,
// and reading it as a signed value would give a wrong target.
TEST(MxAnswer, ReadsRecordsWithCompressionBeyondOffset127) {
  Bytes b = Answer(2);
  // Pad with an unread record owner so that a later name sits past 127.
  PutMx(&b, 20, [](Bytes* r) { PutName(r, "first-mail-exchanger-with-a-long-name.padded-out-with-another-longer-label.example.org"); });
  std::size_t exchange2Target = b.size();
  PutMx(&b, 10, [&](Bytes* r) {
    r->push_back(4);
    r->insert(r->end(), {'m', 'x', '0', '2'});
    PutPointer(r, 12 + 0);   // -> example.org in the question
  });
  // A third record compressing against a name that lies past offset 127.
  b[7] = 3;
  ASSERT_GT(exchange2Target, 127u);
  PutMx(&b, 30, [&](Bytes* r) {
    r->push_back(3);
    r->insert(r->end(), {'b', 'i', 'g'});
    PutPointer(r, exchange2Target + 14);   // the "mx02" label of the second exchange
  });
  std::vector<MxNode> nodes;
  ASSERT_EQ(Parse(b, &nodes), AnswerStatus::kOk);
  // Hosts come back in answer order; sorting by preference is left to BuildMxConnectLine.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].preference, 20);
  EXPECT_EQ(nodes[0].host, "first-mail-exchanger-with-a-long-name.padded-out-with-another-longer-label.example.org");
  EXPECT_EQ(nodes[1].host, "mx02.example.org");
  // Takes two pointers in a row: "big" leads to "mx02", which leads to the question's name.
  EXPECT_EQ(nodes[2].host, "big.mx02.example.org");
}

TEST(MxAnswer, HostileAnswersAreFailedLookups) {
  std::vector<MxNode> nodes;
  {
    SCOPED_TRACE("a pointer loop");
    Bytes b = Answer(1);
    // The exchange starts 14 bytes into a record: 12 up to the end of the length field, then 2 of
    // preference. With 29 bytes before it, that is offset 43.
    std::size_t self = b.size() + 14;   // the exchange points at itself
    PutMx(&b, 10, [&](Bytes* r) { PutPointer(r, self); });
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  {
    SCOPED_TRACE("two pointers pointing at each other");
    Bytes b = Answer(1);
    // Offsets 43 and 45 are both inside the answer, so only the pointer count stops this one.
    std::size_t at = b.size() + 14;
    PutMx(&b, 10, [&](Bytes* r) {
      PutPointer(r, at + 2);
      PutPointer(r, at);
    });
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  {
    SCOPED_TRACE("a pointer past the end");
    Bytes b = Answer(1);
    PutMx(&b, 10, [](Bytes* r) { PutPointer(r, 500); });
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  {
    SCOPED_TRACE("a label running past the end");
    Bytes b = Answer(1);
    PutMx(&b, 10, [](Bytes* r) { PutName(r, "mx.example.org"); });
    // The record still claims its full data length, so the parser refuses it before reading the
    // exchange.
    b.resize(b.size() - 6);
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  {
    SCOPED_TRACE("a name over 255 characters");
    Bytes b = Answer(1);
    PutMx(&b, 10, [](Bytes* r) {
      std::string label(60, 'a');
      // Four labels with their dots make 243 characters; the fifth would bring 304.
      PutName(r, label + "." + label + "." + label + "." + label + "." + label);
    });
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  {
    SCOPED_TRACE("a name that would add a line to the envelope");
    Bytes b = Answer(1);
    // Written as one label of valid length, so it is the check on each character that refuses it.
    PutMx(&b, 10, [](Bytes* r) { PutName(r, "mx\r\nTO: <x@y>"); });
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  {
    SCOPED_TRACE("more answers counted than present");
    // The second pass finds no byte left for an owner name, and the good first record is dropped
    // too.
    Bytes b = Answer(2);
    PutMx(&b, 10, [](Bytes* r) { PutName(r, "mx.example.org"); });
    EXPECT_EQ(Parse(b, &nodes), AnswerStatus::kMalformed);
  }
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(Parse(Bytes(5, 0), &nodes), AnswerStatus::kMalformed);
}

TEST(MxAnswer, HeaderChecks) {
  std::vector<MxNode> nodes;
  EXPECT_EQ(Parse(Answer(0, 0x1234), &nodes), AnswerStatus::kWrongId);
  int rcode = 0;
  // The low four bits of the flags are the RCODE, here 3.
  Bytes nx = Answer(0, kMxQueryId, 0x8183);
  EXPECT_EQ(ParseMxAnswer(nx.data(), nx.size(), &nodes, &rcode), AnswerStatus::kRcodeError);
  EXPECT_EQ(rcode, 3);
  EXPECT_STREQ(RcodeText(3), "Name error");
  EXPECT_STREQ(RcodeText(9), "");
  EXPECT_EQ(Parse(Answer(0, kMxQueryId, 0x0100), &nodes), AnswerStatus::kBadHeader);  // a query
  // No records is still a good answer, distinct from a failed lookup.
  EXPECT_EQ(Parse(Answer(0), &nodes), AnswerStatus::kOk);
}

TEST(MxConnectLine, PreferenceOrderThenTheMailServer) {
  // The two hosts at 20 must keep their order, which needs the stable sort.
  std::vector<MxNode> nodes = {{20, "a.example.org"}, {10, "b.example.org"}, {20, "c.example.org"}};
  EXPECT_EQ(BuildMxConnectLine("10.0.0.1", "example.org", &nodes),
            "Connect: b.example.org a.example.org c.example.org 10.0.0.1");
  EXPECT_TRUE(nodes.empty());
  // The first call emptied nodes, so this one takes the path without MX hosts.
  EXPECT_EQ(BuildMxConnectLine("10.0.0.1", "example.org", &nodes), "Connect: 10.0.0.1 example.org");
}

}  // namespace
}  // namespace qor::transports::smtpsend
