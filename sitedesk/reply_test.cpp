/*
 * Checks Reply against a scripted link that records the bytes sent and can be told to fail. A
 * manual clock fixes the Date header, so whole replies can be compared byte for byte. The tests go
 * from the exact bytes of the builders to the escaping of client text, a failing link and a page
 * larger than one buffer.
 */
#include "sitedesk/reply.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/testing/scratch_dir.h"
#include "sitedesk/testing/scripted_link.h"
#include "sitedesk/web_log.h"

namespace qor::sitedesk {
namespace {

namespace clk = platform::clock;

// Installs the clock around each test, because the header builders read the date while they run.
class ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { clk::Install(&clock_); }
  // The installed pointer must not outlive clock_, which is destroyed after TearDown.
  void TearDown() override { clk::Install(nullptr); }

  // The bytes a builder sends; whether it ended the request.
  template <typename F>
  std::pair<std::string, bool> Run(F build) {
    // A new link and Reply for each call keep the sent status and the failure flag of one case out
    // of the next.
    testing::ScriptedLink link;
    Reply reply(link, 60, log_, 3);
    bool ended = false;
    try {
      build(reply);
    } catch (const RequestEnded&) {
      // Only RequestEnded counts as an ending; another exception leaves Run and fails the test.
      ended = true;
    }
    return {link.sent, ended};
  }

  clk::ManualClock clock_{946684800};   // Sat, 01 Jan 2000 00:00:00 GMT
  // Declared before log_, which takes its path: members are built in this order and destroyed in
  // reverse.
  platform::fs::testing::ScratchDir dir_;
  WebLogger log_{dir_.Path(), false};
};

TEST_F(ReplyTest, BuilderBytes) {
  // Shared by the rows whose reply starts with SendHtmlHeader, so a change to that head is made
  // here once.
  const std::string html =
      "HTTP/1.1 200 OK\r\nServer: QOR-SITEDESK\r\nConnection: close\r\n"
      "Content-type: text/html; charset=windows-1252\r\nDate: Sat, 01 Jan 2000 00:00:00 GMT\r\n"
      "Pragma: no-cache\r\n\r\n";
  // The build function may call several builders in a row, which lets a row show what a second
  // head does after the first.
  struct Case {
    const char* name;
    std::function<void(Reply&)> build;
    std::string bytes;
    bool ends;
  } cases[] = {
      {"html header", [](Reply& r) { r.SendHtmlHeader(); }, html, false},
      {"text header", [](Reply& r) { r.SendTextHeader(); },
       "HTTP/1.1 200 OK\r\nServer: QOR-WWWSERVICE\r\nConnection: close\r\n"
       "Content-type: text/plain; charset=windows-1252\r\nDate: Sat, 01 Jan 2000 00:00:00 GMT\r\n"
       "Pragma: no-cache\r\n\r\n",
       false},
      {"not found", [](Reply& r) { r.SendNotFound("test"); },
       "HTTP/1.0 404 \r\nContent-type:text/html; charset=windows-1252\r\n\r\n"
       "<HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested function test "
       "was not found on this server.<P></BODY>",
       true},
      {"unauthorized", [](Reply& r) { r.SendUnauthorized(); },
       "HTTP/1.0 401 \r\nContent-type:text/html; charset=windows-1252\r\n"
       "WWW-Authenticate: Basic realm=\"admin\"\r\n\r\n"
       "<HTML><HEAD><TITLE>Unauthorized</TITLE></HEAD><BODY><H1>Unauthorized</H1>Proper authorization is "
       "required for this area. Either your browser does not perform authorization, or your authorization "
       "has failed.</BODY></HTML>",
       true},
      {"redirect", [](Reply& r) { r.SendRedirect("/admin/user5"); },
       "HTTP/1.0 302 Found\r\nLocation: /admin/user5\r\n\r\n\r\n"
       "<HTML><HEAD><TITLE>Redirection</TITLE></HEAD><BODY><H1>Redirection</H1>This document can be found "
       "<A HREF=\"/admin/user5\">elsewhere.</A><P>You see this message because your browser doesn't support "
       "automatic redirection handeling.<P></BODY></HTML>",
       false},
      {"write error", [](Reply& r) { r.SendWriteErrorPage(); },
       "HTTP/1.0 200 \r\n\r\n<HEAD><TITLE>Error writing changes to file</TITLE></HEAD><BODY><H1>Error "
       "writing changes to file</H1></BODY>",
       true},
      // Both pages get a status line of their own when none went out.
      {"read error alone", [](Reply& r) { r.SendReadErrorPage("PRIV.DB"); },
       html + "<P><H3>Error reading file: <B>PRIV.DB</B></H3><P></BODY>", true},
      {"no such user alone", [](Reply& r) { r.SendNoSuchUserPage(); },
       html + "<HEAD><TITLE>User don't exist</TITLE></HEAD><BODY><H1>User don't exist</H1></BODY>", true},
      {"read error ending a page",
       [](Reply& r) {
         // The error page asks for its own head, but one went out already, so the expected bytes
         // hold a single head, then "<HTML>", then the error text.
         r.SendHtmlHeader();
         r.Send("<HTML>");
         r.SendReadErrorPage("GROUP.DB");
       },
       html + "<HTML><P><H3>Error reading file: <B>GROUP.DB</B></H3><P></BODY>", true},
      {"no such user after header",
       [](Reply& r) {
         // Gives the same bytes as the row without the first call, since the second head is
         // dropped.
         r.SendHtmlHeader();
         r.SendNoSuchUserPage();
       },
       html + "<HEAD><TITLE>User don't exist</TITLE></HEAD><BODY><H1>User don't exist</H1></BODY>", true},
  };
  for (const Case& c : cases) {
    auto [bytes, ended] = Run(c.build);
    // The name is printed on failure, as the rows share these two checks.
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(ended, c.ends) << c.name;
  }
}

TEST_F(ReplyTest, ClientTextIsEscapedAndCannotEndTheHeader) {
  // Looks for the escaped form and for the absence of the raw tag, so a reply holding both would
  // fail.
  auto [notFound, e1] = Run([](Reply& r) { r.SendNotFound("<script>alert('x')</script>&"); });
  EXPECT_NE(notFound.find("function &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp; was"), std::string::npos);
  EXPECT_EQ(notFound.find("<script>"), std::string::npos);

  auto [readError, e2] = Run([](Reply& r) { r.SendReadErrorPage("C:\\L\\<b>.SUB"); });
  // Named as the file on disk (drive C at its root "/"), still escaped.
  EXPECT_NE(readError.find("<B>/L/&lt;b&gt;.SUB</B>"), std::string::npos) << readError;

  // Without its CR LF, "Set-Cookie" stays inside the Location line instead of starting a header.
  // The quote and brackets remain raw in the header but are escaped in the link, where a quote
  // would close the HREF.
  auto [redirect, e3] = Run([](Reply& r) { r.SendRedirect("/x\r\nSet-Cookie: a=b\"><b>"); });
  EXPECT_NE(redirect.find("Location: /xSet-Cookie: a=b\"><b>\r\n\r\n\r\n"), std::string::npos);
  EXPECT_NE(redirect.find("HREF=\"/xSet-Cookie: a=b&quot;&gt;&lt;b&gt;\""), std::string::npos);
}

// The first call logs and marks the reply as failed, the second returns 1 at once, and Send turns
// the same result into RequestEnded. Three attempts therefore leave one log line.
TEST_F(ReplyTest, FailedSendIsLoggedOnceAndEndsThePage) {
  std::vector<std::string> lines;
  log_.SetObserver([&](const std::string& l) { lines.push_back(l); });
  testing::ScriptedLink link;
  link.sendFails = true;
  Reply reply(link, 1, log_, 4);
  EXPECT_EQ(reply.SendSlotBuffer("row"), 1);
  EXPECT_EQ(reply.SendSlotBuffer("row"), 1);
  EXPECT_THROW(reply.Send("row"), RequestEnded);
  ASSERT_EQ(lines.size(), 1u);
  // The tag 4 given to the Reply marks its log line.
  EXPECT_NE(lines[0].find("[4] "), std::string::npos);
  EXPECT_NE(lines[0].find("Send Failed, error: 10060"), std::string::npos);
}

TEST_F(ReplyTest, LongPageGoesOutWhole) {
  // The extra 17 bytes make the page no whole multiple of the buffer size, so a lost last piece
  // would show.
  std::string page(3 * kSlotBufferSize + 17, 'x');
  auto [bytes, ended] = Run([&](Reply& r) { r.Send(page); });
  EXPECT_EQ(bytes, page);
  EXPECT_FALSE(ended);
}

}  // namespace
}  // namespace qor::sitedesk
