/*
 * Writes the reply of one request to its link and ends the request by exception. Each builder
 * passes its head to SendStatus, which lets only the first head of a request through, and its page
 * to Send; both reach the link through SendSlotBuffer. RequestEnded leaves through End after a
 * complete page, or through Send when the link fails. The flags statusSent_ and failed_ are set
 * once and not cleared, so a Reply object serves a single request.
 */
#include "sitedesk/reply.h"

#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "sitedesk/text.h"
#include "sitedesk/web_log.h"
#include "transports/common/gmt_date.h"

namespace qor::sitedesk {

void EndOnError(bool quiet) { throw RequestError(quiet); }

// Keeps references to the link and the log, so both must outlive the Reply.
Reply::Reply(PeerLink& link, int timeoutSeconds, WebLogger& log, int tag)
    : link_(link), timeoutSeconds_(timeoutSeconds), log_(log), tag_(tag) {}

// Empty text returns 0 without touching the link, unless an earlier send failed.
int Reply::SendSlotBuffer(std::string_view text) {
  if (failed_) return 1;
  // Hand the socket as much as it takes and wait only when it takes
  // nothing: a large page goes out in a few writes, not one per buffer.
  std::int64_t deadline = platform::clock::MonotonicMillis() + std::int64_t(timeoutSeconds_) * 1000;
  while (!text.empty()) {
    long n = link_.Send(text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      // Progress restarts the time-out, so it limits a stall and not the whole page: with 60
      // seconds, a page may take ten minutes as long as some bytes go out in each minute.
      deadline = platform::clock::MonotonicMillis() + std::int64_t(timeoutSeconds_) * 1000;
      continue;
    }
    int ready = 0;
    // Zero means no room now, so it waits for what is left of the deadline. Waking up does not
    // renew the deadline, so wake-ups without progress still run out. A negative n skips the wait
    // and fails with the link's own error.
    if (n == 0) {
      std::int64_t left = deadline - platform::clock::MonotonicMillis();
      if (left > 0) ready = link_.WaitWritable(left);
      if (ready > 0) continue;
    }
    // A browser that takes nothing within the time counts as gone.
    int err = n == 0 && ready == 0 ? platform::net::kTimedOut : link_.LastError();
    log_.LogF(tag_, 0, "Send Failed, error: %d", err);
    // Stays set, so the remaining pieces of a page neither wait for the time-out again nor log a
    // second line.
    failed_ = true;
    return 1;
  }
  return 0;
}

void Reply::Send(std::string_view text) {
  if (SendSlotBuffer(text) != 0) throw RequestEnded();
}

void Reply::End() { throw RequestEnded(); }

void Reply::SendStatus(std::string_view head) {
  if (statusSent_) return;
  // Set before sending, so a head that fails halfway is not followed by another one.
  statusSent_ = true;
  Send(head);
}

// Gives no length: the page ends where the connection closes. The caller sends the page next.
void Reply::SendHtmlHeader() {
  std::string head = "HTTP/1.1 200 OK\r\nServer: QOR-SITEDESK\r\nConnection: close\r\nContent-type: text/html";
  head += kCharset;
  head += "\r\nDate: " + transports::FormatGmtDate() + "\r\nPragma: no-cache\r\n\r\n";
  SendStatus(head);
}

void Reply::SendTextHeader() {
  std::string head = "HTTP/1.1 200 OK\r\nServer: QOR-WWWSERVICE\r\nConnection: close\r\nContent-type: text/plain";
  head += kCharset;
  head += "\r\nDate: " + transports::FormatGmtDate() + "\r\nPragma: no-cache\r\n\r\n";
  SendStatus(head);
}

void Reply::SendNotFound(std::string_view what) {
  std::string head = "HTTP/1.0 404 \r\nContent-type:text/html";
  head += kCharset;
  head += "\r\n\r\n";
  SendStatus(head);
  Send("<HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested function " +
       HtmlEscape(what) + " was not found on this server.<P></BODY>");
  End();
}

void Reply::SendUnauthorized() {
  std::string head = "HTTP/1.0 401 \r\nContent-type:text/html";
  head += kCharset;
  head += "\r\nWWW-Authenticate: Basic realm=\"admin\"\r\n\r\n";
  SendStatus(head);
  Send("<HTML><HEAD><TITLE>Unauthorized</TITLE></HEAD><BODY><H1>Unauthorized</H1>Proper authorization is "
       "required for this area. Either your browser does not perform authorization, or your "
       "authorization has failed.</BODY></HTML>");
  End();
}

void Reply::SendForbidden() {
  std::string head = "HTTP/1.0 403 \r\nContent-type:text/html";
  head += kCharset;
  head += "\r\n\r\n";
  SendStatus(head);
  Send("<HEAD><TITLE>403 Forbidden</TITLE></HEAD><BODY><H1>403 Forbidden</H1>This request changes data and is "
       "taken only from a page of this server. Open the page from this server and send it again.<P></BODY>");
  End();
}

void Reply::SendRedirect(std::string_view location) {
  // A header line ends at its CR LF: nothing in the location may end it early.
  std::string header(location);
  // The cast matters where char is signed: a byte such as 0xE4 would be negative there, compare
  // below 32 and be dropped.
  std::erase_if(header, [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
  SendStatus("HTTP/1.0 302 Found\r\nLocation: " + header + "\r\n\r\n\r\n");
  // After an earlier head the Location line is dropped, and this link is all the browser gets.
  Send("<HTML><HEAD><TITLE>Redirection</TITLE></HEAD><BODY><H1>Redirection</H1>This document can be "
       "found <A HREF=\"" +
       HtmlEscape(header) +
       "\">elsewhere.</A><P>You see this message because your browser doesn't support automatic "
       "redirection handeling.<P></BODY></HTML>");
}

void Reply::SendWriteErrorPage() {
  SendStatus("HTTP/1.0 200 \r\n\r\n");
  Send("<HEAD><TITLE>Error writing changes to file</TITLE></HEAD><BODY><H1>Error writing changes to "
       "file</H1></BODY>");
  End();
}

void Reply::SendReadErrorPage(std::string_view name) {
  SendHtmlHeader();
  // Escaping comes last, so it covers whatever the conversion to a display path yields.
  Send("<P><H3>Error reading file: <B>" + HtmlEscape(platform::display::DisplayPath(name)) + "</B></H3><P></BODY>");
  End();
}

void Reply::SendDirectoryDamagedPage(std::string_view why) {
  SendHtmlHeader();
  Send("<HEAD><TITLE>User directory damaged</TITLE></HEAD><BODY><H1>User directory damaged</H1><P>" +
       HtmlEscape(why) + "</P><P>No change is saved until the file is repaired.</P></BODY>");
  End();
}

void Reply::SendNoSuchUserPage() {
  SendHtmlHeader();
  Send("<HEAD><TITLE>User don't exist</TITLE></HEAD><BODY><H1>User don't exist</H1></BODY>");
  End();
}

}  // namespace qor::sitedesk
