/*
 * Writes the home page, the page of all users and the page of one group as HTML. The home and
 * group pages are put together for each request and go out in pieces through PageSender, while the
 * users page is rendered whole and kept by UsersPageCache until its rows or settings are replaced.
 * Both user tables get their rows from AppendUserRow, so they look and escape alike. Each serving
 * function sends the header first, then the body, and ends the request itself.
 */
#include "sitedesk/list_pages.h"

#include <algorithm>

#include "sitedesk/http_io.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"

namespace qor::sitedesk {

namespace {

// PageSender tests its size after appending, so a piece can pass this mark by the last text added.
// The 1024 bytes leave room for that: under kPiece plus a text of up to 1024 stays below
// kSlotBufferSize.
constexpr std::size_t kPiece = kSlotBufferSize - 1024;
constexpr const char* kUsersTitle = "QOR Web Administrator, Users";

std::string Num(std::int32_t n) { return std::to_string(n); }

// Three columns, matching the three cells of AppendUserRow and the COLSPAN of AddUserRow; change
// them together.
std::string TableHeads() {
  return "<TR><TH>User Name</TH><TH>Internet Address</TH><TH>Signature File</TH></TR>\r\n";
}

std::string AddUserRow() {
  return "<TR><TD COLSPAN=3><A HREF=\"/admin/user_new\">Add a new user</A></TD></TR>\r\n";
}

// Title, heading and the company's heading of both list pages.
std::string ListHead(const RequestContext& c) {
  // RenderUsersPage writes the same head from the snapshot it is given, so a change here belongs
  // there too.
  return std::string("<HTML><HEAD><TITLE>") + kUsersTitle + "</TITLE></HEAD>\r\n" + kBodyTag + "\r\n<H1>" +
         kUsersTitle + "</H1>\r\n<H2>" + HtmlEscape(c.settings->settings.companyHeading) + "</H2>\r\n";
}

}  // namespace

PageSender& PageSender::operator<<(std::string_view text) {
  pending_ += text;
  if (pending_.size() >= kPiece) Flush();
  return *this;
}

// Must be called once at the end of a page, since the destructor sends nothing.
void PageSender::Flush() {
  if (pending_.empty()) return;
  std::string piece;
  // Empties pending_ before the send, so text already handed over is not gathered a second time.
  piece.swap(pending_);
  context_.reply.Send(piece);
}

// The links have no leading slash and so resolve against the page's own address: "users" leads to
// /users only from the root.
[[noreturn]] void ServeHomePage(RequestContext& c, bool administrator) {
  c.reply.SendHtmlHeader();
  PageSender page(c);
  page << "<HTML><HEAD><TITLE>QOR Web Administrator</TITLE></HEAD>\r\n" << kBodyTag
       << "\r\n<H1>QOR Web Administrator</H1>\r\n<P><I>QOR Web Administrator</I>";
  if (administrator) {
    page << " is where you can configure your QOR Gateway remotely, using a Web browser.</P>\r\n<MENU>\r\n"
            "<LI><A HREF=\"users\">List all users on one page</A>\r\n"
            "<LI><A HREF=\"group0\">List all users by groups</A>\r\n"
            "<LI><A HREF=\"admin/surveillance\">Surveillance of QOR Gateway</A>\r\n"
            "<LI><A HREF=\"admin/txtstatus\">View STATUS.TXT file</A>\r\n</MENU>\r\n";
  } else {
    page << " is where you can look at your QOR users remotely, using a Web browser.</P>\r\n<MENU>\r\n"
            "<LI><A HREF=\"users\">List all users on one page</A>\r\n"
            "<LI><A HREF=\"group0\">List all users by groups</A>\r\n</MENU>\r\n";
  }
  page << "</BODY></HTML>\r\n";
  page.Flush();
  c.reply.End();
}

// Appends to the caller's string, which spares the users page a temporary string for each row.
void AppendUserRow(std::string& out, const UserTableEntry& e, bool adminLinks) {
  // Shared by the linked and the plain form of the name, so both put the last name first and
  // escape both parts.
  const auto name = [&] {
    AppendHtmlEscaped(out, e.lastName);
    out += ' ';
    AppendHtmlEscaped(out, e.firstName);
  };
  out += "<TR><TD>";
  if (adminLinks) {
    out += "<A HREF=\"/admin/user";
    out += Num(e.id);
    out += "\">";
    name();
    out += "</A>";
  } else {
    name();
  }
  out += "</TD><TD><A HREF=\"mailto:";
  AppendHtmlEscaped(out, e.internetAddress);
  out += "\">";
  AppendHtmlEscaped(out, e.internetAddress);
  out += "</A></TD><TD><A HREF=\"/sign/user";
  out += Num(e.id);
  out += "\">";
  // Without a signature the link stays in the row but has no text, so the cell looks empty.
  if (e.hasSignature) out += "Show";
  out += "</A></TD></TR>\r\n";
}

// Returns the row and sends nothing itself; the group page passes it to PageSender.
std::string SendUserRow(const UserTableEntry& e, bool adminLinks) {
  std::string row;
  AppendUserRow(row, e, adminLinks);
  return row;
}

namespace {

// Uses nothing but its three arguments. The cache depends on that: anything else shown here could
// change without the kept page being rendered again.
std::string RenderUsersPage(const UserTableRows& rows, const SettingsSnapshot& settings, bool adminLinks) {
  std::string page;
  // An estimate to avoid repeated growth, not a limit: 10000 rows reserve 1600512 bytes.
  page.reserve(512 + rows.size() * 160);
  page += std::string("<HTML><HEAD><TITLE>") + kUsersTitle + "</TITLE></HEAD>\r\n" + kBodyTag + "\r\n<H1>" +
          kUsersTitle + "</H1>\r\n<H2>";
  AppendHtmlEscaped(page, settings.settings.companyHeading);
  page += "</H2>\r\n<P><I>QOR Web Administrator</I> is where you can administrate your user settings remotely, "
          "using a Web browser.</P>\r\n<TABLE BORDER=1 WIDTH=\"80%\">\r\n";
  page += TableHeads();
  if (adminLinks && settings.settings.allowUserAdmin) page += AddUserRow();
  for (const UserTableEntry& e : rows) AppendUserRow(page, e, adminLinks);
  page += "</TABLE>\r\n<P><A HREF=\"/\">Back</A></P>\r\n</BODY></HTML>\r\n";
  return page;
}

}  // namespace

// Compares the snapshots by pointer, not by content, which costs the same for any number of rows.
// Keeping shared pointers to them is what makes this valid: a snapshot still held cannot be freed,
// so a new one cannot turn up at its address and pass for the old.
std::shared_ptr<const std::string> UsersPageCache::Page(const std::shared_ptr<const UserTableRows>& rows,
                                                        const std::shared_ptr<const SettingsSnapshot>& settings,
                                                        bool adminLinks) {
  std::lock_guard<std::mutex> lock(mu_);
  Kept& k = kept_[adminLinks ? 1 : 0];
  if (k.page == nullptr || k.rows != rows || k.settings != settings) {
    // Rendered before the keys are replaced: if it throws, the old page still stands beside its
    // own rows and settings.
    k.page = std::make_shared<const std::string>(RenderUsersPage(*rows, *settings, adminLinks));
    k.rows = rows;
    k.settings = settings;
  }
  return k.page;
}

[[noreturn]] void ServeUsersPage(RequestContext& c, bool adminLinks) {
  // A page without a status line is refused by browsers: this one has it as
  // the group pages do.
  c.reply.SendHtmlHeader();
  // The table as it is now; a rebuild meanwhile makes a new one.
  std::shared_ptr<const std::string> page = c.state.UsersPage().Page(c.state.Table().Rows(), c.settings, adminLinks);
  // The returned pointer keeps the bytes alive through the send, after the cache's lock is
  // released and even if another request replaces the page.
  c.reply.Send(*page);
  c.reply.End();
}

[[noreturn]] void ServeGroupPage(RequestContext& c, std::int32_t n, bool adminLinks) {
  WebUserDirectory& dir = c.state.Directory();
  core::UserRecord group;
  if (n > 0) group = dir.WebReadGroupRecord(n);
  // A record with Id 0 means there is no such group. n is set to 0 as well, because the mark in
  // the group list and the choice of rows below both go by it.
  if (n <= 0 || group.Id() == 0) {
    n = 0;
    group = dir.WebReadGroupRecord(0);
  }
  std::vector<GroupEntry> groups = dir.WebLoadGroups();
  // The first entry keeps its place and the rest are sorted by name: Default, Z, B becomes
  // Default, B, Z. With two entries or fewer there is nothing to sort, and begin() + 1 is not
  // formed on an empty list.
  if (groups.size() > 2)
    std::stable_sort(groups.begin() + 1, groups.end(),
                     [](const GroupEntry& a, const GroupEntry& b) { return a.name < b.name; });

  c.reply.SendHtmlHeader();
  PageSender page(c);
  page << ListHead(c) << "<TABLE BORDER=1 WIDTH=\"90%\">\r\n<TR><TH>Group Name</TH><TH>"
       << HtmlEscape(OemShortToAnsi(group.FirstName())) << "</TH></TR>\r\n<TR><TD VALIGN=TOP>\r\n";
  for (const GroupEntry& g : groups) {
    const std::string link = "<A HREF=\"/group" + Num(g.number) + "\">" + HtmlEscape(g.name) + "</A>";
    // The list item mark shows which group is open.
    if (g.number == n) page << "<LI>" << link << "<BR>\r\n";
    else page << link << "<BR>\r\n";
  }
  page << "</TD><TD VALIGN=TOP>\r\n<TABLE BORDER=1 WIDTH=\"100%\">\r\n" << TableHeads();
  // Comes before Rows(), so the rows taken below include a change found here.
  c.state.Table().RefreshUserTableIfChanged();
  if (adminLinks && c.settings->settings.allowUserAdmin) page << AddUserRow();
  // Holds this set of rows for the whole loop, even if the table is rebuilt while the page is
  // being sent.
  std::shared_ptr<const UserTableRows> rows = c.state.Table().Rows();
  for (const UserTableEntry& e : *rows)
    if (e.groupNo == n) page << SendUserRow(e, adminLinks);
  page << "</TABLE>\r\n</TD></TR>\r\n</TABLE>\r\n<P><A HREF=\"/\">Back</A></P>\r\n</BODY></HTML>\r\n";
  page.Flush();
  c.reply.End();
}

}  // namespace qor::sitedesk
