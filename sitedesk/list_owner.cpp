/*
 * Shows a list owner the members in the list's text file and changes that file from the forms he
 * posts. WebListServerPost parses the body, picks a handler by the FormName field and then runs
 * WebListServerPage, which reads the file afresh, so the answer shows the result. A handler that
 * refuses its input just returns, and the unchanged list is shown. The edit form is the exception:
 * it sends a page of its own and ends the request. The field names and hidden FormName values
 * written into the HTML must match the ones the handlers look up.
 */
#include "sitedesk/list_owner.h"

#include "platform/profile/profile.h"
#include "sitedesk/list_pages.h"
#include "sitedesk/paths.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;
using core::UserRecord;

namespace {

constexpr std::size_t kMaxLine = 1999;
// Serves twice: as the choices on the page and as the list of options ConversionAddressPrefix
// accepts. The text before the first blank is what gets into the member line, so "PC (CP-850)"
// gives "PC". The page writes these unescaped, so keep markup out of them.
constexpr std::string_view kConversions[] = {
    "MIME", "SE (ISO-646)", "RTF (Rich Text Format)", "HTML", "MS (Microsoft-TNEF)", "PC (CP-850)",
    "UNIX (ISO-8859-1)", "MAC (Macintosh)", "MIME7", "MIMEJP", "MIMEJP7", "JP", "JP7"};

// Gives "" for a missing field; use Has or Lookup where missing and empty must differ.
std::string Value(const NameValueTable& form, std::string_view name) {
  return form.LookupNameValue(name).value_or("");
}

// Asks only whether the field was sent: in "iname=&x" both names are present though neither has a
// value.
bool Has(const NameValueTable& form, std::string_view name) { return form.Lookup(name).has_value(); }

// A decoded value with a line end or NUL would write a second member line.
bool OneLine(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string Action(std::int32_t n) { return "/admin/user" + std::to_string(n); }

// This converted name is also the key by which the settings' list entries are searched for the
// member file.
std::string DisplayName(const UserRecord& r) { return OemShortToAnsi(r.FirstName()); }

// The member file of the record's list; the request ends when there is none.
std::string MemberFile(RequestContext& c, const UserRecord& r) {
  // Held in a local so that s->lists stays alive during the lookup, even if the settings are read
  // again meanwhile.
  const std::shared_ptr<const SettingsSnapshot> s = c.state.Settings();
  std::optional<std::string> path = MemberFilePath(s->lists, c.state.GatewayDir(), DisplayName(r));
  if (!path) c.reply.SendReadErrorPage(DisplayName(r));
  return *path;
}

void AppendMember(RequestContext& c, const UserRecord& r, std::string_view line) {
  AppendListMember(c.reply, c.state.Members(), c.state.Settings()->lists, c.state.GatewayDir(), DisplayName(r), line);
}

// One form carries both buttons, and Delete wins if both are sent. After a delete the caller shows
// the list again; a post with neither button changes nothing.
void WebListServerForm(RequestContext& c, const NameValueTable& form, const UserRecord& r) {
  if (Has(form, "DeleteButton")) {
    // With no member selected a browser leaves Group out. Without this test an empty name would go
    // to RemoveListMember.
    if (!Has(form, "Group")) return;
    std::string member = Value(form, "Group");
    // The page lists the lines without their trailing blanks, so the name is cut the same way
    // before it is matched.
    platform::text::TrimTrailingBlanksInPlace(member);
    const std::string path = MemberFile(c, r);
    if (!c.state.Members().RemoveListMember(path, member)) c.reply.SendReadErrorPage(path);
    return;
  }
  if (!Has(form, "EditButton")) return;
  // Goes into two quoted attributes below, where a quote in the name would otherwise end the
  // value.
  const std::string member = HtmlEscape(Value(form, "Group"));
  const std::string action = Action(r.Id());
  c.reply.SendHtmlHeader();
  // The hidden oldvalue carries the present name along, because the next post is a separate
  // request and WebEditListMember has no other way to know which member was meant.
  c.reply.Send("<HTML><title>Edit QOR Listserver user</title><h2>Edit QOR Listserver user</h2><hr><FORM ACTION=\"" +
               action +
               "\" METHOD=\"POST\"><INPUT TYPE=HIDDEN VALUE=ListServerEditForm NAME=FormName><INPUT VALUE=\"" +
               member + "\" TYPE=HIDDEN NAME=oldvalue><TABLE><TR><TD><B>Name</B></TD><TD><INPUT VALUE=\"" + member +
               "\" SIZE=40 NAME=\"EditName\"></TD></TR><TR><TD></TD><TD><INPUT TYPE=SUBMIT NAME=\"CANCEL\" "
               "VALUE=\"CANCEL\"> <INPUT TYPE=SUBMIT NAME=\"OK\" VALUE=\"OK\"></TD></TR></TABLE></BODY></html>");
  // Ends here, or WebListServerPost would go on and send the list page behind this one.
  c.reply.End();
}

void WebAddInternetMember(RequestContext& c, const NameValueTable& form, const UserRecord& r) {
  const std::string address = Value(form, "iname");
  if (address.empty()) return;
  const platform::profile::Profile& ini = c.settings->ini;
  // The comparison is exact: Active=on in small letters does not count, and the UUCP gate is used.
  // INTERNET stands in when the chosen section has no GateName.
  const bool smtp = ini.GetString("SMTP", "Active", "OFF") == "ON";
  const std::string gate = ini.GetString(smtp ? "SMTP" : "UUCP", "GateName", "INTERNET");
  const std::string conversion = Value(form, "Character_conversion");
  // Tested on the decoded text, since a line end arrives as %0D%0A and shows only after decoding.
  if (!OneLine(address) || !OneLine(conversion)) return;
  AppendMember(c, r, ConversionAddressPrefix(conversion, gate) + " {" + address + "}");
}

// Blank fields keep their labels: Joe Doe with 123-4567, no MBX and the gate MCI gives "-@MCI
// {NAME: Joe Doe | EMS: 123-4567 | MBX: }".
void WebAddMciMember(RequestContext& c, const NameValueTable& form, const UserRecord& r) {
  const std::string gate = c.settings->ini.GetString("MCIMail", "GateName", "MCIMAIL");
  const std::string name = Value(form, "Full_Name"), ems = Value(form, "MCI_Mail_Account_ID"),
                    mbx = Value(form, "MBX");
  if (!OneLine(name) || !OneLine(ems) || !OneLine(mbx)) return;
  AppendMember(c, r, "-@" + gate + " {NAME: " + name + " | EMS: " + ems + " | MBX: " + mbx + "}");
}

void WebEditListMember(RequestContext& c, const NameValueTable& form, const UserRecord& r) {
  // Comes first so that a cancelled form neither touches the file nor logs a missing field.
  if (Has(form, "CANCEL")) return;
  std::optional<std::string> old = form.LookupNameValue("oldvalue"), next = form.LookupNameValue("EditName");
  if (!old || !next) {
    // The strings made by value_or live until LogF returns, so the pointers hold for the call.
    c.state.Log().LogF(c.slot, 0, "Couldn't edit listserver name %s to %s.\n", old.value_or("").c_str(),
                       next.value_or("").c_str());
    return;
  }
  // Refused before the old name is removed, so the member stays as it was.
  if (!OneLine(*next)) return;
  const std::string path = MemberFile(c, r);
  // The removal and the append under one hold: another edit cannot come between.
  if (c.state.Members().ReplaceListMember(path, *old, *next) != 0) c.reply.SendReadErrorPage(path);
}

}  // namespace

// Cuts the body into fields first and decodes each value afterwards, so an "&" sent as %26 stays
// inside its value. Names are stored undecoded. Fields beyond the table's capacity are dropped.
NameValueTable ParseFormBody(std::string_view body, std::size_t length) {
  NameValueTable table;
  // The announced length may be larger or smaller than what arrived; the smaller one counts.
  // "a=1&b=2" with length 3 gives only a.
  body = body.substr(0, std::min(length, body.size()));
  std::size_t pos = 0;
  while (pos < body.size() && platform::text::IsBlank(body[pos])) ++pos;
  while (pos < body.size() && table.Size() < NameValueTable::kCapacity) {
    // The length 4 is needed because the NUL would otherwise end the literal. A line end separates
    // fields as "&" does.
    std::size_t end = body.find_first_of(std::string_view("&\r\n\0", 4), pos);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view field = body.substr(pos, end - pos);
    const std::size_t eq = field.find('=');
    std::optional<std::string> value;
    // Only the first "=" divides, so later ones belong to the value. "x" and "iname=" both leave
    // value unset.
    if (eq != std::string_view::npos && eq + 1 < field.size()) value = UrlDecode(field.substr(eq + 1));
    table.AddNameValue(std::string(field.substr(0, eq)), std::move(value));
    // May land one past the end after the last field; the tests against body.size() allow for
    // that.
    pos = end + 1;
    while (pos < body.size() && (body[pos] == '\r' || body[pos] == '\n')) ++pos;
  }
  return table;
}

// Compares the whole option and returns text from the table, not from the form: "EVIL@X {a}" gives
// "MIME@" and the gate. "JP7" has no blank, so find returns npos and substr takes all of it.
std::string ConversionAddressPrefix(std::string_view option, std::string_view gateName) {
  std::string_view prefix = "MIME";
  for (std::string_view known : kConversions)
    if (option == known) prefix = known.substr(0, known.find(' '));
  return std::string(prefix) + "@" + std::string(gateName);
}

// Anything in rest, as in /admin/user1/anything, is answered with the header alone. Otherwise the
// page holds the member list and the two add forms, all posting to the same address.
[[noreturn]] void WebListServerPage(RequestContext& c, std::string_view rest, std::int32_t n, const UserRecord& r,
                                    std::string_view displayName) {
  c.reply.SendHtmlHeader();
  if (!rest.empty()) c.reply.End();
  const std::string path = MemberFile(c, r);
  std::string members;
  if (fs::ReadFile(path, &members) != fs::kOk) c.reply.SendReadErrorPage(path);
  const std::vector<AddressEntry> inet =
      c.state.Directory().WebReadUserInternetAddresses(r.Id(), r.PrimaryInternetAddress());
  // The first entry is shown only if it is the primary address; otherwise the field stays empty.
  // The empty() test must come first, as it guards inet[0].
  const std::string address =
      !inet.empty() && inet[0].number == r.PrimaryInternetAddress() ? inet[0].text : std::string();
  const std::string action = Action(n);
  PageSender page(c);
  page << "<HTML><title>QOR Listserver</title><h1><b>QOR Listserver</b></h1><TABLE CELLSPACING=5 ALIGN=TOP "
          "WITH=100% BORDER=1><TR><TD ROWSPAN=2><FORM ACTION=\""
       << action
       << "\" METHOD=\"POST\"><INPUT TYPE=HIDDEN VALUE=ListServer NAME=FormName><TABLE><TR><TD><B>Display "
          "Name</B></TD>    <TD><INPUT VALUE=\""
       << HtmlEscape(displayName)
       << "\" SIZE=30 NAME=\"Display_Name\"></TD></TR><TR><TD><B>Internet Address</B></TD><TD><INPUT VALUE=\""
       << HtmlEscape(address)
       << "\" SIZE=30 NAME=\"Internet_address\"></TD></TR></TABLE><BR><B>Current users in the list</B><BR><SELECT "
          "SIZE=20 NAME=\"Group\">";
  bool any = false;
  for (std::string& line : SplitTextLines(members, kMaxLine)) {
    platform::text::TrimTrailingBlanksInPlace(line);
    // Blank lines stay in the file but are not offered as members; a file holding nothing else
    // shows the placeholder below.
    if (line.empty()) continue;
    // The option has no VALUE, so the browser posts this text back as Group and the delete or edit
    // looks for it.
    page << "<OPTION>" << HtmlEscape(line) << "\r\n";
    any = true;
  }
  if (!any) page << "<OPTION>&lt;NO PERSONS IN THIS LIST&gt;";
  page << "</SELECT><BR><INPUT TYPE=SUBMIT NAME=\"DeleteButton\" VALUE=\"Delete\"> <INPUT TYPE=SUBMIT "
          "NAME=\"EditButton\" VALUE=\"Edit\"></FORM></TD>\r\n<TD VALIGN=TOP><FORM ACTION=\""
       << action
       << "\" METHOD=\"POST\"><INPUT TYPE=HIDDEN VALUE=AddInterNet NAME=FormName><B>Add Internet</B><TABLE><TR><TD>"
          "Internet name</TD><TD><INPUT SIZE=30 NAME=\"iname\"></TD></TR><TR><TD VALIGN=TOP>Character "
          "conversion</TD><TD><SELECT SIZE=5 NAME=\"Character_conversion\">";
  for (std::string_view option : kConversions)
    page << "<OPTION" << (option == "MIME" ? " SELECTED" : "") << ">" << option << "\r\n";
  page << "</SELECT></TD></TR><TR><TD></TD><TD><INPUT TYPE=SUBMIT VALUE=\"Add\"></TD></TR></TABLE></FORM></TD></TR>"
          "\r\n<TR><TD VALIGN=TOP><FORM ACTION=\""
       << action
       << "\" METHOD=\"POST\"><INPUT TYPE=HIDDEN VALUE=AddMCI NAME=FormName><B>Add MCI</B><TABLE><TR><TD>Full "
          "Name</TD><TD><INPUT SIZE=30 NAME=\"Full_Name\"></TD></TR><TR><TD>MCI Mail Account ID</TD><TD><INPUT "
          "SIZE=30 NAME=\"MCI_Mail_Account_ID\"></TD></TR><TR><TD>MBX</TD><TD><INPUT SIZE=30 "
          "NAME=\"MBX\"></TD></TR><TR><TD></TD><TD><INPUT TYPE=SUBMIT VALUE=\"Add\"></TD></TR></TABLE></FORM></TD></TR>"
          "</TABLE>\r\n<A HREF=\"/users\">BACK</A></BODY></html>";
  // PageSender does not flush when it is destroyed, and End does not return, so the tail of the
  // page must go out here.
  page.Flush();
  c.reply.End();
}

[[noreturn]] void WebListServerPost(RequestContext& c, const UserRecord& r, const std::string& body) {
  // A negative length is taken as 0, since the cast would turn it into a huge size. The form is
  // then empty and ends as one without a FormName.
  const long length = LeadingNumber(c.request.contentLength);
  const NameValueTable form = ParseFormBody(body, length < 0 ? 0 : std::size_t(length));
  // The outer optional tells whether the field was sent, the inner one whether it had a value.
  // "FormName=" therefore passes this test and ends as an unknown form with an empty name.
  std::optional<std::optional<std::string>> name = form.Lookup("FormName");
  if (!name) {
    c.state.Log().Log(c.slot, 0, "Tried to edit unknown Form without formname. \n");
    c.reply.End();
  }
  const std::string formName = name->value_or("");
  // Case does not matter, so "listserver" reaches the same handler as "ListServer".
  auto is = [&](std::string_view n) { return platform::text::EqualsNoCase(formName, n); };
  if (is("ListServer")) WebListServerForm(c, form, r);
  else if (is("AddInterNet")) WebAddInternetMember(c, form, r);
  else if (is("AddMCI")) WebAddMciMember(c, form, r);
  else if (is("ListServerEditForm")) WebEditListMember(c, form, r);
  else {
    c.state.Log().LogF(c.slot, 0, "Tried to edit unknown form : %s\n", formName.c_str());
    c.reply.End();
  }
  WebListServerPage(c, "", r.Id(), r, DisplayName(r));
}

}  // namespace qor::sitedesk
