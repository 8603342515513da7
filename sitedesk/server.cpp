#include "sitedesk/server.h"

#include <system_error>

#include "platform/clock/clock.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace net = platform::net;

void NotFoundRouter::RouteGet(RequestContext& context) { context.reply.SendNotFound(context.request.url); }

void NotFoundRouter::RoutePost(RequestContext& context, const std::string&) {
  context.reply.SendNotFound(context.request.url);
}

HttpServer::HttpServer(SitedeskState& state, Router& router) : state_(state), router_(router) {
  for (int i = 0; i < kSlotCount; ++i) slots_[i].number = i;
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::OpenListenSocket(std::uint32_t ip, int port) {
  WebLogger& log = state_.Log();
  // The lines a browser's administrator knows from the server's first home.
  log.Log(kProgramTag, 0, "Winsock version 1.1 found");
  log.Log(kProgramTag, 0, "\"BSD sockets over IPv4\"");
  int err = 0;
  listener_ = net::Listen({ip, static_cast<std::uint16_t>(port)}, kListenBacklog, &err);
  if (listener_.IsOpen()) return true;
  if (err == net::kTooManySockets || err == net::kAfNotSupported) {
    log.LogF(kProgramTag, 0, "Socket Create Failed, error: %d", err);
  } else {
    log.LogF(kProgramTag, 0, "Socket Bind Failed, error: %d", err);
    if (err == net::kAddrInUse) log.Log(kProgramTag, 0, "The port number may already be in use.");
  }
  return false;
}

bool HttpServer::StartListener() {
  try {
    listenerThread_ = std::thread([this] { HttpListenerThread(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void HttpServer::Stop() {
  stop_ = true;
  freeCv_.notify_all();
  listener_.Shutdown();
  if (listenerThread_.joinable()) listenerThread_.join();
  for (Slot& slot : slots_) {
    {
      std::lock_guard<std::mutex> lock(slot.mu);
      if (slot.socket.IsOpen()) slot.socket.Shutdown();
    }
    if (slot.thread.joinable()) slot.thread.join();
  }
  listener_.Close();
}

std::vector<int> HttpServer::BusySlots() const {
  std::vector<int> busy;
  for (const Slot& slot : slots_)
    if (slot.busy.load()) busy.push_back(slot.number);
  return busy;
}

void HttpServer::HttpListenerThread() {
  WebLogger& log = state_.Log();
  while (!stop_) {
    Slot* slot = nullptr;
    {
      // A freed slot wakes the listener; with every slot busy, further
      // connections wait in the backlog.
      std::unique_lock<std::mutex> lock(freeMu_);
      freeCv_.wait(lock, [&] {
        if (stop_) return true;
        for (Slot& s : slots_)
          if (!s.busy.load()) {
            slot = &s;
            return true;
          }
        return false;
      });
    }
    if (stop_) break;
    // Its last request has freed it; its thread is at its end.
    if (slot->thread.joinable()) slot->thread.join();
    net::Address peer;
    int err = 0;
    net::Socket socket = net::Accept(listener_, &peer, &err);
    if (!socket.IsOpen()) {
      if (stop_) break;
      log.LogF(kProgramTag, 0, "Accept Failed, error: %d", err);
      // Not a spin on an error that stays.
      platform::clock::Sleep(300);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(slot->mu);
      slot->socket = std::move(socket);
      slot->peer = peer;
      slot->acceptedAt = platform::clock::MonotonicMillis();
    }
    slot->busy = true;
    try {
      slot->thread = std::thread([this, slot] { RequestThread(*slot); });
    } catch (const std::system_error&) {
      log.Log(kProgramTag, 0, "Create Worker Thread Failed");
      FreeSlot(*slot);
      log.Log(kProgramTag, 0, "Program ended by error");
      stop_ = true;
      if (onListenerError_) onListenerError_();
      break;
    }
  }
}

void HttpServer::FreeSlot(Slot& slot) {
  {
    std::lock_guard<std::mutex> lock(slot.mu);
    slot.socket.Close();
  }
  {
    std::lock_guard<std::mutex> lock(freeMu_);
    slot.busy = false;
  }
  freeCv_.notify_all();
}

void HttpServer::RequestThread(Slot& slot) {
  const std::string client = slot.peer.IpText();
  std::shared_ptr<const SettingsSnapshot> settings = state_.Settings();
  const int timeout = settings->settings.timeoutSeconds;
  WebLogger& log = state_.Log();
  SocketLink link(slot.socket);
  // One deadline for everything the browser sends, counted from the accept.
  RequestReader reader(link, slot.acceptedAt + std::int64_t(timeout) * 1000, timeout, log, slot.number);
  Reply reply(link, timeout, log, slot.number);
  try {
    ProcessRequest(slot, client, reader, reply, std::move(settings));
  } catch (const RequestEnded&) {
  } catch (const RequestError& e) {
    if (!e.Quiet()) log.LogF(slot.number, 0, "Thread %d ended by error", slot.number);
  } catch (...) {
    // Whatever ended the request, the slot and its socket come back.
    log.LogF(slot.number, 0, "Thread %d ended by error", slot.number);
  }
  FreeSlot(slot);
}

void HttpServer::ProcessRequest(Slot& slot, const std::string& client, RequestReader& reader, Reply& reply,
                                std::shared_ptr<const SettingsSnapshot> settings) {
  WebLogger& log = state_.Log();
  const int tag = slot.number;
  log.Log(tag, 3, "[ProcessRequest]A New connection!");
  HttpRequest request;
  if (reader.ReadHead(request) != ReadFailure::kNone) EndOnError();
  log.LogF(tag, 0, "[%s] connected, wanted page:/%s", client.c_str(), request.url.c_str());

  RequestContext context{tag, request, client, reply, reader, std::move(settings), state_};
  try {
    if (platform::text::EqualsNoCase(request.method, "POST")) {
      log.Log(tag, 3, "[ProcessRequest]This is a POST");
      std::string body;
      if (reader.ReceiveRest(request, body) != ReadFailure::kNone) EndOnError();
      log.LogF(tag, 3, "[ProcessRequest]POST Body[%s]", MaskFormSecrets(body).c_str());
      router_.RoutePost(context, body);
    } else if (platform::text::EqualsNoCase(request.method, "GET")) {
      log.Log(tag, 3, "[ProcessRequest]This is a GET");
      router_.RouteGet(context);
    } else {
      log.LogF(tag, 3, "[ProcessRequest]Unknowned Request method:%s:", request.method.c_str());
    }
  } catch (const DirectoryFault& fault) {
    switch (fault.GetKind()) {
      case DirectoryFault::kNoSuchUser: reply.SendNoSuchUserPage();
      case DirectoryFault::kWriteError: reply.SendWriteErrorPage();
      case DirectoryFault::kReadError: reply.SendReadErrorPage(fault.File());
      case DirectoryFault::kDamaged:
        log.LogF(tag, 0, "%s", fault.Message().c_str());
        reply.SendDirectoryDamagedPage(fault.Message());
    }
  }
}

}  // namespace qor::sitedesk
