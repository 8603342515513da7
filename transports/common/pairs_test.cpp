/*
 * Tests the line readers, the name builders and both envelope forms. The splitter is checked
 * against written-out lines first, and then serves as the yardstick for the buffered reader on
 * text placed around its block boundary. The tests of numbered envelopes create real files in a
 * scratch directory, once one after another and once from several threads. The envelope tests work
 * on text in memory, including a round trip from the builder to the parser.
 */
#include "transports/common/pairs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/testing/scratch_dir.h"

namespace qor::transports {
namespace {

namespace fs = platform::fs;
using platform::fs::testing::ScratchDir;
using Lines = std::vector<std::string>;

TEST(PairLines, SplitAtEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},   // lone CR, then CR LF: an empty line between
      {"a\n\rb", {"a", "", "b"}},     // LF CR is two line ends, not one
      {"a\r\n", {"a"}},
      {"\n\n", {"", ""}},
      {"", {}},
  };
  // The fourth and fifth cases fix the rule for the end of a text: "a\r\n" is one line, while
  // "\n\n" is two empty ones.
  for (const Case& c : cases) EXPECT_EQ(SplitPairLines(c.text), c.lines) << c.text;
}

// Reads a whole file with a PairLineReader and, if asked, records for each line whether it was
// cut. A failed open or a read error fails the test that called it.
Lines ReadAllLines(const std::string& path, std::size_t maxLine = 1 << 20,
                   std::vector<bool>* cut = nullptr) {
  fs::File file;
  EXPECT_EQ(fs::Open(path, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting,
                     &file),
            fs::kOk);
  PairLineReader reader(file, maxLine);
  Lines lines;
  std::string line;
  while (reader.Next(&line)) {
    lines.push_back(line);
    // WasCut describes the line just returned and is reset by the next call, so it is taken here.
    if (cut) cut->push_back(reader.WasCut());
  }
  EXPECT_EQ(reader.Error(), 0);
  return lines;
}

TEST(PairLines, ReaderAgreesWithSplitAcrossItsBufferBoundary) {
  ScratchDir dir;
  // The reader fills 8192 bytes at a time: put a CR LF, and a lone CR, on
  // either side of that boundary.
  for (std::size_t lead : {8190u, 8191u, 8192u}) {
    // With 8190 the CR LF fills the last two bytes of the first block, with 8191 the CR is its
    // last byte and the LF opens the next, and with 8192 both fall into the second block.
    std::string text(lead, 'x');
    text += "\r\nnext\rlast";
    dir.Write("big.txt", text);
    EXPECT_EQ(ReadAllLines(dir.File("big.txt")), SplitPairLines(text)) << lead;
  }
  dir.Write("cr.txt", std::string(8191, 'y') + "\r" + "\nz");
  // Compared with written-out lines instead of the splitter's result, so a mistake shared by both
  // readers would still show.
  EXPECT_EQ(ReadAllLines(dir.File("cr.txt")), (Lines{std::string(8191, 'y'), "z"}));
}

TEST(PairLines, ReaderCutsOverlongLinesAndGoesOn) {
  ScratchDir dir;
  dir.Write("long.txt", "0123456789\r\nshort\r\n");
  std::vector<bool> cut;
  // "short" has five characters and loses its last one, which shows that the limit applies to each
  // line and that reading resumes after the skipped rest.
  EXPECT_EQ(ReadAllLines(dir.File("long.txt"), 4, &cut), (Lines{"0123", "shor"}));
  EXPECT_EQ(cut, (std::vector<bool>{true, true}));
  cut.clear();
  // A line of exactly the limit is whole: ten characters with a limit of 10 are not reported as
  // cut.
  EXPECT_EQ(ReadAllLines(dir.File("long.txt"), 10, &cut), (Lines{"0123456789", "short"}));
  EXPECT_EQ(cut, (std::vector<bool>{false, false}));
}

TEST(ConnectLine, ParseIgnoresTheFirstWordAndKeepsHostOrder) {
  struct Case {
    const char* line;
    Lines hosts;
  } cases[] = {
      {"Connect: 10.1.2.3 mx.example.org", {"10.1.2.3", "mx.example.org"}},
      {"anything b a", {"b", "a"}},
      {"Connect:  a\t b \r\n", {"a", "b"}},
      {"Connect:", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectLine::Parse(c.line).hosts, c.hosts) << c.line;

  ConnectLine line{{"mx1.example.org", "192.0.2.7"}};
  EXPECT_EQ(line.Build(), "Connect: mx1.example.org 192.0.2.7");
  // Build writes "Connect:" as the first word and Parse drops it, so the hosts come back unchanged
  // and in order.
  EXPECT_EQ(ConnectLine::Parse(line.Build()).hosts, line.hosts);
}

TEST(ConnectLine, DottedAddressEntryStartsWithDigitOneToNine) {
  EXPECT_TRUE(IsDottedAddressEntry("192.0.2.1"));
  // Not an address at all, but the rule looks at the first character only.
  EXPECT_TRUE(IsDottedAddressEntry("9host"));
  EXPECT_FALSE(IsDottedAddressEntry("0.1.2.3"));
  EXPECT_FALSE(IsDottedAddressEntry("mail.example.org"));
  EXPECT_FALSE(IsDottedAddressEntry(""));
}

TEST(PairNames, FormsOfEveryWriter) {
  EXPECT_EQ(EnvelopeFileName("D\\OUT\\A1"), "D\\OUT\\A1.RCP");
  EXPECT_EQ(DataFileName("D\\OUT\\A1"), "D\\OUT\\A1.DAT");
  EXPECT_EQ(PairBaseName("D\\OUT\\A1.R07"), "D\\OUT\\A1");
  // The only dot is in the directory part, so there is no extension to remove.
  EXPECT_EQ(PairBaseName("D.X\\A1"), "D.X\\A1");
  EXPECT_EQ(DomainEnvelopeFileName("D\\OUT\\A1", 1), "D\\OUT\\A1.R01");
  EXPECT_EQ(DomainEnvelopeFileName("D\\OUT\\A1", 99), "D\\OUT\\A1.R99");
  EXPECT_EQ(DataFileOfEnvelope("D\\OUT\\A1.R07"), "D\\OUT\\A1.DAT");
  EXPECT_EQ(DataFileOfEnvelope("D\\OUT\\A1.rcp"), "D\\OUT\\A1.DAT");
  EXPECT_EQ(ServerTempEnvelopeName("IN", 7), "IN\\RCP0007.TMP");
  EXPECT_EQ(ServerTempDataName("IN", 29), "IN\\DAT0029.TMP");
  EXPECT_EQ(ServerFinalEnvelopeName("IN", 0xabcd), "IN\\QOR_abcd.rcp");
  EXPECT_EQ(ServerFinalDataName("IN", 0xabcd), "IN\\QOR_abcd.dat");
  EXPECT_EQ(ServerFinalEnvelopeName("IN", 0xffff), "IN\\QOR_0000.rcp");   // modulo 0xffff
  // 0x1ffff is 131071, and 131071 modulo 65535 is 1.
  EXPECT_EQ(ServerFinalEnvelopeName("IN", 0x1ffff), "IN\\QOR_0001.rcp");
  EXPECT_EQ(BounceTempEnvelopeName("OUT", 3), "OUT\\RCP0003.UND");
  EXPECT_EQ(BounceTempDataName("OUT", 3), "OUT\\DAT0003.UND");
  EXPECT_EQ(BounceFinalBase("IN", 42), "IN\\RET_0042");
  // 123456 modulo 10000 leaves 3456, which keeps the number at four digits.
  EXPECT_EQ(BounceFinalBase("IN", 123456), "IN\\RET_3456");
}

TEST(DomainEnvelopeFile, TakesTheFirstFreeNumberAndNeverAnExistingFile) {
  ScratchDir dir;
  std::string base = dir.File("A1");
  dir.Write("A1.R01", "old one");
  dir.Write("a1.r03", "old three");   // names compare case-blind
  std::vector<std::string> made;
  // R01 and R03 are taken, so the first round gets R02 and the second, finding that one in use
  // too, gets R04.
  for (int i = 0; i < 2; ++i) {
    fs::File file;
    std::string name;
    ASSERT_EQ(CreateDomainEnvelopeFile(base, &file, &name), fs::kOk);
    made.push_back(name);
  }
  EXPECT_EQ(made, (Lines{base + ".R02", base + ".R04"}));
  // The old contents are read back to prove that the search did not open or empty the files it
  // passed over.
  std::string old;
  ASSERT_EQ(fs::ReadFile(base + ".R01", &old), fs::kOk);
  EXPECT_EQ(old, "old one");
  ASSERT_EQ(fs::ReadFile(base + ".R03", &old), fs::kOk);
  EXPECT_EQ(old, "old three");
}

// Four threads make 120 attempts at 99 names. Each success must bring a new name, and the
// remaining 21 attempts must report that all are taken.
TEST(DomainEnvelopeFile, ConcurrentSplittersGetDistinctNamesUntilAllAreTaken) {
  ScratchDir dir;
  std::string base = dir.File("B2");
  std::mutex mu;
  std::set<std::string> names;
  std::atomic<int> full{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 30; ++i) {
        fs::File file;
        std::string name;
        int rc = CreateDomainEnvelopeFile(base, &file, &name);
        if (rc == fs::kFileExists) {
          ++full;
          continue;
        }
        ASSERT_EQ(rc, fs::kOk);
        // Creation itself runs without a lock, since it is what is being tested; the mutex guards
        // only the shared set.
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_TRUE(names.insert(name).second) << name;
      }
    });
  }
  // The totals may be read only after all threads have ended.
  for (auto& t : threads) t.join();
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kMaxDomainEnvelopes));
  EXPECT_EQ(full.load(), 4 * 30 - kMaxDomainEnvelopes);
}

TEST(InboundEnvelope, LinesAreWrittenAsGivenAndReadBack) {
  // The second recipient begins with a blank, which is written after the one of the prefix and
  // must survive reading back.
  std::string text = InboundEnvelopeText("<>", {"<a@example.org>", " <b@example.org>"});
  EXPECT_EQ(text, "From: <>\r\nTo: <a@example.org>\r\nTo:  <b@example.org>\r\n");

  // A sender longer than any old fixed field stays whole.
  std::string longSender = "<" + std::string(200, 's') + "@example.org>";
  EXPECT_EQ(InboundSenderLine(longSender), "From: " + longSender + "\r\n");

  InboundEnvelope env;
  ASSERT_TRUE(ParseInboundEnvelope(text, &env));
  EXPECT_EQ(env.sender, "<>");
  EXPECT_EQ(env.recipients, (Lines{"<a@example.org>", " <b@example.org>"}));
  // Mixes LF, CR, CR LF and a last line without an end. The object is used again, so the result
  // also shows that old recipients are replaced and not added to.
  ASSERT_TRUE(ParseInboundEnvelope("From: <uucp>\nTo: <x@y>\rjunk\r\nTo: <z@y>", &env));
  EXPECT_EQ(env.sender, "<uucp>");
  EXPECT_EQ(env.recipients, (Lines{"<x@y>", "<z@y>"}));
  // A recipient line in first place is refused, because the sender has to come first.
  EXPECT_FALSE(ParseInboundEnvelope("To: <x@y>\r\n", &env));
}

TEST(OutboundEnvelope, SplitsConnectSenderRecipientsAndBadLines) {
  OutboundEnvelope env;
  // Recipients are accepted in either case and with either line end, while the CC line lands among
  // the bad lines without failing the parse.
  ASSERT_TRUE(ParseOutboundEnvelope(
      "Connect: 192.0.2.1 relay\r\nFROM: <s@x.org>\r\nTO: <a@y.org>\r\nto: <b@z.org>\nCC: <c@z.org>\r\n",
      &env));
  EXPECT_EQ(env.connect.hosts, (Lines{"192.0.2.1", "relay"}));
  EXPECT_EQ(env.senderLine, "FROM: <s@x.org>");
  EXPECT_EQ(OutboundSenderAddress(env.senderLine), "<s@x.org>");
  EXPECT_EQ(env.recipientLines, (Lines{"TO: <a@y.org>", "to: <b@z.org>"}));
  EXPECT_EQ(env.badLines, (Lines{"CC: <c@z.org>"}));
  // A connect line alone is too little: the sender line is required, recipients are not.
  EXPECT_FALSE(ParseOutboundEnvelope("Connect: relay\r\n", &env));
  // Five characters leave nothing from the seventh on, so the address is empty.
  EXPECT_EQ(OutboundSenderAddress("FROM:"), "");
}

}  // namespace
}  // namespace qor::transports
