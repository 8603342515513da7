// The HTTP side: one listening socket, a listener thread that hands each
// connection to a free one of 13 slots, and per slot the thread of its one
// request. The routers decide what a request gets.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
inline constexpr int kListenBacklog = 5;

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

class HttpServer {
 public:
  HttpServer(SitedeskState& state, Router& router);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds ip (host order; 0 any) and port with a backlog of 5; logs the
  // socket's lines. True when it listens.
  bool OpenListenSocket(std::uint32_t ip, int port);
  int LocalPort() const { return listener_.Local().port; }
  // Starts the listener thread; false when it cannot be started.
  bool StartListener();
  // What the listener does when it cannot go on (the program then ends).
  void SetOnListenerError(std::function<void()> onError) { onListenerError_ = std::move(onError); }

  // Ends accepting, cancels every connection's blocking call and joins all
  // threads.
  void Stop();
  std::vector<int> BusySlots() const;

 private:
  struct Slot {
    std::atomic<bool> busy{false};
    int number = 0;
    std::mutex mu;                    // guards socket against a cancel while it closes
    platform::net::Socket socket;
    platform::net::Address peer;
    std::int64_t acceptedAt = 0;      // monotonic ms
    std::thread thread;
  };

  void HttpListenerThread();
  void RequestThread(Slot& slot);
  void ProcessRequest(Slot& slot, const std::string& client, RequestReader& reader, Reply& reply,
                      std::shared_ptr<const SettingsSnapshot> settings);
  void FreeSlot(Slot& slot);

  SitedeskState& state_;
  Router& router_;
  std::function<void()> onListenerError_;
  platform::net::Socket listener_;
  std::thread listenerThread_;
  std::atomic<bool> stop_{false};
  std::array<Slot, kSlotCount> slots_;
  std::mutex freeMu_;
  std::condition_variable freeCv_;   // a slot was freed
};

}  // namespace qor::sitedesk
