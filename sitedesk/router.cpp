#include "sitedesk/router.h"

#include "sitedesk/auth.h"
#include "sitedesk/list_owner.h"
#include "sitedesk/list_pages.h"
#include "sitedesk/request_origin.h"
#include "sitedesk/self_service.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/surveillance.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"
#include "sitedesk/user_edit.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view After(std::string_view text, std::size_t n) { return text.substr(std::min(n, text.size())); }

// A number too large for a record number names none.
std::int32_t UserNumber(long n) { return n < INT32_MIN || n > INT32_MAX ? -1 : std::int32_t(n); }

// The list-server data names the user (by first name) as a list's owner.
bool OwnsList(SitedeskState& state, const core::UserRecord& record) {
  return state.Settings()->lists.table.Lookup(OemShortToAnsi(record.FirstName())).has_value();
}

// Every form and every link that changes data lives on a user page.
constexpr std::string_view kFormPages = "admin/user";

// The self-service pages that change data although asked by GET: removal
// and creation of a signature or auto-reply file.
bool ChangesData(std::string_view rest) {
  const int index = SelfServicePageIndex(rest);
  return index == 2 || index == 3 || index == 5 || index == 6;
}

// Credentials that open nothing here: counted against the client's address
// and logged with the login name (never the password).
[[noreturn]] void RefuseLogin(RequestContext& c, bool matchedNobody = true) {
  if (c.request.hasAuthorization && matchedNobody) {
    c.loginFailed = true;
    c.state.Logins().Failed(c.clientAddress, platform::clock::MonotonicMillis());
    std::string login;
    for (char ch : c.request.userName) login += static_cast<unsigned char>(ch) < 32 || ch == 127 ? '?' : ch;
    c.state.Log().LogF(c.slot, 0, "[%s] failed login as \"%s\" for /%s", c.clientAddress.c_str(), login.c_str(),
                       c.request.url.c_str());
  }
  c.reply.SendUnauthorized();
}

void RefuseForeign(RequestContext& c) {
  if (ComesFromOwnPage(c.request, kFormPages)) return;
  c.state.Log().LogF(c.slot, 0, "[%s] refused /%s: not sent from a page of this server (Origin: %s, Referer: %s)",
                     c.clientAddress.c_str(), c.request.url.c_str(),
                     c.request.origin.empty() ? "none" : c.request.origin.c_str(),
                     c.request.refererUrl.empty() ? "none" : c.request.refererUrl.c_str());
  c.reply.SendForbidden();
}

}  // namespace

UrlNumber ReadUrlNumber(std::string_view text, std::size_t width) {
  UrlNumber out;
  std::size_t used = 0;
  out.number = CNumber(text.substr(0, width), &used);
  std::string_view rest = After(text, used);
  if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  out.rest = std::string(rest);
  return out;
}

void SitedeskRouter::RouteGet(RequestContext& c) {
  const std::string& url = c.request.url;
  const std::string& gw = c.state.GatewayDir();
  if (url.empty()) ServeHomePage(c, ClientAllowed(gw, c.clientAddress));
  if (url == "test") c.reply.SendNotFound("test");
  if (StartsWith(url, "users")) ServeUsersPage(c, ClientAllowed(gw, c.clientAddress));
  if (StartsWith(url, "group")) {
    const long n = ReadUrlNumber(After(url, 5), 5).number;
    // A negative number names no group: the default one.
    ServeGroupPage(c, n < 0 || n > INT32_MAX ? 0 : std::int32_t(n), ClientAllowed(gw, c.clientAddress));
  }
  if (platform::text::StartsWithNoCase(url, "sign/user"))
    WebShowPersonalFile(c, UserNumber(ReadUrlNumber(After(url, 9), 5).number), kShowSignature);
  if (StartsWith(url, "sign"))
    WebShowPersonalFile(c, UserNumber(ReadUrlNumber(After(url, 10), 5).number), kShowAutoReply);
  if (!StartsWith(url, "admin")) c.reply.SendNotFound(url);

  if (!c.request.hasAuthorization || !ClientAllowed(gw, c.clientAddress)) c.reply.SendUnauthorized();
  DecodeBasicCredentials(c.request);
  const bool administrator = IsAdministrator(c.request, c.settings->settings);
  const std::string_view sub = After(url, 6);   // after "admin/"

  if (StartsWith(sub, "user") && c.settings->settings.allowUserChanges) {
    const UrlNumber n = ReadUrlNumber(After(url, 10));
    if (n.number != 0) {
      c.state.ReadSitedeskSettings(false);
      const core::UserRecord record = c.state.Directory().WebReadUserRecord(UserNumber(n.number));
      if (IsUserSelf(c.request, record)) {
        if (!OwnsList(c.state, record) && ChangesData(n.rest)) RefuseForeign(c);
        // The owner's list page when the user owns a list, else the user's own page.
        if (OwnsList(c.state, record))
          WebListServerPage(c, n.rest, UserNumber(n.number), record, OemShortToAnsi(record.FirstName()));
        WebSelfServicePage(c, n.rest, UserNumber(n.number), record, administrator);
      }
      if ((n.rest == "editsign.html" || n.rest == "editautorepl.html" || n.rest == "createsign" ||
           n.rest == "createautoreply") &&
          administrator) {
        if (ChangesData(n.rest)) RefuseForeign(c);
        WebSelfServicePage(c, n.rest, UserNumber(n.number), record, true);
      }
    }
  }
  if (!administrator) RefuseLogin(c);
  if (StartsWith(sub, "user")) ServeUserEditPage(c);
  if (sub == "txtstatus") {
    c.reply.SendTextHeader();
    SendFileContents(c, c.state.Path("STATUS.TXT"),
                     "the administrator (steer32) when its main window closes and on its command Update STATUS.TXT");
  }
  if (sub == "surveillance") ServeSurveillancePage(c);
  const std::string_view surv = After(url, 11);   // after "admin/surv/"
  if (StartsWith(surv, "logfile")) ServeLogFile(c, After(url, 19));
  if (StartsWith(surv, "log")) ServeModuleLog(c, After(url, 15));
  if (StartsWith(surv, "queue")) ServeQueuePage(c, After(url, 17));
  if (StartsWith(surv, "tracking")) ServeTrackingPage(c);
  c.reply.SendNotFound(url);
}

void SitedeskRouter::RoutePost(RequestContext& c, const std::string& body) {
  const std::string& url = c.request.url;
  if (!ClientAllowed(c.state.GatewayDir(), c.clientAddress)) c.reply.SendUnauthorized();
  // The form must come from a user page.
  if (!StartsWith(c.request.referer, kFormPages)) c.reply.SendNotFound(url);
  // ... of this server, not a page elsewhere that names itself so.
  RefuseForeign(c);
  DecodeBasicCredentials(c.request);
  const SitedeskSettings& s = c.settings->settings;
  const bool administrator = IsAdministrator(c.request, s);
  if (url == "admin/users") {
    if (!administrator) RefuseLogin(c);
    WebSaveUser(c, body);
  }
  // Every other form names its user after "admin/user".
  if (!StartsWith(url, "admin/user")) c.reply.SendNotFound(url);
  UrlNumber n = ReadUrlNumber(After(url, 10));
  if (n.number == 0) n = ReadUrlNumber(After(url, 11));
  const core::UserRecord record = c.state.Directory().WebReadUserRecord(UserNumber(n.number));
  const bool self = IsUserSelf(c.request, record);
  if (!n.rest.empty()) {
    if (!s.allowUserChanges || !(self || administrator)) RefuseLogin(c, !self && !administrator);
    WebUserSelfService(c, UserNumber(n.number), body, n.rest, administrator);
  }
  if (!s.allowUserChanges || !self) RefuseLogin(c, !self && !administrator);
  if (OwnsList(c.state, record)) WebListServerPost(c, record, body);
  // Neither: no reply.
  c.reply.End();
}

}  // namespace qor::sitedesk
