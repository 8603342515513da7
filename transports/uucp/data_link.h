// The data link of one UUCP call: the TCP connection to the host, the login
// chat, the initial and final handshakes, and the byte transport protocol t
// runs on. Every wire failure is thrown as CDataLinkError.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/net.h"
#include "transports/common/ras_share.h"
#include "transports/uucp/settings.h"
#include "transports/uucp/uucp_log.h"

namespace qor::transports::uucp {

// Codes of our own beside the socket error numbers.
constexpr std::int32_t kLinkFinalHandshakeEarly = 112;   // "OOOOOO" in the middle of a transfer
constexpr std::int32_t kLinkInputTooLong = 111;          // the host's input overflows a buffer
constexpr std::int32_t kLinkFileTooLarge = 113;          // a received file passes MaxFileSize
constexpr std::int32_t kLinkCancelled = 1223;            // the call was cancelled (program exit)
constexpr std::int32_t kLinkHostNotFound = 11001;        // Tel does not resolve

// Handshake strings and chat waits longer than this end the call.
constexpr std::size_t kMaxHandshakeText = 4096;

// A file must move at least this many bytes a second on average once its
// first IpTimeOut seconds are over, else the call ends: a host that drips a
// byte now and then cannot hold the line.
constexpr std::int64_t kMinFileBytesPerSecond = 512;

class CDataLinkError {
 public:
  explicit CDataLinkError(std::int32_t code) : code_(code) {}
  std::int32_t Code() const { return code_; }
  // "Error=%d: %s." with the code and its text.
  std::string ErrorText() const;

 private:
  std::int32_t code_;
};

// The fixed texts of socket errors 10000-10999.
std::string WinsockErrorText(int code);

class CDataLink {
 public:
  CDataLink(const UucpSettings& settings, UucpLogger& log) : settings_(settings), log_(log) {}
  virtual ~CDataLink() = default;
  CDataLink(const CDataLink&) = delete;
  CDataLink& operator=(const CDataLink&) = delete;

  virtual int Logon() { return 0; }
  virtual int InitialHandShake(char* /*protocol*/) { return 0; }
  virtual void FinalHandShake() {}
  virtual int CheckShere(const std::string& text, std::string* hostName);
  virtual int CheckROK(const std::string& text);
  // count of ready conditions, 0 time-out, -1 error
  virtual int WaitReadable(bool /*readable*/, bool /*exceptions*/, bool /*withTimeout*/) {
    return 0;
  }
  // length, or 0 when the peer closed
  virtual std::size_t ReceiveBuffer(void* /*buffer*/, std::size_t /*length*/) { return 0; }
  virtual std::size_t SendBuffer(const void* /*buffer*/, std::size_t /*length*/) { return 0; }

  bool RestartFlag() const { return restart_ != 0; }
  const UucpSettings& Settings() const { return settings_; }
  UucpLogger& Log() { return log_; }

  // The monotonic time (ms, 0 = none) by which the step under way (the chat,
  // a handshake string, a command, a file) must be done; every wait of the
  // link ends then, whatever its own time-out says. what names the step in
  // the log line.
  void SetDeadline(std::int64_t atMs, const char* what) {
    deadline_ = atMs;
    deadlineWhat_ = what;
  }
  std::int64_t Deadline() const { return deadline_; }
  const char* DeadlineWhat() const { return deadlineWhat_; }

 protected:
  std::int32_t restart_ = 0;
  std::int64_t deadline_ = 0;
  const char* deadlineWhat_ = "";
  const UucpSettings& settings_;
  UucpLogger& log_;
};

// Sets a link's deadline for one step and puts the one before it back.
class ScopedDeadline {
 public:
  ScopedDeadline(CDataLink& link, std::int64_t atMs, const char* what)
      : link_(link), saved_(link.Deadline()), savedWhat_(link.DeadlineWhat()) {
    link.SetDeadline(atMs, what);
  }
  ~ScopedDeadline() { link_.SetDeadline(saved_, savedWhat_); }
  ScopedDeadline(const ScopedDeadline&) = delete;
  ScopedDeadline& operator=(const ScopedDeadline&) = delete;

 private:
  CDataLink& link_;
  std::int64_t saved_;
  const char* savedWhat_;
};

class CTcpDataLink : public CDataLink {
 public:
  CTcpDataLink(const UucpSettings& settings, UucpLogger& log);
  ~CTcpDataLink() override;

  int Logon() override;
  int InitialHandShake(char* protocol) override;
  void FinalHandShake() override;
  int WaitReadable(bool readable, bool exceptions, bool withTimeout) override;
  std::size_t ReceiveBuffer(void* buffer, std::size_t length) override;
  std::size_t SendBuffer(const void* buffer, std::size_t length) override;

  virtual int WaitForString(const std::string& expected);
  virtual int SendStr(const std::string& text, bool secret = false);
  virtual int ReceiveHandShakeStr(std::string* text, bool skip);
  virtual int SendHandShakeStr(const std::string& text);

  // The dial-up share whose deadline each exchange pushes (settings dialUp).
  void SetDialUp(RasShare* share) { dialUp_ = share; }
  // Any thread: ends every wait of the call at once (program exit).
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  void TouchIdle();
  void ThrowIfCancelled();
  RasShare* dialUp_ = nullptr;
  [[noreturn]] void ThrowSocketError();
  // The wait for the next readiness: IpTimeOut, cut to what is left of the
  // deadline; 0 once the deadline has passed (logged once per step).
  std::int64_t WaitBudgetMs();
  // Logs once that the step's deadline has passed, when it has.
  void NoteTimeOut();
  // Sends everything, each wait for room bounded like a receive.
  void SendBytes(const void* data, std::size_t length);
  // One byte with the IpTimeOut wait: 1 got it, 0 time-out, -1 closed.
  int ReceiveByte(char* c, const char* expectedForLog, const std::string& soFar);
  void CloseSocket();

  std::mutex socketMu_;   // Cancel against Close
  platform::net::Socket socket_;
  std::atomic<bool> cancelled_{false};
  std::int64_t deadlineLogged_ = 0;   // the deadline whose passing was logged
};

}  // namespace qor::transports::uucp
