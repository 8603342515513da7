// IPv4 sockets: listen, accept, connect, readiness waits, UDP, name lookups.
// Errors are reported as the socket error numbers the system logs (10060 for
// a time-out, 10061 for a refused connection, ...).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::net {

// Socket error numbers as the system names them.
enum SocketError : int {
  kNoError = 0,
  kInterrupted = 10004,
  kBadSocket = 10009,
  kInvalid = 10022,
  kTooManySockets = 10024,
  kWouldBlock = 10035,
  kInProgress = 10036,
  kAfNotSupported = 10047,
  kAddrInUse = 10048,
  kAddrNotAvail = 10049,
  kNetDown = 10050,
  kNetUnreachable = 10051,
  kNetReset = 10052,
  kConnAborted = 10053,
  kConnReset = 10054,
  kNotConnected = 10057,
  kTimedOut = 10060,
  kConnRefused = 10061,
  kHostDown = 10064,
  kHostUnreachable = 10065,
  kNotInitialised = 10093,
  kHostNotFound = 11001,   // no such host
  kTryAgain = 11002,       // temporary failure of the name service
  kNoRecovery = 11003,     // the name service failed for good
  kNoData = 11004,         // the name has no address
};

int SocketErrorFromErrno(int err);
// The last socket error of this thread (set by every failing call here).
int LastError();

struct Address {
  std::uint32_t ip = 0;     // host byte order: 127.0.0.1 is 0x7f000001
  std::uint16_t port = 0;
  std::string IpText() const;   // "%d.%d.%d.%d"
};

// Parses exactly four dotted decimal numbers each 0..255.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);

// A socket owned by this object. Close is idempotent; Shutdown wakes a thread
// blocked in Accept, Receive or a wait on this socket from another thread.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close();
  void Shutdown();
  // Ends the reading side only: a waiting reader sees the end of input,
  // while replies can still be sent.
  void ShutdownRead();
  // Whether small writes go out at once (set on every accepted and
  // connected TCP socket).
  bool NoDelay() const;

  // Sends everything or fails; returns 0 or a socket error. The bytes of a
  // buffer go through SendBytes: under one name, SendAll("text", 5000) would
  // have picked the pointer-and-length form and sent 5000 bytes.
  int SendBytes(const void* data, std::size_t len);
  int SendAll(std::string_view text) { return SendBytes(text.data(), text.size()); }
  // Sends everything within timeoutMs in all (kTimedOut when the peer stops
  // reading); 0 or a socket error.
  int SendBytes(const void* data, std::size_t len, std::int64_t timeoutMs);
  int SendAll(std::string_view text, std::int64_t timeoutMs) {
    return SendBytes(text.data(), text.size(), timeoutMs);
  }
  // One send that never blocks: >0 bytes taken, 0 none (the peer's window is
  // full), -1 error (LastError()).
  long SendSome(const void* data, std::size_t len);
  // Receives up to len bytes: >0 bytes, 0 closed by peer, -1 error (LastError()).
  long Receive(void* buf, std::size_t len);
  // Waits until readable. 1 ready, 0 time-out, -1 error or shut down.
  int WaitReadable(std::int64_t timeoutMs);
  int WaitWritable(std::int64_t timeoutMs);
  int SetLinger(int seconds);
  Address Peer() const;
  Address Local() const;
  bool WasShutDown() const { return shut_.load(); }

 private:
  int fd_ = -1;
  std::atomic<bool> shut_{false};
};

// Listening TCP socket bound to the address (port 0 picks one; see Local()).
Socket Listen(const Address& local, int backlog, int* err);
// Waits for a connection; interrupted by Shutdown() of the listener (a call
// it wakes reports kInterrupted, a call after it kInvalid).
Socket Accept(Socket& listener, Address* peer, int* err);
// Waits until at least one of the sockets is readable (data, end of input,
// an error, or a listener with a connection), at most timeoutMs. ready gets
// one flag per socket. The number of ready sockets, 0 on time-out, -1 error.
// One thread can so wait on many connections at once.
int WaitAnyReadable(const std::vector<const Socket*>& sockets, std::int64_t timeoutMs, std::vector<bool>* ready);
// Connects with a time-out.
Socket Connect(const Address& remote, std::int64_t timeoutMs, int* err);

// UDP
Socket OpenUdp(int* err);
// A UDP socket bound to the address (port 0 picks one; see Local()).
Socket BindUdp(const Address& local, int* err);
int SendTo(Socket& s, const Address& to, const void* data, std::size_t len);
// Fixes the peer of a UDP socket: only its datagrams arrive, and SendAll
// sends one datagram to it. 0 or a socket error.
int ConnectDatagram(Socket& s, const Address& to);
// >0 bytes, -1 error; 0 with *timedOut set on time-out.
long ReceiveFrom(Socket& s, void* buf, std::size_t len, Address* from, std::int64_t timeoutMs,
                 bool* timedOut);

// Host name or dotted address -> IPv4 (first address). nullopt when unknown.
std::optional<std::uint32_t> Resolve(std::string_view host);
// The same with the reason of a failure in *err: kHostNotFound, kTryAgain,
// kNoRecovery, kNoData or another socket error.
std::optional<std::uint32_t> Resolve(std::string_view host, int* err);
// Reverse lookup of an address; nullopt when it has no name.
std::optional<std::string> ReverseLookup(std::uint32_t ip);
std::string LocalHostName();

}  // namespace qor::platform::net
