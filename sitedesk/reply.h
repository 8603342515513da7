// The reply side of one request: the sending of pages and the builders of
// the fixed replies. A builder that
// ends the request throws RequestEnded once its bytes are out; the request
// thread then closes the connection and frees the slot.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sitedesk/http_io.h"

namespace qor::sitedesk {

class WebLogger;

// The request is over: its reply is complete or cannot be sent.
class RequestEnded : public std::runtime_error {
 public:
  RequestEnded() : std::runtime_error("request ended") {}
};

// A failure that ends the request thread by error ("Thread %d ended by
// error" unless quiet).
class RequestError : public std::runtime_error {
 public:
  explicit RequestError(bool quiet) : std::runtime_error("request error"), quiet_(quiet) {}
  bool Quiet() const { return quiet_; }

 private:
  bool quiet_;
};

// Ends the calling request thread by error.
[[noreturn]] void EndOnError(bool quiet = false);

class Reply {
 public:
  // Each send may wait up to timeoutSeconds for the browser to take it.
  Reply(PeerLink& link, int timeoutSeconds, WebLogger& log, int tag);

  // Sends text, waiting up to the time-out whenever the browser takes
  // nothing: 0 sent, 1 failed ("Send Failed, error: %d"; later sends fail
  // at once).
  int SendSlotBuffer(std::string_view text);
  // As SendSlotBuffer; a failure ends the request.
  void Send(std::string_view text);
  bool StatusSent() const { return statusSent_; }

  void SendHtmlHeader();
  void SendTextHeader();
  [[noreturn]] void SendNotFound(std::string_view what);
  [[noreturn]] void SendUnauthorized();
  // A request that would change data but did not come from this server's own page.
  [[noreturn]] void SendForbidden();
  // The caller ends the request.
  void SendRedirect(std::string_view location);
  [[noreturn]] void SendWriteErrorPage();
  [[noreturn]] void SendReadErrorPage(std::string_view name);
  [[noreturn]] void SendNoSuchUserPage();
  // The user directory takes no change until it is repaired; says why.
  [[noreturn]] void SendDirectoryDamagedPage(std::string_view why);
  // Ends the request after a complete page.
  [[noreturn]] void End();

 private:
  // The status line and headers of a reply; later replies of a request
  // whose status went out already keep only their page.
  void SendStatus(std::string_view head);

  PeerLink& link_;
  int timeoutSeconds_;
  WebLogger& log_;
  int tag_;
  bool statusSent_ = false;
  bool failed_ = false;
};

// The charset every text reply names: pages are ANSI, and forms post back
// in it.
inline constexpr std::string_view kCharset = "; charset=windows-1252";

}  // namespace qor::sitedesk
