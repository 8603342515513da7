// Reading an SMTP client: command lines and message data through one buffer,
// each wait for the client bounded by TIMEOUT, and the end-of-data search with
// dot transparency.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/net/net.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {

// What the conversation reads from and writes to; a socket in the server, a
// script in tests.
class Stream {
 public:
  virtual ~Stream() = default;
  // 1 readable, 0 time-out, -1 error or shut down.
  virtual int WaitReadable(std::int64_t timeoutMs) = 0;
  // >0 bytes, 0 closed by the peer, -1 error (see LastError).
  virtual long Receive(char* buf, std::size_t len) = 0;
  // 0 when everything was sent, else a socket error.
  virtual int Send(std::string_view data) = 0;
  virtual int LastError() = 0;
};

// Every send is bounded: a client that stops reading cannot hold the
// connection by its full window.
class SocketStream : public Stream {
 public:
  SocketStream(platform::net::Socket& socket, std::int64_t sendTimeoutMs)
      : socket_(socket), sendTimeoutMs_(sendTimeoutMs) {}
  int WaitReadable(std::int64_t timeoutMs) override { return socket_.WaitReadable(timeoutMs); }
  long Receive(char* buf, std::size_t len) override { return socket_.Receive(buf, len); }
  int Send(std::string_view data) override { return socket_.SendAll(data, sendTimeoutMs_); }
  int LastError() override { return platform::net::LastError(); }

 private:
  platform::net::Socket& socket_;
  std::int64_t sendTimeoutMs_;
};

// Longest command line, without its line end.
inline constexpr std::size_t kMaxCommandLine = 512;

// Results of the reads below (0 and up: the length of the line read).
inline constexpr int kReadError = -2;     // socket error, or the end flag is set
inline constexpr int kReadTimeout = -3;
inline constexpr int kReadClosed = -4;
inline constexpr int kReadTooLong = -5;   // the line was read and discarded

class SmtpReader {
 public:
  // beforeWait runs before every wait for the client (keeps a dial-up line up).
  SmtpReader(Stream& stream, int timeoutSeconds, const std::atomic<bool>* endFlag,
             std::function<void()> beforeWait = {});

  // The next line up to and including its LF, which must be complete within
  // the time-out (a client that drips bytes is timed out all the same). A
  // line longer than kMaxCommandLine (CR LF not counted) is read to its LF,
  // dropped, and answered kReadTooLong.
  // The line's first byte must come within the command time-out when one is
  // set (see SetCommandTimeout), which is never longer than the time-out.
  int ReadCommandLine(std::string* line);
  // Seconds within which a command line must begin; 0: the time-out alone.
  void SetCommandTimeout(int seconds);

  // Waits for more bytes and appends them to the buffer: 1 bytes came, or
  // kReadTimeout, kReadClosed, kReadError (the end flag, or a socket error
  // whose number is then SocketError()). Fill waits up to the time-out,
  // FillBy up to a deadline of the monotonic clock.
  int Fill();
  int FillBy(std::int64_t deadlineMs);
  // The monotonic deadline one time-out from now.
  std::int64_t DeadlineFromNow() const;
  std::string_view Buffered() const { return std::string_view(buf_).substr(pos_); }
  void Consume(std::size_t n);
  int SocketError() const { return socketError_; }
  bool Ended() const { return endFlag_ != nullptr && endFlag_->load(); }
  // The piece that the last Fill received (for the raw-data log).
  std::string_view LastPiece() const { return lastPiece_; }

 private:
  Stream& stream_;
  std::int64_t timeoutMs_;
  std::int64_t commandTimeoutMs_ = 0;
  const std::atomic<bool>* endFlag_;
  std::function<void()> beforeWait_;
  std::vector<char> chunk_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::string_view lastPiece_;
  int socketError_ = 0;
};

// The end of message data: a line that holds a single dot, i.e. CR LF "." CR LF
// (the start of the data counts as a line start). A line that begins with a
// dot loses that dot. Lines are ended by CR LF only: a bare LF is data, so
// "\n.\n" neither ends the message nor unstuffs anything.
class DotDecoder {
 public:
  // Decodes input, appending message bytes to *out. Returns the number of
  // input bytes taken; once the end mark is complete it stops right after the
  // mark's LF and Done() is true. A dot or dot-CR at the end of the input is
  // held back until the next call shows what follows.
  std::size_t Feed(std::string_view in, std::string* out);
  bool Done() const { return state_ == State::kDone; }

 private:
  enum class State { kLineStart, kMid, kCr, kDot, kDotCr, kDone };
  State state_ = State::kLineStart;
};

struct DataOutcome {
  bool ok = false;
  bool tooLarge = false;  // more than the size bound came; nothing more was read
  long long bytes = 0;    // message bytes stored
};

// The data must advance by this many bytes (or reach its end mark) within
// each time-out.
inline constexpr std::size_t kDataPiece = 1936;

// Receives the message after "354" into the data file up to the end mark.
// Bytes after the mark stay in the reader for the next command. Logs its
// failures ("Timeout while waiting for data!", ...) with the slot's tag.
// maxBytes bounds the message (0: no bound).
DataOutcome ReceiveMessageData(ServiceLog& log, int slot, SmtpReader& reader, platform::fs::File& data,
                               long long maxBytes = 0);

}  // namespace qor::transports::smtprecv
