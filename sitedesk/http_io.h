// The connection side of one request: a link to the browser, the buffered
// reader that gets the request line, the headers and the body within one
// deadline, and the HttpRequest it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/net.h"

namespace qor::sitedesk {

class WebLogger;

// Buffer sizes of a connection slot.
inline constexpr std::size_t kSlotBufferSize = 10240;

// What a request needs of its connection. The socket form is below; tests
// give scripted ones.
class PeerLink {
 public:
  virtual ~PeerLink() = default;
  // 1 readable, 0 time-out, -1 error.
  virtual int WaitReadable(std::int64_t timeoutMs) = 0;
  // >0 bytes, 0 closed by the peer, -1 error.
  virtual long Receive(char* buf, std::size_t len) = 0;
  virtual int WaitWritable(std::int64_t timeoutMs) = 0;
  // Sends what the peer's window takes without blocking: bytes taken, 0
  // none, -1 error.
  virtual long Send(const char* data, std::size_t len) = 0;
  // The socket error of the last failing call.
  virtual int LastError() = 0;
};

class SocketLink : public PeerLink {
 public:
  explicit SocketLink(platform::net::Socket& socket) : socket_(socket) {}
  int WaitReadable(std::int64_t timeoutMs) override { return socket_.WaitReadable(timeoutMs); }
  long Receive(char* buf, std::size_t len) override { return socket_.Receive(buf, len); }
  int WaitWritable(std::int64_t timeoutMs) override { return socket_.WaitWritable(timeoutMs); }
  long Send(const char* data, std::size_t len) override;
  int LastError() override { return platform::net::LastError(); }

 private:
  platform::net::Socket& socket_;
};

struct HttpRequest {
  std::string method;          // at most 99 characters
  std::string url;             // after StripUrlHost, at most 1999
  std::string httpVersion;     // at most 99
  std::string userName;        // decoded from authorization
  std::string password;
  std::string authorization;   // the token after "basic", or the whole value
  bool hasAuthorization = false;
  std::string referer;         // after StripUrlHost
  std::string refererUrl;      // as sent
  std::string origin;          // as sent
  std::string host;            // as sent
  std::string contentLength;   // as sent
};

// Field widths.
inline constexpr std::size_t kShortField = 99;
inline constexpr std::size_t kLongField = 1999;
inline constexpr std::size_t kHeaderLineUsed = 1023;

// Why reading failed. The reader has logged its line already.
enum class ReadFailure { kNone, kTimeout, kSocketError, kClosed, kBadHeader };

// Reads within one deadline, through its own buffer: the request line,
// the header lines, the body and any further data of a long body.
class RequestReader {
 public:
  // timeoutSeconds only names the wait in the log.
  RequestReader(PeerLink& link, std::int64_t deadlineMs, int timeoutSeconds, WebLogger& log, int tag);

  // The request line and every header up to the empty line. Fills method,
  // url (stripped), version, authorization, referer, content length.
  ReadFailure ReadHead(HttpRequest& request);
  // The body of a POST: as many bytes as Content-length says, at most
  // 10240; the rest stays for ReceiveMore.
  ReadFailure ReceiveRest(const HttpRequest& request, std::string& body);
  // Further data of a long body into target (emptied first): stops when
  // target ends with LF, holds over 10240 characters or at least wanted
  // characters (wanted 0: no such bound).
  ReadFailure ReceiveMore(std::string& target, std::size_t wanted = 0);

  std::int64_t Deadline() const { return deadline_; }
  // Bytes read from the connection before: the reader takes them first.
  void Preload(std::string bytes) {
    buf_ = std::move(bytes);
    pos_ = 0;
  }

 private:
  // Reads one line up to LF; keeps at most keep bytes of it (LF not kept).
  ReadFailure ReadLine(std::string& line, std::size_t keep);
  struct Texts {
    const char* selectTrace;   // level 3, with the wait's result
    const char* timeout;       // level 0
    const char* waitError;     // level 0, with the socket error
    const char* receiveError;  // level 0, with the socket error
  };
  // Gets more bytes into the buffer, logging by texts.
  ReadFailure Fill(const Texts& texts);
  std::int64_t Remaining() const;

  PeerLink& link_;
  std::int64_t deadline_;
  int timeoutSeconds_;
  WebLogger& log_;
  int tag_;
  std::string buf_;        // received, not yet taken
  std::size_t pos_ = 0;    // taken up to here
};

}  // namespace qor::sitedesk
