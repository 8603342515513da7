/*
 * Drives SmtpReader, DotDecoder and ReceiveMessageData with a scripted client held in memory, so
 * that a test chooses exactly where one receive ends and the next begins. ScriptStream hands out
 * the pieces and records how long the reader was willing to wait. QuietLog supplies a log that
 * stays off the console, and RecvMessageData adds a scratch data file to it. Several tests call
 * one reader more than once, because bytes left in its buffer by one read must be found by the
 * next.
 */
#include "transports/smtprecv/smtp_io.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/testing/scratch_dir.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {
namespace {

// A client that sends the given pieces one receive at a time, then times out
// or closes.
class ScriptStream : public Stream {
 public:
  // How an exhausted script looks to the reader. With kTimeout WaitReadable answers 0; with kClose
  // it answers 1 and the Receive that follows returns 0, as for a peer that closed.
  enum class After { kTimeout, kClose };
  ScriptStream(std::deque<std::string> pieces, After after = After::kClose)
      : pieces_(std::move(pieces)), after_(after) {}
  // Answers at once, whatever timeoutMs is, so a time-out costs a test no real time. The wait
  // asked for is kept in waitedMs, where a test can check it.
  int WaitReadable(std::int64_t timeoutMs) override {
    ++waits;
    waitedMs.push_back(timeoutMs);
    return pieces_.empty() && after_ == After::kTimeout ? 0 : 1;
  }
  // Two pieces are never joined in one receive, which keeps the cuts of a test exact. A piece
  // longer than len is handed out over several calls.
  long Receive(char* buf, std::size_t len) override {
    if (pieces_.empty()) return 0;
    std::string& p = pieces_.front();
    std::size_t n = std::min(len, p.size());
    p.copy(buf, n);
    p.erase(0, n);
    if (p.empty()) pieces_.pop_front();
    return static_cast<long>(n);
  }
  int Send(std::string_view data) override {
    sent += data;
    return 0;
  }
  int LastError() override { return 0; }

  std::string sent;
  int waits = 0;
  std::vector<std::int64_t> waitedMs;

 private:
  std::deque<std::string> pieces_;
  After after_;
};

class QuietLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceLog::Config c;
    c.program = ServiceProgram::kSmtpRecv;
    c.toConsole = false;
    log_.Configure(c);
  }
  ServiceLog log_;   // this test's own
};

using RecvCommandLines = QuietLog;

TEST_F(RecvCommandLines, LinesAreReadWholeThroughTheBuffer) {
  std::string longLine = "NOOP " + std::string(195, 'x') + "\r\n";   // 200 characters
  // The cuts fall between a CR and its LF, inside a command, and 100 bytes into the long line. The
  // first piece also holds the start of the second line, which the reader must keep for the next
  // call.
  ScriptStream s({"HELO a\r\nMAIL FROM:<a@b>\r", "\nRCPT", " TO:<c@d>\n", longLine.substr(0, 100),
                  longLine.substr(100)});
  SmtpReader r(s, 60, nullptr);
  std::string line;
  EXPECT_EQ(r.ReadCommandLine(&line), 8);
  EXPECT_EQ(line, "HELO a\r\n");
  r.ReadCommandLine(&line);
  EXPECT_EQ(line, "MAIL FROM:<a@b>\r\n");
  r.ReadCommandLine(&line);
  // A bare LF ends a command line too, and the line comes back as received, with no CR added.
  EXPECT_EQ(line, "RCPT TO:<c@d>\n");
  // 5 characters of "NOOP ", 195 of filler and the CR LF make 202.
  EXPECT_EQ(r.ReadCommandLine(&line), 202);
  EXPECT_EQ(line, longLine);
  EXPECT_EQ(r.ReadCommandLine(&line), kReadClosed);
}

TEST_F(RecvCommandLines, OverlongLineIsDroppedAndTheNextOneRead) {
  std::string max(kMaxCommandLine, 'a');
  std::string over(kMaxCommandLine + 1, 'b');
  std::string huge(100000, 'c');
  // The first line is exactly at the limit and comes back as 512 + 2 bytes; the second is one byte
  // over. The two huge pieces form a single line of 200000 bytes whose LF arrives together with
  // QUIT, so it must give one kReadTooLong and leave QUIT intact.
  ScriptStream s({max + "\r\n", over + "\r\n", "NOOP\r\n", huge, huge, "\r\nQUIT\r\n"});
  SmtpReader r(s, 60, nullptr);
  std::string line;
  EXPECT_EQ(r.ReadCommandLine(&line), static_cast<int>(kMaxCommandLine + 2));
  EXPECT_EQ(r.ReadCommandLine(&line), kReadTooLong);
  EXPECT_EQ(r.ReadCommandLine(&line), 6);
  EXPECT_EQ(line, "NOOP\r\n");
  EXPECT_EQ(r.ReadCommandLine(&line), kReadTooLong);
  EXPECT_EQ(r.ReadCommandLine(&line), 6);
  EXPECT_EQ(line, "QUIT\r\n");
}

TEST_F(RecvCommandLines, TimeoutCloseAndEndFlag) {
  std::string line;
  // "HEL" has no LF, so it is not a line. The read must report why the rest did not come instead
  // of returning the fragment.
  ScriptStream quiet({"HEL"}, ScriptStream::After::kTimeout);
  SmtpReader r1(quiet, 1, nullptr);
  EXPECT_EQ(r1.ReadCommandLine(&line), kReadTimeout);

  ScriptStream gone({"HEL"}, ScriptStream::After::kClose);
  SmtpReader r2(gone, 1, nullptr);
  EXPECT_EQ(r2.ReadCommandLine(&line), kReadClosed);

  std::atomic<bool> end{true};
  ScriptStream busy({"HELO a\r\n"});
  int pushes = 0;
  SmtpReader r3(busy, 1, &end, [&] { ++pushes; });
  EXPECT_EQ(r3.ReadCommandLine(&line), kReadError);
  // The end flag is looked at before the wait: the read fails although a whole line was there to
  // receive.
  EXPECT_EQ(busy.waits, 0);

  // The failed read took nothing from the script, so the same reader goes on once the flag is
  // cleared.
  end = false;
  EXPECT_GT(r3.ReadCommandLine(&line), 0);
  EXPECT_EQ(pushes, 1);   // the dial-up deadline is pushed before each wait
}

TEST_F(RecvCommandLines, LineMustBeginWithinTheCommandTimeoutAndThenHasTheWholeTimeout) {
  struct Case {
    int timeout, commandTimeout;
    // Limits in milliseconds for the wait that begins a line and for the one that completes it.
    std::int64_t firstWaitAtMost, laterWaitAtLeast;
  } cases[] = {
      {60, 10, 10000, 50000},   // the first byte within 10 s, the rest of the line within 60
      {60, 0, 60000, 50000},    // none set: the time-out alone
      {5, 10, 5000, 4000},      // never longer than the time-out
  };
  for (const Case& c : cases) {
    // Two lines in two pieces each make four waits: 0 and 2 begin a line, 1 and 3 complete it. The
    // second line shows that the command time-out applies again for each line.
    ScriptStream slow({"NO", "OP\r\n", "QU", "IT\r\n"});
    SmtpReader r(slow, c.timeout, nullptr);
    r.SetCommandTimeout(c.commandTimeout);
    std::string line;
    ASSERT_EQ(r.ReadCommandLine(&line), 6);
    ASSERT_EQ(r.ReadCommandLine(&line), 6);
    ASSERT_EQ(slow.waitedMs.size(), 4u);
    for (std::size_t begin : {0u, 2u}) {
      EXPECT_LE(slow.waitedMs[begin], c.firstWaitAtMost) << c.commandTimeout;
      // The 2 s of slack allow for time that passes on a busy machine. For {60, 10} the first wait
      // must lie above 8000 and at most at 10000.
      EXPECT_GT(slow.waitedMs[begin], c.firstWaitAtMost - 2000) << c.commandTimeout;
      // For {60, 10} at least 50000 is left here, so the short limit has ended with the first
      // byte.
      EXPECT_GE(slow.waitedMs[begin + 1], c.laterWaitAtLeast) << c.commandTimeout;
    }
  }
  // A client that never begins its line times out.
  ScriptStream silent({}, ScriptStream::After::kTimeout);
  SmtpReader r(silent, 60, nullptr);
  r.SetCommandTimeout(10);
  std::string line;
  EXPECT_EQ(r.ReadCommandLine(&line), kReadTimeout);
  // A single wait shows that the time-out ended the read and was not tried again.
  ASSERT_EQ(silent.waitedMs.size(), 1u);
  EXPECT_LE(silent.waitedMs[0], 10000);
}

// Decoding whole, split at every position, and byte by byte must agree.
TEST(RecvDotDecoder, EndMarkAndDotTransparencyAcrossEverySplit) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    std::size_t rest;   // input bytes left after the mark
  } cases[] = {
      {"plain", "Hello\r\n.\r\n", "Hello\r\n", 0},
      {"first line a lone dot", ".\r\n", "", 0},
      {"stuffed dot loses one dot", "a\r\n..b\r\n...\r\n.\r\n", "a\r\n.b\r\n..\r\n", 0},
      {"stuffed first line", "..\r\n.\r\n", ".\r\n", 0},
      {"bare LF dot LF is data", "a\n.\nb\r\n.\r\n", "a\n.\nb\r\n", 0},
      {"bare LF dot CRLF is data", "a\n.\r\nb\r\n.\r\n", "a\n.\r\nb\r\n", 0},
      {"smuggled second message", "x\r\n\n.\r\nMAIL FROM:<e@v>\r\n.\r\n",
       "x\r\n\n.\r\nMAIL FROM:<e@v>\r\n", 0},
      {"dot then bare LF", "a\r\n.\nb\r\n.\r\n", "a\r\n\nb\r\n", 0},
      {"dot then text", "a\r\n.x\r\n.\r\n", "a\r\nx\r\n", 0},
      {"dot CR text", "a\r\n.\rx\r\n.\r\n", "a\r\n\rx\r\n", 0},
      {"CR CR LF", "a\r\r\n.\r\n", "a\r\r\n", 0},
      {"bytes after the mark stay", "a\r\n.\r\nQUIT\r\n", "a\r\n", 6},
  };
  for (const Case& c : cases) {
    // Split 0 makes the first call an empty one. At the full length the first call sees everything
    // and the second is not made.
    for (std::size_t split = 0; split <= c.in.size(); ++split) {
      DotDecoder d;
      std::string out;
      std::size_t used = d.Feed(std::string_view(c.in).substr(0, split), &out);
      // Feed is not called again after the mark, so used stays at the count up to the mark's LF.
      if (!d.Done()) used += d.Feed(std::string_view(c.in).substr(split), &out);
      EXPECT_TRUE(d.Done()) << c.name << " split " << split;
      EXPECT_EQ(out, c.out) << c.name << " split " << split;
      // In the last case 6 of 12 bytes are taken, and the 6 of "QUIT\r\n" are left.
      EXPECT_EQ(c.in.size() - used, c.rest) << c.name << " split " << split;
    }
    DotDecoder d;
    std::string out;
    for (char ch : c.in) {
      if (!d.Done()) d.Feed(std::string_view(&ch, 1), &out);
    }
    EXPECT_EQ(out, c.out) << c.name << " byte by byte";
  }
}

TEST(RecvDotDecoder, UnfinishedDataIsNotDone) {
  for (std::string in : {"a\r\n.", "a\r\n.\r", "a\r\n", "a\n.\n", ""}) {
    DotDecoder d;
    std::string out;
    // A held-back dot or dot-CR counts as taken: the decoder remembers it in its state, and the
    // caller must not feed it again.
    EXPECT_EQ(d.Feed(in, &out), in.size());
    EXPECT_FALSE(d.Done()) << in;
  }
}

class RecvMessageData : public QuietLog {
 protected:
  void SetUp() override {
    // The base sets up log_, which ReceiveMessageData writes to.
    QuietLog::SetUp();
    path_ = dir_.File("message.dat");
    ASSERT_EQ(platform::fs::Open(path_, platform::fs::Access::kWrite, platform::fs::Share::kDenyAll,
                                 platform::fs::Disposition::kCreateAlways, &file_),
              platform::fs::kOk);
  }
  void TearDown() override { file_.Close(); }
  // Closes the file before reading it back, since it was opened with kDenyAll. Call it only when
  // the test has finished writing.
  std::string Stored() {
    file_.Close();
    return dir_.Read("message.dat");
  }

  platform::fs::testing::ScratchDir dir_;
  std::string path_;
  platform::fs::File file_;
};

TEST_F(RecvMessageData, MarkSplitAcrossReceivesIsStoredUpToTheLineEnd) {
  // The CR LF and the dot in one receive, the final CR LF in the next.
  ScriptStream s({"Subject: x\r\n\r\nbody\r\n.", "\r\nQUIT\r\n"});
  SmtpReader r(s, 60, nullptr);
  DataOutcome o = ReceiveMessageData(log_, 0, r, file_);
  EXPECT_TRUE(o.ok);
  // 12 bytes of subject line, 2 of the empty line and 6 of "body\r\n"; the dot and its CR LF are
  // not counted.
  EXPECT_EQ(o.bytes, 20);
  EXPECT_EQ(Stored(), "Subject: x\r\n\r\nbody\r\n");
  std::string line;
  EXPECT_EQ(r.ReadCommandLine(&line), 6);   // the next command was not lost
  EXPECT_EQ(line, "QUIT\r\n");
}

TEST_F(RecvMessageData, DataAlreadyBufferedAfterTheCommandIsUsed) {
  // One receive brings the command and the whole message. The script is empty after it, so a wait
  // for more data would end as closed and fail the test.
  ScriptStream s({"DATA\r\nline\r\n.\r\n"});
  SmtpReader r(s, 60, nullptr);
  std::string line;
  r.ReadCommandLine(&line);
  EXPECT_TRUE(ReceiveMessageData(log_, 0, r, file_).ok);
  EXPECT_EQ(Stored(), "line\r\n");
}

TEST_F(RecvMessageData, LargeMessageInManyPieces) {
  std::string body;
  // Every seventh line goes out with two dots and must be stored with one: "..0 abcdefghij"
  // becomes ".0 abcdefghij".
  for (int i = 0; i < 20000; ++i) body += (i % 7 == 0 ? ".." : "") + std::to_string(i) + " abcdefghij\r\n";
  std::deque<std::string> pieces;
  std::string wire = body + ".\r\n";
  // Cutting every 1000 bytes puts the receive boundaries at changing places within the lines.
  for (std::size_t i = 0; i < wire.size(); i += 1000) pieces.push_back(wire.substr(i, 1000));
  ScriptStream s(pieces);
  SmtpReader r(s, 60, nullptr);
  DataOutcome o = ReceiveMessageData(log_, 0, r, file_);
  ASSERT_TRUE(o.ok);
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += (i % 7 == 0 ? "." : "") + std::to_string(i) + " abcdefghij\r\n";
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(o.bytes, static_cast<long long>(expected.size()));
}

TEST_F(RecvMessageData, ClientGoneOrSilentFails) {
  // The three parts write to the same file, so only the outcome is checked and not what was
  // stored.
  ScriptStream gone({"part of a message\r\n"}, ScriptStream::After::kClose);
  SmtpReader r1(gone, 60, nullptr);
  EXPECT_FALSE(ReceiveMessageData(log_, 0, r1, file_).ok);
  ScriptStream silent({"part of a message\r\n"}, ScriptStream::After::kTimeout);
  SmtpReader r2(silent, 1, nullptr);
  EXPECT_FALSE(ReceiveMessageData(log_, 0, r2, file_).ok);
  // A lone LF dot LF is not an end mark: the message is still open.
  ScriptStream bare({"a\n.\n"}, ScriptStream::After::kClose);
  SmtpReader r3(bare, 60, nullptr);
  EXPECT_FALSE(ReceiveMessageData(log_, 0, r3, file_).ok);
}

}  // namespace
}  // namespace qor::transports::smtprecv
