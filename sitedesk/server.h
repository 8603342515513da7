// The HTTP side: one listening socket and one door thread that accepts
// every connection and reads each request's head, waiting on all of them
// at once; a connection whose head is complete goes to the first free one
// of 13 slots, each a thread that serves one request at a time. A client
// that sends slowly or not at all so holds no slot. The routers decide what
// a request gets.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "sitedesk/http_io.h"
#include "sitedesk/reply.h"
#include "sitedesk/settings.h"

namespace qor::sitedesk {

class SitedeskState;

inline constexpr int kSlotCount = 13;
// Connections the kernel holds before the door takes them; the door takes
// them at once, so a burst of them must not be refused meanwhile.
inline constexpr int kListenBacklog = 128;
// Connections accepted and not yet served (reading their head, held after
// failed logins, or waiting for a slot); beyond it the oldest goes.
inline constexpr std::size_t kMaxWaitingConnections = 512;
// The request line and headers of one request.
inline constexpr std::size_t kMaxRequestHead = 16384;

// One request as the routers see it.
struct RequestContext {
  int slot;
  HttpRequest& request;
  const std::string& clientAddress;     // "%d.%d.%d.%d"
  Reply& reply;
  RequestReader& reader;
  // The settings as they were when the request began; a page that reads
  // them again takes a fresh snapshot from the state.
  std::shared_ptr<const SettingsSnapshot> settings;
  SitedeskState& state;
  bool loginFailed = false;   // set by the router that refused the credentials
};

class Router {
 public:
  virtual ~Router() = default;
  virtual void RouteGet(RequestContext& context) = 0;
  virtual void RoutePost(RequestContext& context, const std::string& body) = 0;
};

// Every request gets the 404 page naming what it asked for.
class NotFoundRouter : public Router {
 public:
  void RouteGet(RequestContext& context) override;
  void RoutePost(RequestContext& context, const std::string& body) override;
};

// Where a request head ends: the position after the blank line that
// follows the request line, or npos while it is not all there.
std::size_t RequestHeadEnd(std::string_view bytes);
// Whether a head carries an Authorization header.
bool HeadHasAuthorization(std::string_view head);

class HttpServer {
 public:
  HttpServer(SitedeskState& state, Router& router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds ip (host order; 0 any) and port; logs the
  // socket's lines. True when it listens.
  bool OpenListenSocket(std::uint32_t ip, int port);
  int LocalPort() const { return listener_.Local().port; }
  // Starts the slots' threads and the door thread; false when they cannot
  // be started.
  bool StartListener();
  // What the door does when it cannot go on (the program then ends).
  void SetOnListenerError(std::function<void()> onError) { onListenerError_ = std::move(onError); }

  // Ends accepting, cancels every connection's blocking call and joins all
  // threads.
  void Stop();
  std::vector<int> BusySlots() const;
  // Connections accepted and not in a slot.
  std::size_t WaitingConnections() const;

 private:
  // A connection before its slot.
  struct Waiting {
    platform::net::Socket socket;
    platform::net::Address peer;
    std::string bytes;             // received so far
    std::size_t headEnd = std::string::npos;
    std::int64_t deadline = 0;     // monotonic ms: the head must be whole by then
    bool credentials = false;      // the head carries Authorization
    std::int64_t heldUntil = 0;    // after failed logins: not served before then
  };
  struct Slot {
    std::atomic<bool> busy{false};    // written under readyMu_
    int number = 0;
    std::condition_variable cv;       // a job or stop (under readyMu_)
    std::optional<Waiting> job;       // under readyMu_
    std::mutex mu;                    // guards socket against a cancel while it closes
    platform::net::Socket socket;
    std::thread thread;
  };

  void DoorThread();
  // Accepts one connection, dropping the oldest waiting one when full.
  void AcceptOne(std::deque<Waiting>& waiting);
  // Reads what a connection sent; false when it is to be dropped.
  bool ReadSome(Waiting& w);
  void HandOver(Waiting&& w);
  void SlotThread(Slot& slot);
  void Serve(Slot& slot, Waiting& w);
  void ProcessRequest(RequestContext& context);
  std::size_t ReadyCount() const;

  SitedeskState& state_;
  Router& router_;
  std::function<void()> onListenerError_;
  platform::net::Socket listener_;
  std::thread doorThread_;
  std::atomic<bool> stop_{false};
  std::array<Slot, kSlotCount> slots_;
  mutable std::mutex readyMu_;
  std::deque<Waiting> ready_;         // heads complete, no slot free yet, oldest first (under readyMu_)
  std::atomic<std::size_t> doorCount_{0};   // connections the door holds
};

}  // namespace qor::sitedesk
