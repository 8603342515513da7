/*
 * Drives RequestReader with scripted chunks and once with a real loopback socket. The fixture
 * keeps one link, one log and one reader; Head replaces the link's script and the reader, reads
 * the head, and leaves the reader in place so that a test can go on with ReceiveRest and
 * ReceiveMore on the same buffer. In a script an empty chunk makes the wait time out, and a script
 * that has run out reads as a close by the peer.
 */
#include "sitedesk/http_io.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock/clock.h"
#include "platform/testing/scratch_dir.h"
#include "sitedesk/testing/scripted_link.h"
#include "sitedesk/web_log.h"

namespace qor::sitedesk {
namespace {

using testing::ScriptedLink;
namespace net = platform::net;

class RequestReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.SetDebugLevel(3);
    log_.SetObserver([this](const std::string& l) { lines_.push_back(l); });
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  ReadFailure Head(std::deque<std::string> chunks, HttpRequest& request) {
    link_ = ScriptedLink(std::move(chunks));
    // The deadline lies 60 seconds ahead, so the time-outs in these tests come from the script and
    // not from the clock. The separate 60 is only what the log names.
    reader_.emplace(link_, platform::clock::MonotonicMillis() + 60000, 60, log_, 2);
    return reader_->ReadHead(request);
  }

  // The order of these members matters: log_ takes its directory from dir_, and reader_ holds
  // references to link_ and log_, so it is declared last and destroyed first.
  platform::fs::testing::ScratchDir dir_;
  WebLogger log_{dir_.Path(), false};
  std::vector<std::string> lines_;
  ScriptedLink link_;
  std::optional<RequestReader> reader_;
};

TEST_F(RequestReaderTest, RequestLinesAndHeaders) {
  struct Case {
    std::string wire;
    std::string method, url, version, authorization, referer, contentLength;
  } cases[] = {
      {"GET /users HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "users", "HTTP/1.1", "", "", ""},
      {"GET http://gw:81/users HTTP/1.0 \t\r\n\r\n", "GET", "users", "HTTP/1.0", "", "", ""},
      // Names case-blind; "basic" any case loses its first six characters.
      {"GET /a HTTP/1.0\r\nAuthorization: Basic YTpi\r\n\r\n", "GET", "a", "HTTP/1.0", "YTpi", "", ""},
      {"GET /a HTTP/1.0\r\nauthorization:   basic YTpi  \r\n\r\n", "GET", "a", "HTTP/1.0", "YTpi", "", ""},
      {"GET /a HTTP/1.0\r\nAUTHORIZATION: Digest x=1\r\n\r\n", "GET", "a", "HTTP/1.0", "Digest x=1", "", ""},
      {"POST /admin/users HTTP/1.0\r\nReferer: http://gw/admin/user5\r\nContent-Length: 12\r\n\r\n", "POST",
       "admin/users", "HTTP/1.0", "", "admin/user5", "12"},
      // Bare LF line ends, and a line without version.
      {"GET /x\n\n", "GET", "x", "", "", "", ""},
      // The value runs after the first colon only.
      {"GET / HTTP/1.0\nReferer: http://gw/a:b\n\n", "GET", "", "HTTP/1.0", "", "a:b", ""},
  };
  for (const Case& c : cases) {
    HttpRequest r;
    ASSERT_EQ(Head({c.wire}, r), ReadFailure::kNone) << c.wire;
    EXPECT_EQ(r.method, c.method) << c.wire;
    EXPECT_EQ(r.url, c.url) << c.wire;
    EXPECT_EQ(r.httpVersion, c.version) << c.wire;
    EXPECT_EQ(r.authorization, c.authorization) << c.wire;
    EXPECT_EQ(r.referer, c.referer) << c.wire;
    EXPECT_EQ(r.contentLength, c.contentLength) << c.wire;
  }
}

// Every byte needs its own Fill, so CR and LF come apart and each line is put together from single
// characters.
TEST_F(RequestReaderTest, OneByteAtATimeReadsTheSame) {
  std::string wire = "GET /group3 HTTP/1.1\r\nReferer: /users\r\n\r\n";
  std::deque<std::string> bytes;
  for (char c : wire) bytes.emplace_back(1, c);
  HttpRequest r;
  ASSERT_EQ(Head(bytes, r), ReadFailure::kNone);
  EXPECT_EQ(r.url, "group3");
  EXPECT_EQ(r.referer, "users");
}

TEST_F(RequestReaderTest, LongFieldsAreCutAndLongLinesSkipped) {
  std::string url(5000, 'u');
  std::string wire = "GET /" + url + " HTTP/1.0\r\nReferer: /" + std::string(3000, 'r') +
                     "\r\nContent-length: 7\r\n\r\n";
  HttpRequest r;
  ASSERT_EQ(Head({wire}, r), ReadFailure::kNone);
  EXPECT_EQ(r.url.size(), kLongField - 1);   // cut, then the slash stripped
  // The first 1023 characters of a header line are used.
  EXPECT_EQ(r.referer.size(), kHeaderLineUsed - std::string("Referer: /").size());
  // Right only if the rest of the long Referer line was skipped and not read as a header of its
  // own.
  EXPECT_EQ(r.contentLength, "7");
}

TEST_F(RequestReaderTest, FailuresOfTheHead) {
  HttpRequest r;
  EXPECT_EQ(Head({"GET / HTTP/1.0\r\nNoColonHere\r\n\r\n"}, r), ReadFailure::kBadHeader);
  EXPECT_TRUE(Logged("A invalide header!!"));
  EXPECT_EQ(Head({"GET / HTTP/1.0\r\n", ""}, r), ReadFailure::kTimeout);
  EXPECT_TRUE(Logged("Timeout when requesting HTTP Header!"));
  EXPECT_EQ(Head({"GET / HT"}, r), ReadFailure::kClosed);
}

TEST_F(RequestReaderTest, TraceHidesCredentialsAndControls) {
  HttpRequest r;
  ASSERT_EQ(Head({"GET /a\x1b[2J HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"}, r),
            ReadFailure::kNone);
  EXPECT_TRUE(Logged("[ProcessRequest]Tag[Authorization], Value[*] "));
  EXPECT_TRUE(Logged("[ProcessRequest]URL[/a?[2J]"));
  for (const std::string& l : lines_) EXPECT_EQ(l.find("YWRtaW46c2VjcmV0"), std::string::npos) << l;
}

TEST_F(RequestReaderTest, BodyInSegmentsAndTheRestForReceiveMore) {
  std::string body(kSlotBufferSize + 300, 'b');
  // The LF at the very end is what stops ReceiveMore; without it the reader would ask the used-up
  // script for more and get kClosed.
  body[kSlotBufferSize + 299] = '\n';
  HttpRequest r;
  // 10540 bytes in three chunks: 100 with the head, 5000, then 5440. ReceiveRest takes 100 + 5000
  // + 5140 = 10240, and the last 300 wait in the buffer for ReceiveMore.
  ASSERT_EQ(Head({"POST /admin/users HTTP/1.0\r\nContent-length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body.substr(0, 100),
                  body.substr(100, 5000), body.substr(5100)},
                 r),
            ReadFailure::kNone);
  std::string got;
  ASSERT_EQ(reader_->ReceiveRest(r, got), ReadFailure::kNone);
  EXPECT_EQ(got, body.substr(0, kSlotBufferSize));
  std::string more;
  ASSERT_EQ(reader_->ReceiveMore(more), ReadFailure::kNone);
  EXPECT_EQ(more, body.substr(kSlotBufferSize));
}

TEST_F(RequestReaderTest, EmptyOrMissingLengthIsAnEmptyBody) {
  // A zero, a missing header and a text without a number all take the early return of ReceiveRest,
  // which still empties the old body first.
  for (std::string length : {"Content-length: 0\r\n", "", "Content-length: junk\r\n"}) {
    HttpRequest r;
    ASSERT_EQ(Head({"POST /x HTTP/1.0\r\n" + length + "\r\nleft"}, r), ReadFailure::kNone);
    std::string body = "old";
    EXPECT_EQ(reader_->ReceiveRest(r, body), ReadFailure::kNone);
    EXPECT_EQ(body, "");
  }
  EXPECT_TRUE(Logged("[ReceiveRest]Content-Length was 0."));
}

TEST_F(RequestReaderTest, BodyTimeOutAndMoreTimeOut) {
  HttpRequest r;
  ASSERT_EQ(Head({"POST /x HTTP/1.0\r\nContent-length: 10\r\n\r\nabc", ""}, r), ReadFailure::kNone);
  std::string body;
  EXPECT_EQ(reader_->ReceiveRest(r, body), ReadFailure::kTimeout);
  EXPECT_TRUE(Logged("Timeout when requesting HTTP POST Line!"));
  std::string more;
  // The reader refers to link_, so assigning to it gives the same reader a new script.
  link_ = ScriptedLink({""});
  EXPECT_EQ(reader_->ReceiveMore(more), ReadFailure::kTimeout);
  EXPECT_TRUE(Logged("Server timeout: 60"));
}

// A client that sends a byte now and then gets no more time than one that
// sends nothing: the whole head must arrive by the deadline.
TEST(RequestDeadlineTest, TricklingClientIsCutOffAtTheDeadline) {
  platform::fs::testing::ScratchDir dir;
  WebLogger log(dir.Path(), false);
  int err = 0;
  net::Socket listener = net::Listen({0x7f000001, 0}, 5, &err);
  ASSERT_TRUE(listener.IsOpen());
  net::Socket client = net::Connect(listener.Local(), 2000, &err);
  ASSERT_TRUE(client.IsOpen());
  net::Socket server = net::Accept(listener, nullptr, &err);
  ASSERT_TRUE(server.IsOpen());
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const char* wire = "GET /users HTTP/1.0\r\nX-Slow: ";
    // At most 400 bytes with 50 ms between them, about 20 seconds, far beyond the 800 ms deadline.
    for (int i = 0; !stop && i < 400; ++i) {
      // The text has 29 characters, so from index 29 on the terminating zero byte is sent. No
      // further LF follows, and the header line stays open however long this goes on.
      char c = wire[i < 30 ? i : 29];
      if (client.SendBytes(&c, 1) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  SocketLink link(server);
  const std::int64_t start = platform::clock::MonotonicMillis();
  RequestReader reader(link, start + 800, 1, log, 0);
  HttpRequest r;
  EXPECT_EQ(reader.ReadHead(r), ReadFailure::kTimeout);
  const std::int64_t took = platform::clock::MonotonicMillis() - start;
  EXPECT_GE(took, 750);
  EXPECT_LT(took, 5000);
  // Set before join, or the wait would last until the sender runs out of bytes. The checks above
  // are EXPECT and not ASSERT, since returning with the thread still joinable would end the
  // program.
  stop = true;
  trickle.join();
}

}  // namespace
}  // namespace qor::sitedesk
