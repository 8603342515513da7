/*
 * Reads one HTTP request from a link: the request line, the headers and then the body, all within
 * one deadline. The reading methods take bytes from the shared buffer buf_ from pos_ on and call
 * Fill when they run out, so bytes that arrive early are left for the next method. The calls go in
 * the order ReadHead, ReceiveRest, ReceiveMore, because the body begins where the head stopped.
 * Fill does the waiting and logs time-outs and socket errors with the texts its caller gives.
 */
#include "sitedesk/http_io.h"

#include <algorithm>

#include "platform/clock/clock.h"
#include "sitedesk/text.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace {

const char* const kHeadSelect = "[ReceiveHTTPHeader]select returned: %d";
const char* const kHeadTimeout = "Timeout when requesting HTTP Header!";
const char* const kHeadError = "Socket error when requesting HTTP Header:%d!";

std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace

long SocketLink::Send(const char* data, std::size_t len) { return socket_.SendSome(data, len); }

RequestReader::RequestReader(PeerLink& link, std::int64_t deadlineMs, int timeoutSeconds,
                             WebLogger& log, int tag)
    : link_(link), deadline_(deadlineMs), timeoutSeconds_(timeoutSeconds), log_(log), tag_(tag) {}

// Time left until the fixed deadline, worked out anew for each wait, so a peer sending byte by
// byte cannot stretch the total. Once the deadline has passed the result is 0, not a negative
// number.
std::int64_t RequestReader::Remaining() const {
  std::int64_t left = deadline_ - platform::clock::MonotonicMillis();
  return left < 0 ? 0 : left;
}

ReadFailure RequestReader::Fill(const Texts& texts) {
  // The callers ask for more only when they have taken everything, so the buffer is emptied here
  // and does not grow with the length of the request.
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  int ready = link_.WaitReadable(Remaining());
  if (texts.selectTrace != nullptr) log_.LogF(tag_, 3, texts.selectTrace, ready);
  if (ready == 0) {
    log_.LogF(tag_, 0, texts.timeout, timeoutSeconds_);
    return ReadFailure::kTimeout;
  }
  if (ready < 0) {
    log_.LogF(tag_, 0, texts.waitError, link_.LastError());
    return ReadFailure::kSocketError;
  }
  char chunk[kSlotBufferSize];
  long n = link_.Receive(chunk, sizeof chunk);
  if (n > 0) {
    buf_.append(chunk, static_cast<std::size_t>(n));
    return ReadFailure::kNone;
  }
  if (n == 0) return ReadFailure::kClosed;
  log_.LogF(tag_, 0, texts.receiveError, link_.LastError());
  return ReadFailure::kSocketError;
}

// The line is collected over as many fills as it takes. Bytes beyond keep are dropped but still
// consumed: of a 3000-character line with keep 1023 the first 1023 stay, and the next call starts
// after the LF.
ReadFailure RequestReader::ReadLine(std::string& line, std::size_t keep) {
  line.clear();
  static const Texts kTexts{kHeadSelect, kHeadTimeout, kHeadError, kHeadError};
  for (;;) {
    std::size_t lf = buf_.find('\n', pos_);
    std::size_t end = lf == std::string::npos ? buf_.size() : lf;
    if (line.size() < keep) line.append(buf_, pos_, std::min(end - pos_, keep - line.size()));
    if (lf != std::string::npos) {
      pos_ = lf + 1;
      return ReadFailure::kNone;
    }
    pos_ = buf_.size();
    ReadFailure f = Fill(kTexts);
    if (f != ReadFailure::kNone) return f;
  }
}

ReadFailure RequestReader::ReadHead(HttpRequest& request) {
  // The request line as one line: method, URL and version never reach
  // into the headers.
  std::string line;
  // Room for three fields at full width and the two blanks between them: 99 + 1999 + 99 + 2 =
  // 2199.
  ReadFailure f = ReadLine(line, kShortField + kLongField + kShortField + 2);
  if (f != ReadFailure::kNone) return f;
  platform::text::TrimTrailingBlanksInPlace(line);
  std::size_t blank1 = line.find(' ');
  std::string method = line.substr(0, blank1);
  std::string url, version;
  if (blank1 != std::string::npos) {
    std::size_t blank2 = line.find(' ', blank1 + 1);
    url = line.substr(blank1 + 1, blank2 == std::string::npos ? std::string::npos : blank2 - blank1 - 1);
    if (blank2 != std::string::npos) version = line.substr(blank2 + 1);
  }
  platform::text::TrimTrailingBlanksInPlace(version);
  request.method = Cut(method, kShortField);
  request.url = Cut(url, kLongField);
  request.httpVersion = Cut(version, kShortField);
  log_.LogF(tag_, 3, "[ProcessRequest]Method[%s]", request.method.c_str());
  log_.LogF(tag_, 3, "[ProcessRequest]URL[%s]", request.url.c_str());
  log_.LogF(tag_, 3, "[ProcessRequest]HTTPVer[%s]", request.httpVersion.c_str());

  for (;;) {
    f = ReadLine(line, kHeaderLineUsed);
    if (f != ReadFailure::kNone) return f;
    platform::text::TrimTrailingBlanksInPlace(line);
    // The trim takes the CR too, so a bare CRLF is an empty line and ends the headers.
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      log_.Log(tag_, 0, "A invalide header!!");
      return ReadFailure::kBadHeader;
    }
    std::string name(platform::text::TrimBlanks(std::string_view(line).substr(0, colon)));
    std::string value(platform::text::TrimBlanks(std::string_view(line).substr(colon + 1)));
    const bool isAuthorization = platform::text::EqualsNoCase(name, "Authorization");
    // The credentials never reach the log.
    log_.LogF(tag_, 3, "[ProcessRequest]Tag[%s], Value[%s] ", name.c_str(),
              isAuthorization ? "*" : value.c_str());
    if (isAuthorization) {
      request.hasAuthorization = true;
      // Six characters cover the word basic and one blank: "Basic YTpi" becomes "YTpi". For a
      // value of just "Basic" min gives 5 and the token is empty, where substr(6) would throw.
      // Other schemes are kept whole.
      request.authorization =
          Cut(platform::text::StartsWithNoCase(value, "basic") ? value.substr(std::min<std::size_t>(6, value.size()))
                                                           : value,
              kLongField);
    } else if (platform::text::EqualsNoCase(name, "Content-length")) {
      request.contentLength = value;
    } else if (platform::text::EqualsNoCase(name, "Referer")) {
      request.referer = Cut(StripUrlHost(value), kLongField);
      request.refererUrl = Cut(value, kLongField);
    } else if (platform::text::EqualsNoCase(name, "Origin")) {
      request.origin = Cut(value, kLongField);
    } else if (platform::text::EqualsNoCase(name, "Host")) {
      request.host = Cut(value, kLongField);
    }
  }
  // Stripped only now, so the trace above shows the URL with its leading slash or host. After a
  // failed header the URL stays unstripped.
  request.url = StripUrlHost(request.url);
  return ReadFailure::kNone;
}

ReadFailure RequestReader::ReceiveRest(const HttpRequest& request, std::string& body) {
  body.clear();
  long length = LeadingNumber(request.contentLength);
  if (length <= 0) {
    log_.Log(tag_, 0, "[ReceiveRest]Content-Length was 0.");
    return ReadFailure::kNone;
  }
  static const Texts kTexts{"[ReceiveRest]select returned: %d", "Timeout when requesting HTTP POST Line!",
                            "Socket error when requesting HTTP POST Line:%d!",
                            "Socket error reading data for HTTP POST Line:%d!"};
  // The length is known to be positive here; a negative one would turn into a huge unsigned number
  // in the cast.
  const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(length), kSlotBufferSize);
  for (;;) {
    // What came along with the head is used first, and Fill runs only for what is missing. Bytes
    // past want stay in the buffer.
    std::size_t take = std::min(want - body.size(), buf_.size() - pos_);
    body.append(buf_, pos_, take);
    pos_ += take;
    if (body.size() >= want) return ReadFailure::kNone;
    ReadFailure f = Fill(kTexts);
    if (f != ReadFailure::kNone) return f;
  }
}

ReadFailure RequestReader::ReceiveMore(std::string& target, std::size_t wanted) {
  target.clear();
  static const Texts kTexts{nullptr, "Server timeout: %d", "Error receiving data, error: %d",
                            "Error receiving data, error: %d"};
  for (;;) {
    // Bytes left by ReceiveRest are handed over without waiting on the link.
    if (pos_ == buf_.size()) {
      ReadFailure f = Fill(kTexts);
      if (f == ReadFailure::kClosed) {
        log_.LogF(tag_, 0, "Error receiving data, error: %d", 0);
        return f;
      }
      if (f != ReadFailure::kNone) return f;
    }
    target.append(buf_, pos_, std::string::npos);
    pos_ = buf_.size();
    // The whole buffer was taken, so target can run past wanted, and an LF counts only as the last
    // byte received so far, not in the middle.
    if ((!target.empty() && target.back() == '\n') || target.size() > kSlotBufferSize ||
        (wanted > 0 && target.size() >= wanted))
      return ReadFailure::kNone;
  }
}

}  // namespace qor::sitedesk
