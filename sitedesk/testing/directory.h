// Small user directories written record by record, and a way to run one
// request through the routers without a socket.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/user_record.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/scratch_dir.h"
#include "sitedesk/reply.h"
#include "sitedesk/router.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/testing/scripted_link.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"

namespace qor::sitedesk::testing {

inline std::string Bytes(const core::UserRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.Data()), core::UserRecord::kSize);
}
inline std::string Bytes(const core::AddressRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.Data()), core::AddressRecord::kSize);
}

struct UserSpec {
  std::string first, last;
  std::uint8_t gatewayActive = 1;
  std::int16_t webVisible = 1;
  std::int32_t group = 0;
  std::string signature;
  std::string internet;   // its primary PRIV.INT record; empty: none
};

struct GroupSpec {
  std::string name;
  std::uint8_t gatewayActive = 1;
  std::int16_t webVisible = 1;
  std::string signature;
  bool deleted = false;   // Id 0
};

// GATES\GROUP.DB (record 0 the default group, active and visible unless
// given), PRIV.DB (record 0 reserved), PRIV.INT and PRIV.QOR with record 0
// free. User n owns PRIV.QOR record n ("Last First @ PO") and, when it has
// one, PRIV.INT record n.
inline void WriteDirectory(const platform::fs::testing::ScratchDir& dir, const std::vector<UserSpec>& users,
                           std::vector<GroupSpec> groups = {}) {
  if (groups.empty()) groups.push_back({" Default Group"});
  std::string groupBytes, userBytes, inet, qor;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    core::UserRecord g;
    g.SetId(groups[i].deleted ? 0 : std::int32_t(i));
    g.SetFirstName(groups[i].name);
    g.SetGatewayActive(groups[i].gatewayActive);
    g.SetWebVisible(groups[i].webVisible);
    g.SetSignatureFile(groups[i].signature);
    groupBytes += Bytes(g);
  }
  userBytes = std::string(core::UserRecord::kSize, '\0');
  inet = qor = std::string(core::AddressRecord::kSize, '\0');
  for (std::size_t i = 0; i < users.size(); ++i) {
    const std::int32_t n = std::int32_t(i + 1);
    const UserSpec& u = users[i];
    core::UserRecord r;
    core::InitUserRecord(r, false);
    r.SetId(n);
    r.SetFirstName(platform::codepage::AnsiToOem(u.first));
    r.SetLastName(platform::codepage::AnsiToOem(u.last));
    r.SetGatewayActive(u.gatewayActive);
    r.SetWebVisible(u.webVisible);
    r.SetGroupNo(u.group);
    r.SetSignatureFile(u.signature);
    r.SetPrimaryGatewayAddress(n);
    r.SetPrimaryInternetAddress(u.internet.empty() ? 0 : n);
    userBytes += Bytes(r);
    core::AddressRecord a, b;
    a.SetOwner(n);
    a.SetAddress(u.last + " " + u.first + " @ PO");
    qor += Bytes(a);
    if (!u.internet.empty()) {
      b.SetOwner(n);
      b.SetAddress(u.internet);
    }
    inet += Bytes(b);
  }
  dir.Write("GATES/GROUP.DB", groupBytes);
  dir.Write("GATES/PRIV.DB", userBytes);
  dir.Write("GATES/PRIV.INT", inet);
  dir.Write("GATES/PRIV.QOR", qor);
}

inline std::vector<core::AddressRecord> AddressRecords(const std::string& bytes) {
  std::vector<core::AddressRecord> out(bytes.size() / core::AddressRecord::kSize);
  for (std::size_t i = 0; i < out.size(); ++i)
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * core::AddressRecord::kSize,
                core::AddressRecord::kSize, out[i].Data());
  return out;
}

inline std::string Base64(std::string_view in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? k[v & 63] : '=';
  }
  return out;
}

// A link that runs a hook before it hands out its second chunk.
class HookedLink : public ScriptedLink {
 public:
  HookedLink(std::deque<std::string> chunks, std::function<void()> hook)
      : ScriptedLink(std::move(chunks)), hook_(std::move(hook)) {}
  long Receive(char* buf, std::size_t len) override {
    if (hook_ && ++receives_ == 1) hook_();
    return ScriptedLink::Receive(buf, len);
  }

 private:
  std::function<void()> hook_;
  int receives_ = 0;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::string referer;            // a page path of host, or a whole URL
  std::string host = "gw.test:8080";
  std::string origin;
  std::string credentials;       // "user:password"; empty: no Authorization
  std::string body;              // what ReceiveRest gave
  std::deque<std::string> more;  // what ReceiveMore will find
  std::string contentLength;
  std::string client = "127.0.0.1";
  std::function<void()> hook;    // run when the request first reads more
};

// The bytes sent for one request, as the request thread would end it;
// "<ended by error>" when it ends by error.
inline std::string Serve(SitedeskState& state, const Request& q) {
  HookedLink link(q.more, q.hook);
  RequestReader reader(link, INT64_MAX / 2, 5, state.Log(), 0);
  Reply reply(link, 5, state.Log(), 0);
  HttpRequest request;
  request.method = q.method;
  request.url = q.url;
  // A path is a page of this server; a whole URL is sent as it stands.
  request.referer = StripUrlHost(q.referer);
  if (!q.referer.empty())
    request.refererUrl = q.referer.rfind("http://", 0) == 0 ? q.referer : "http://" + q.host + "/" + q.referer;
  request.host = q.host;
  request.origin = q.origin;
  request.contentLength = q.contentLength;
  if (!q.credentials.empty()) {
    request.hasAuthorization = true;
    request.authorization = Base64(q.credentials);
  }
  RequestContext context{0, request, q.client, reply, reader, state.Settings(), state};
  SitedeskRouter router;
  try {
    try {
      if (q.method == "POST") router.RoutePost(context, q.body);
      else router.RouteGet(context);
    } catch (const DirectoryFault& fault) {
      switch (fault.GetKind()) {
        case DirectoryFault::kNoSuchUser: reply.SendNoSuchUserPage();
        case DirectoryFault::kWriteError: reply.SendWriteErrorPage();
        case DirectoryFault::kReadError: reply.SendReadErrorPage(fault.File());
        case DirectoryFault::kDamaged:
          state.Log().LogF(0, 0, "%s", fault.Message().c_str());
          reply.SendDirectoryDamagedPage(fault.Message());
      }
    }
  } catch (const RequestEnded&) {
  } catch (const RequestError&) {
    link.sent += "<ended by error>";
  }
  return link.sent;
}

}  // namespace qor::sitedesk::testing
