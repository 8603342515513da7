/*
 * Takes HTTP connections from the listening socket to a finished reply. DoorThread alone accepts
 * connections, reads their heads and owns the deque of waiting ones, so that deque needs no lock.
 * A connection with a whole head passes through HandOver into a free slot or into ready_, and
 * SlotThread then runs Serve and ProcessRequest, which call the router. The jobs, ready_ and
 * changes to busy are guarded by readyMu_. OpenListenSocket has to succeed before StartListener,
 * and nothing resets stop_, so a stopped server does not run again.
 */
#include "sitedesk/server.h"

#include <algorithm>
#include <system_error>

#include "platform/clock/clock.h"
#include "sitedesk/login_guard.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace net = platform::net;
namespace clk = platform::clock;

namespace {

// The longest the door sleeps without a reason to wake.
constexpr std::int64_t kDoorTick = 1000;

}  // namespace

void NotFoundRouter::RouteGet(RequestContext& context) { context.reply.SendNotFound(context.request.url); }

void NotFoundRouter::RoutePost(RequestContext& context, const std::string&) {
  context.reply.SendNotFound(context.request.url);
}

std::size_t RequestHeadEnd(std::string_view bytes) {
  // The request line itself may be blank; the head ends at the first blank
  // line after it, as the reader sees lines.
  std::size_t lf = bytes.find('\n');
  // Each pass tests the line between two line feeds, so an unfinished last line gives npos and the
  // caller asks again with more bytes. For "GET / HTTP/1.0\r\n\r\n" lf is 15, start 16 and next
  // 17; the lone carriage return counts as blank and the result is 18.
  while (lf != std::string_view::npos) {
    const std::size_t start = lf + 1;
    const std::size_t next = bytes.find('\n', start);
    if (next == std::string_view::npos) return std::string_view::npos;
    if (platform::text::IsAllBlanks(bytes.substr(start, next - start))) return next + 1;
    lf = next;
  }
  return std::string_view::npos;
}

bool HeadHasAuthorization(std::string_view head) {
  constexpr std::string_view kName = "authorization";
  for (std::size_t lf = head.find('\n'); lf != std::string_view::npos; lf = head.find('\n', lf + 1)) {
    std::string_view line = head.substr(lf + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!platform::text::StartsWithNoCase(line, kName)) continue;
    // The view still runs to the end of the whole head, so the skipping below has to stop at a
    // line feed or it could reach a colon on a later line. "authorization : Basic x" matches,
    // while "Authorization-Info:" fails because a hyphen follows the name.
    line.remove_prefix(kName.size());
    while (!line.empty() && platform::text::IsBlank(line.front()) && line.front() != '\n') line.remove_prefix(1);
    if (!line.empty() && line.front() == ':') return true;
  }
  return false;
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
    // The captured reference is to the element of slots_, which never moves, so it outlasts the
    // loop. If a thread cannot be created, Stop joins those already running.
    for (Slot& slot : slots_) slot.thread = std::thread([this, &slot] { SlotThread(slot); });
  } catch (const std::system_error&) {
    state_.Log().Log(kProgramTag, 0, "Create Worker Thread Failed");
    Stop();
    return false;
  }
  try {
    doorThread_ = std::thread([this] { DoorThread(); });
  } catch (const std::system_error&) {
    Stop();
    return false;
  }
  return true;
}

// Can run again, or after a start that got only halfway, because each join tests joinable first. A
// door or slot thread must not call it, since it would join itself.
void HttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(readyMu_);
    // Set under readyMu_ so that a slot thread cannot test its wait condition, miss the change and
    // then sleep through the notification.
    stop_ = true;
  }
  for (Slot& slot : slots_) slot.cv.notify_all();
  listener_.Shutdown();
  // The door goes first: it is the only caller of HandOver, and its watch list points at
  // listener_, which is closed only at the end.
  if (doorThread_.joinable()) doorThread_.join();
  for (Slot& slot : slots_) {
    {
      std::lock_guard<std::mutex> lock(slot.mu);
      if (slot.socket.IsOpen()) slot.socket.Shutdown();
    }
    if (slot.thread.joinable()) slot.thread.join();
  }
  {
    std::lock_guard<std::mutex> lock(readyMu_);
    ready_.clear();
  }
  listener_.Close();
}

std::vector<int> HttpServer::BusySlots() const {
  std::vector<int> busy;
  for (const Slot& slot : slots_)
    if (slot.busy.load()) busy.push_back(slot.number);
  return busy;
}

std::size_t HttpServer::ReadyCount() const {
  std::lock_guard<std::mutex> lock(readyMu_);
  return ready_.size();
}

// ReadyCount takes readyMu_, so the caller must not hold it. A connection just queued may be in
// both counts until the door updates doorCount_.
std::size_t HttpServer::WaitingConnections() const { return doorCount_.load() + ReadyCount(); }

void HttpServer::DoorThread() {
  WebLogger& log = state_.Log();
  LoginGuard& guard = state_.Logins();
  std::deque<Waiting> waiting;   // oldest first
  std::vector<const net::Socket*> watched;
  std::vector<std::size_t> index;
  std::vector<bool> ready;
  while (!stop_) {
    const std::int64_t now = clk::MonotonicMillis();
    // Heads out of time go; held ones whose turn came go on.
    std::int64_t wake = now + kDoorTick;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->headEnd == std::string::npos && now >= it->deadline) {
        log.LogF(kProgramTag, 0, "[%s] Timeout when requesting HTTP Header!", it->peer.IpText().c_str());
        it = waiting.erase(it);
        continue;
      }
      if (it->headEnd != std::string::npos) {
        if (!it->credentials) {
          HandOver(std::move(*it));
          it = waiting.erase(it);
          continue;
        }
        // heldUntil starts at 0, so the guard is asked on the first pass; a nonzero answer is the
        // time to ask again, and the door sleeps no longer than that.
        if (now >= it->heldUntil) {
          const std::int64_t until = guard.Admit(it->peer.IpText(), now);
          if (until == 0) {
            HandOver(std::move(*it));
            it = waiting.erase(it);
            continue;
          }
          it->heldUntil = until;
        }
        wake = std::min(wake, it->heldUntil);
      } else {
        wake = std::min(wake, it->deadline);
      }
      ++it;
    }
    doorCount_ = waiting.size();

    watched.assign(1, &listener_);
    index.clear();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      // A held connection is not watched, because unread body bytes or a close would keep its
      // socket readable and turn the wait into a busy loop.
      if (waiting[i].headEnd != std::string::npos) continue;
      watched.push_back(&waiting[i].socket);
      index.push_back(i);
    }
    // With now at 5000 and the nearest deadline at 5400, the wait lasts at most 400 ms; with
    // nothing due it lasts up to kDoorTick.
    const int n = net::WaitAnyReadable(watched, std::max<std::int64_t>(0, wake - now), &ready);
    if (stop_) break;
    if (n < 0) {
      log.LogF(kProgramTag, 0, "Accept Failed, error: %d", net::LastError());
      clk::Sleep(300);
      continue;
    }
    if (n == 0) continue;
    // Reads first: accepting may drop the oldest and shift the positions.
    std::vector<bool> drop(waiting.size(), false);
    // ready[0] belongs to the listener, so the answer for index[k] is at k + 1. A head completed
    // here is handed over, or held, at the top of the next pass.
    for (std::size_t k = 0; k < index.size(); ++k)
      if (ready[k + 1] && !ReadSome(waiting[index[k]])) drop[index[k]] = true;
    for (std::size_t i = waiting.size(); i-- > 0;)
      if (drop[i]) waiting.erase(waiting.begin() + std::ptrdiff_t(i));
    // A burst is taken whole, a bounded number at a time.
    if (ready[0])
      for (int k = 0; k < 64 && !stop_ && (k == 0 || listener_.WaitReadable(0) > 0); ++k) AcceptOne(waiting);
    doorCount_ = waiting.size();
  }
}

void HttpServer::AcceptOne(std::deque<Waiting>& waiting) {
  WebLogger& log = state_.Log();
  Waiting w;
  int err = 0;
  w.socket = net::Accept(listener_, &w.peer, &err);
  if (!w.socket.IsOpen()) {
    if (stop_) return;
    log.LogF(kProgramTag, 0, "Accept Failed, error: %d", err);
    // Not a spin on an error that stays (out of descriptors, say).
    clk::Sleep(300);
    return;
  }
  // ReadyCount locks readyMu_ itself, so it is called before the lock below. At 512 one connection
  // makes room: the oldest at the door, or the oldest in ready_ if the door holds none.
  if (waiting.size() + ReadyCount() >= kMaxWaitingConnections) {
    if (!waiting.empty()) {
      log.LogF(kProgramTag, 0, "Too many connections waiting: dropped the oldest, from %s",
               waiting.front().peer.IpText().c_str());
      waiting.pop_front();
    } else {
      std::lock_guard<std::mutex> lock(readyMu_);
      if (!ready_.empty()) ready_.pop_front();
    }
  }
  const int headSeconds = state_.Settings()->settings.headTimeoutSeconds;
  // The deadline is fixed once, at accept, and no later read extends it, so sending a byte now and
  // then gains no time.
  w.deadline = clk::MonotonicMillis() + std::int64_t(headSeconds) * 1000;
  waiting.push_back(std::move(w));
}

bool HttpServer::ReadSome(Waiting& w) {
  char chunk[4096];
  const long n = w.socket.Receive(chunk, sizeof chunk);
  if (n <= 0) {
    if (n < 0)
      state_.Log().LogF(kProgramTag, 0, "[%s] Socket error when requesting HTTP Header:%d!", w.peer.IpText().c_str(),
                        net::LastError());
    return false;
  }
  w.bytes.append(chunk, std::size_t(n));
  w.headEnd = RequestHeadEnd(w.bytes);
  // While the head is incomplete, all bytes count against the bound; afterwards only the head
  // does, because the same chunk may carry part of a body.
  if (w.headEnd == std::string::npos ? w.bytes.size() > kMaxRequestHead : w.headEnd > kMaxRequestHead) {
    state_.Log().LogF(kProgramTag, 0, "[%s] Request head over %zu bytes: dropped", w.peer.IpText().c_str(),
                      kMaxRequestHead);
    return false;
  }
  // Only a head with credentials waits out failed logins.
  if (w.headEnd != std::string::npos)
    w.credentials = HeadHasAuthorization(std::string_view(w.bytes).substr(0, w.headEnd));
  return true;
}

void HttpServer::HandOver(Waiting&& w) {
  std::lock_guard<std::mutex> lock(readyMu_);
  // The first free slot, as the slots are numbered; none: the first to free up.
  for (Slot& slot : slots_) {
    // A slot thread looks in ready_ before it clears busy, both under readyMu_, so a free slot
    // means an empty queue and a newcomer cannot overtake.
    if (slot.busy.load()) continue;
    slot.busy = true;
    slot.job.emplace(std::move(w));
    slot.cv.notify_one();
    return;
  }
  ready_.push_back(std::move(w));
}

void HttpServer::SlotThread(Slot& slot) {
  std::unique_lock<std::mutex> lock(readyMu_);
  for (;;) {
    slot.cv.wait(lock, [&] { return stop_ || slot.job.has_value(); });
    if (stop_) return;
    Waiting w = std::move(*slot.job);
    slot.job.reset();
    lock.unlock();
    {
      std::lock_guard<std::mutex> socketLock(slot.mu);
      // The socket moves into the slot so that Stop can shut it down from another thread while
      // Serve blocks on it.
      slot.socket = std::move(w.socket);
    }
    Serve(slot, w);
    {
      std::lock_guard<std::mutex> socketLock(slot.mu);
      slot.socket.Close();
    }
    lock.lock();
    // With work queued, the slot keeps busy set and refills its own job, so the next wait returns
    // without a notification.
    if (!ready_.empty()) {
      slot.job.emplace(std::move(ready_.front()));
      ready_.pop_front();
    } else {
      slot.busy = false;
    }
  }
}

void HttpServer::Serve(Slot& slot, Waiting& w) {
  const std::string client = w.peer.IpText();
  std::shared_ptr<const SettingsSnapshot> settings = state_.Settings();
  const int timeout = settings->settings.timeoutSeconds;
  WebLogger& log = state_.Log();
  SocketLink link(slot.socket);
  // The body and every send get TimeOut from here; the head is in already.
  RequestReader reader(link, clk::MonotonicMillis() + std::int64_t(timeout) * 1000, timeout, log, slot.number);
  // The bytes may run past the head into the body, and they cannot be received from the socket a
  // second time.
  reader.Preload(std::move(w.bytes));
  Reply reply(link, timeout, log, slot.number);
  HttpRequest request;
  RequestContext context{slot.number, request, client, reply, reader, std::move(settings), state_};
  try {
    ProcessRequest(context);
  } catch (const RequestEnded&) {
  } catch (const RequestError& e) {
    if (!e.Quiet()) log.LogF(slot.number, 0, "Thread %d ended by error", slot.number);
  } catch (...) {
    // Whatever ended the request, the slot and its socket come back.
    log.LogF(slot.number, 0, "Thread %d ended by error", slot.number);
  }
  // Credentials that opened something give back the turn they held.
  if (request.hasAuthorization && !context.loginFailed) state_.Logins().Passed(client, clk::MonotonicMillis());
}

void HttpServer::ProcessRequest(RequestContext& context) {
  WebLogger& log = state_.Log();
  const int tag = context.slot;
  RequestReader& reader = context.reader;
  Reply& reply = context.reply;
  HttpRequest& request = context.request;
  log.Log(tag, 3, "[ProcessRequest]A New connection!");
  if (reader.ReadHead(request) != ReadFailure::kNone) EndOnError();
  log.LogF(tag, 0, "[%s] connected, wanted page:/%s", context.clientAddress.c_str(), request.url.c_str());

  // Directory faults from reading the body or from the router are handled here; other exceptions
  // go on to Serve.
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
