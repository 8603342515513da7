/*
 * Builds the HTML form for one user, parses what the browser posts back and carries it into the
 * user directory. The page is filled from the user's record, his addresses, the groups and the MCI
 * accounts in the settings. On a post, the Referer tells which user was shown, the body is parsed
 * piece by piece into a form of optional fields, and the pressed button picks the action. Number 0
 * stands for a new user throughout. Changes to records run under one hold of the directory from
 * the read to the commit, and replies end the request, so code after them is not reached.
 */
#include "sitedesk/user_edit.h"

#include <algorithm>

#include "core/settings_text.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "sitedesk/list_pages.h"
#include "sitedesk/paths.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

using core::UserRecord;
namespace fs = platform::fs;

namespace {

// These match the MAXLENGTH of the address boxes on the page. A client need not respect that
// limit, so the parser cuts the values again.
constexpr std::size_t kGatewayText = 99;
constexpr std::size_t kInternetText = 254;
constexpr std::size_t kGroupText = 99;
// Longer pairs are cut: no field holds more.
constexpr std::size_t kMaxPair = 4096;

// Counts bytes, which are characters in the ANSI texts used here. A text of 100 bytes cut to 99
// loses its last one; a shorter text stays as it is.
std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// Form texts arrive in ANSI while records keep the OEM code page, so a text passes through here on
// its way into a record.
std::string Oem(std::string_view ansi) { return platform::codepage::AnsiToOem(ansi); }

// "On" 1, "Off" 0, anything else the group's value.
template <typename T>
T OnOffGroup(std::string_view v, T group) {
  // The comparison is exact, so "on" or an empty value also means the group's value. T follows the
  // width of the record field, because the 8-bit and 16-bit fields each have their own mark for
  // the group.
  if (v == "On") return 1;
  if (v == "Off") return 0;
  return group;
}

// An empty box is stored as -1, and SizeBox shows -1 as an empty box again. A typed 0 stays 0 and
// is therefore something else than no entry.
std::int32_t Size(std::string_view v) { return v.empty() ? -1 : std::int32_t(LeadingNumber(v)); }

std::string Num(long n) { return std::to_string(n); }

}  // namespace

// Supplies both the empty page for a new user and the record his first save starts from, so what
// the page showed and what is stored for untouched fields agree.
UserRecord NewUserDefaults() {
  UserRecord r;   // texts empty, every other field 0 (StatisticsStart included)
  r.SetInternetSize(-1);
  // Account 0 is the page's "None" and -1 its "Group", so a new user starts without an MCI
  // account.
  r.SetMciAccount(0);
  r.SetMciMailSize(-1);
  r.SetMciFaxSize(-1);
  r.SetMciTelexSize(-1);
  r.SetMciPostalSize(-1);
  r.SetMciCourierSize(-1);
  r.SetLocalSize(-1);
  r.SetGroupNo(0);
  // From here on the switches take the value that makes the page check "Group". There are two
  // constants because three of these fields are 8 bits wide and the others 16.
  r.SetEnvelopeInfo(core::kGroupValue8);
  r.SetGatewayActive(core::kGroupValue8);
  r.SetUserExport(core::kGroupValue8);
  r.SetWebVisible(core::kGroupValue16);
  r.SetRealNameInAddress(core::kGroupValue16);
  r.SetTranslatorActive(core::kGroupValue16);
  r.SetPagehandActive(core::kGroupValue16);
  r.SetEncryptionActive(core::kGroupValue16);
  r.SetReservedStatus(core::kGroupValue16);
  return r;
}

// Copies the fields that were posted and leaves the record alone where one is missing. A text
// posted empty is present and so clears the record's text. Group, addresses, the numbers of the
// primary addresses and the Id are not handled here; WebSaveUser sets them itself.
void UserForm::ApplyTo(UserRecord& r) const {
  if (firstName) r.SetFirstName(Oem(*firstName));
  if (lastName) r.SetLastName(Oem(*lastName));
  if (organization) r.SetOrganization(Oem(*organization));
  if (signatureFile) r.SetSignatureFile(Oem(*signatureFile));
  if (autoReplyFile) r.SetAutoReplyFile(Oem(*autoReplyFile));
  if (chargeCode) r.SetMciChargeCode(Oem(*chargeCode));
  if (internetSize) r.SetInternetSize(*internetSize);
  if (mciAccount) r.SetMciAccount(*mciAccount);
  if (mciMailSize) r.SetMciMailSize(*mciMailSize);
  if (mciFaxSize) r.SetMciFaxSize(*mciFaxSize);
  if (mciTelexSize) r.SetMciTelexSize(*mciTelexSize);
  if (mciPostalSize) r.SetMciPostalSize(*mciPostalSize);
  if (mciCourierSize) r.SetMciCourierSize(*mciCourierSize);
  if (localSize) r.SetLocalSize(*localSize);
  if (gatewayActive) r.SetGatewayActive(*gatewayActive);
  if (envelopeInfo) r.SetEnvelopeInfo(*envelopeInfo);
  if (userExport) r.SetUserExport(*userExport);
  if (webVisible) r.SetWebVisible(*webVisible);
  if (translatorActive) r.SetTranslatorActive(*translatorActive);
  if (pagehandActive) r.SetPagehandActive(*pagehandActive);
  if (encryptionActive) r.SetEncryptionActive(*encryptionActive);
}

// Tells whether a posted signature or auto-reply name may go into a record. Empty and "None" mean
// no file and pass. Otherwise the value has to be the folder, written with the gateway's path or
// on its own, followed by one plain file name: with the folder "sign", "sign/X.TXT" passes, while
// "X.TXT" and "sign/a/X.TXT" do not.
bool AcceptablePersonalFile(std::string_view gatewayDir, std::string_view folder, std::string_view value) {
  if (value.empty() || platform::text::EqualsNoCase(value, "None")) return true;
  // The name as the file system will see it: stored in code page 850, read
  // back into 1252 (an ellipsis comes back as a full stop).
  std::string v = platform::codepage::OemToAnsi(platform::codepage::AnsiToOem(value));
  // Both kinds of slash become a backslash here and in the prefixes below, so the comparison does
  // not depend on how the path was typed.
  std::replace(v.begin(), v.end(), '/', '\\');
  // Stays empty when neither prefix matches or nothing follows the prefix, and an empty name is
  // refused at the end.
  std::string name;
  for (const std::string& base : {GatewayPath(gatewayDir, std::string(folder) + "\\"), std::string(folder) + "\\"}) {
    std::string b = base;
    std::replace(b.begin(), b.end(), '/', '\\');
    if (platform::text::StartsWithNoCase(v, b)) {
      name = v.substr(b.size());
      // The rest of the value after the matching prefix is what gets checked, so the drive colon
      // and the folders of the gateway's own path do not count against it.
      break;
    }
  }
  // A plain file name inside the folder: no further folder, no way up, no drive.
  return !name.empty() && name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
         name.find(':') == std::string::npos;
}

// Lists the names after "MCI:" in the section headers of the settings text, in their order there.
// A header "[MCI:123]" gives "123".
std::vector<std::string> MciAccounts(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& line : core::SplitSettingsLines(text)) {
    if (!core::IsSectionHeaderWithPrefix(line, "MCI:")) continue;
    // Without a closing bracket the name runs to the end of the line.
    const std::string name = core::SectionNameOfHeader(line);
    out.push_back(name.substr(name.find(':') + 1));
  }
  return out;
}

// Keeps a reference to the log, which must outlive the parser. The tag goes into the log lines
// about refused or unknown fields.
UserFormParser::UserFormParser(std::string gatewayDir, WebLogger& log, int tag)
    : gatewayDir_(std::move(gatewayDir)), log_(log), tag_(tag) {}

// Takes the body in pieces of whatever length. A pair split between two pieces is gathered in
// pending_: "FName=An" followed by "n&LName=B" hands "FName=Ann" to Pair and keeps "LName=B" for
// later.
void UserFormParser::Feed(std::string_view data) {
  while (!data.empty()) {
    std::size_t amp = data.find('&');
    std::string_view part = data.substr(0, amp);
    if (!overflow_) {
      // pending_ is held to kMaxPair, so this difference cannot wrap below zero. A pair that fills
      // it exactly leaves room 0, and the next byte sets the overflow flag.
      std::size_t room = kMaxPair - pending_.size();
      pending_.append(part.substr(0, room));
      if (part.size() > room) overflow_ = true;
    }
    // Without a "&" the pair may go on in the next piece, so it must not be evaluated yet.
    if (amp == std::string_view::npos) return;
    Pair(pending_);
    pending_.clear();
    // The cut pair has been handled, and the next one is gathered again from its first byte.
    overflow_ = false;
    data.remove_prefix(amp + 1);
  }
}

// The last pair has no "&" behind it and is evaluated here. Without this call the final field of
// the form would be missing.
UserForm UserFormParser::Finish() {
  if (!pending_.empty()) Pair(pending_);
  pending_.clear();
  return form_;
}

// Evaluates one "name=value" pair into form_. The name is compared as it was sent; the value alone
// is decoded. A repeated field overwrites the earlier one, and an unknown name is logged and
// otherwise ignored.
void UserFormParser::Pair(std::string_view pair) {
  // Two "&" in a row, or one at the very start, give an empty pair.
  if (pair.empty()) return;
  std::size_t eq = pair.find('=');
  const std::string name(pair.substr(0, eq));
  // Decoding comes after the split at "&" and "=", so an encoded "&" inside a value stays part of
  // it. A pair without "=" counts as a field with an empty value.
  std::string value = eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
  // Line ends and NULs have no place in a field, raw or decoded.
  std::erase_if(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  UserForm& f = form_;
  // Used for the three file buttons, whose names the page writes as "EditSign" and the like while
  // they are compared in capitals. One of them with an unexpected value is passed over without a
  // log line.
  auto eqc = [&](std::string_view a, std::string_view b) { return platform::text::EqualsNoCase(a, b); };

  // The names below have to agree with those the page builders put into the form; a field renamed
  // on one side would end up in the log as unknown.
  if (name == "FName") f.firstName = value;
  else if (name == "LName") f.lastName = value;
  else if (name == "Org") f.organization = value;
  else if (name == "MCIChargeCode") f.chargeCode = value;
  else if (name == "QORAddress1") f.qorAddress1 = Cut(value, kGatewayText);
  else if (name == "QORAddress2") f.qorAddress2 = Cut(value, kGatewayText);
  else if (name == "QORAddress3") f.qorAddress3 = Cut(value, kGatewayText);
  else if (name == "Forward") f.forward = Cut(value, kGatewayText);
  else if (name == "InetAddress1") f.inetAddress1 = Cut(value, kInternetText);
  else if (name == "InternetAddress") f.internetAddress = Cut(value, kInternetText);
  else if (name == "NewInetAddress") f.newInetAddress = Cut(value, kInternetText);
  else if (name == "Group") f.group = Cut(value, kGroupText);
  else if (name == "Sig" || name == "AReply") {
    // Both file fields go through the same check and differ in the folder, "sign" or "auto".
    const bool sig = name == "Sig";
    if (AcceptablePersonalFile(gatewayDir_, sig ? "sign" : "auto", value)) {
      (sig ? f.signatureFile : f.autoReplyFile) = value;
    } else {
      // The field stays unset, so ApplyTo keeps the file name the record already has.
      log_.LogF(tag_, 0, "Refused %s file name from client: %s", sig ? "signature" : "auto-reply", value.c_str());
    }
  } else if (name == "MCIAccount") {
    // 0 and -1 are the same marks by which MciRows selects "None" and "Group".
    f.mciAccount = value == "None" ? 0 : value == "Group" ? -1 : std::int32_t(LeadingNumber(value));
  } else if (name == "MCIMailSize") f.mciMailSize = Size(value);
  else if (name == "MCIFaxSize") f.mciFaxSize = Size(value);
  else if (name == "MCITelexSize") f.mciTelexSize = Size(value);
  else if (name == "MCIPostalSize") f.mciPostalSize = Size(value);
  else if (name == "MCICourierSize") f.mciCourierSize = Size(value);
  else if (name == "InetSize") f.internetSize = Size(value);
  else if (name == "OtherSize") f.localSize = Size(value);
  else if (name == "Active") f.gatewayActive = OnOffGroup<std::uint8_t>(value, core::kGroupValue8);
  else if (name == "Export") f.userExport = OnOffGroup<std::uint8_t>(value, core::kGroupValue8);
  else if (name == "Sitedesk") f.webVisible = OnOffGroup<std::int16_t>(value, core::kGroupValue16);
  else if (name == "Translator") f.translatorActive = OnOffGroup<std::int16_t>(value, core::kGroupValue16);
  else if (name == "Pagehand") f.pagehandActive = OnOffGroup<std::int16_t>(value, core::kGroupValue16);
  else if (name == "Encryption") f.encryptionActive = OnOffGroup<std::int16_t>(value, core::kGroupValue16);
  else if (name == "Envelope") {
    // The envelope has its own numbers, Attachment 0, Message 1 and Off 2, so OnOffGroup does not
    // fit: its 0 for "Off" would mean Attachment here.
    f.envelopeInfo = value == "Off" ? 2 : value == "Message" ? 1 : value == "Attachment" ? 0 : core::kGroupValue8;
  } else if (name == "GOButton") f.button = value == "OK" ? kOkButton : kOtherGoButton;
  else if (name == "InetButton") f.button = value == "Add" ? kAddButton : kDeleteButton;
  else if (eqc(name, "EDITSIGN") && eqc(value, "EDIT")) f.button = kEditSignButton;
  else if (eqc(name, "EDITAUTOREPLY") && eqc(value, "EDIT")) f.button = kEditAutoReplyButton;
  else if (eqc(name, "REMOVEAUTOREPLY") && eqc(value, "REMOVE")) f.button = kRemoveAutoReplyButton;
  else if (!eqc(name, "EDITSIGN") && !eqc(name, "EDITAUTOREPLY") && !eqc(name, "REMOVEAUTOREPLY"))
    log_.LogF(tag_, 0, "Unknown value received from client: %s", name.c_str());
}

// Reads the posted form to the length the client announced. Later pieces are parsed as they
// arrive, so a long body is not collected in memory as a whole.
UserForm WebParseUserForm(RequestContext& c, const std::string& body) {
  long length = LeadingNumber(c.request.contentLength);
  // With no usable length, what has already arrived is taken as the complete body.
  if (length <= 0) length = long(body.size());
  UserFormParser parser(c.state.GatewayDir(), c.state.Log(), c.slot);
  // Bytes beyond the announced length are left out, even if they came with the first read.
  std::size_t consumed = std::min(body.size(), std::size_t(length));
  parser.Feed(std::string_view(body).substr(0, consumed));
  // The rest of a long body is still on the connection.
  while (consumed < std::size_t(length)) {
    std::string more;
    if (c.reader.ReceiveMore(more, std::size_t(length) - consumed) != ReadFailure::kNone) EndOnError();
    // Keeps consumed from passing length. Otherwise the unsigned subtraction in the next round
    // would wrap to a huge count.
    if (more.size() > std::size_t(length) - consumed) more.resize(std::size_t(length) - consumed);
    consumed += more.size();
    parser.Feed(more);
  }
  return parser.Finish();
}

// Does not return. The cases in WebSaveUser that end with this call have no break and count on it.
[[noreturn]] void SendChangesSavedPage(RequestContext& c, const std::string& target) {
  c.reply.SendHtmlHeader();
  c.reply.Send("<HEAD><TITLE>User changes saved</TITLE></HEAD><BODY><H1>User changes saved</H1><A HREF=\"" +
               HtmlEscape(target) + "\">Back</A></BODY>");
  c.reply.End();
}

// ---- the page ---------------------------------------------------------------------

namespace {

// The value is escaped, so a quote in a user's name cannot end the attribute. Name, size and
// maximum come from the code and go in as they are.
std::string Text(std::string_view name, std::string_view value, int size, int max) {
  return "<INPUT TYPE=\"text\" NAME=\"" + std::string(name) + "\" VALUE=\"" + HtmlEscape(value) + "\" SIZE=" +
         Num(size) + " MAXLENGTH=" + Num(max) + ">";
}

// Eleven characters hold the longest 32-bit number with its sign, -2147483648. The value -1 gives
// an empty box, which Size turns back into -1.
std::string SizeBox(std::string_view name, std::int32_t value) {
  return Text(name, value == -1 ? std::string() : Num(value), 8, 11) + " kb";
}

// The visible text is also the value sent back, so a chosen group returns as its name and has to
// be looked up again by that name.
std::string Option(std::string_view value, bool selected) {
  return "<OPTION VALUE=\"" + HtmlEscape(value) + "\"" + (selected ? " SELECTED" : "") + ">" + HtmlEscape(value) +
         "\r\n";
}

// One radio button: the label is both shown and posted, the value is what the record holds for it.
struct Choice {
  const char* label;
  long value;
};

// If current equals none of the values, no button is checked. The browser then sends no such
// field, and the record keeps its value on a save.
std::string Radios(std::string_view name, long current, std::initializer_list<Choice> choices) {
  std::string out;
  for (const Choice& c : choices)
    out += "<INPUT TYPE=\"radio\" NAME=\"" + std::string(name) + "\" VALUE=\"" + c.label + "\"" +
           (c.value == current ? " CHECKED" : "") + ">" + c.label + " ";
  return out;
}

// Puts the cells in unescaped because they may hold markup. Callers escape user texts before they
// come here.
std::string Row(std::string_view label, std::string_view field, std::string_view extra = "") {
  return "<TR><TD ALIGN=RIGHT>" + std::string(label) + "</TD><TD>" + std::string(field) + "</TD><TD>" +
         std::string(extra) + "</TD></TR>\r\n";
}

// A user with fewer addresses than boxes gets empty boxes for the rest.
std::string AddressAt(const std::vector<AddressEntry>& list, std::size_t i) {
  return i < list.size() ? list[i].text : std::string();
}

// The user the edit page shows, and who looks at it.
struct UserPage {
  // The first three members refer to objects of ServeUserEditPage, so a UserPage must not outlive
  // them.
  const UserRecord& r;
  const std::vector<AddressEntry>& gateway;
  const std::vector<AddressEntry>& internet;
  // A new user has no number yet, so the parts of the page that need one are left out for him.
  bool isNew;
  bool admin;   // the page may change the user
};

// Names, gateway addresses, organization and group, with the signature and
// auto-reply buttons (or links) beside the names.
std::string NameRows(const UserPage& u, const std::vector<GroupEntry>& groups) {
  const UserRecord& r = u.r;
  std::string signCell, replyCell;
  // An administrator gets the buttons for a user who exists. For a new user he gets neither
  // buttons nor links, since the files are reached by user number.
  if (u.admin && !u.isNew) {
    signCell = "Signature File: <INPUT TYPE=\"submit\" NAME=\"EditSign\" VALUE=\"Edit\">";
    replyCell =
        "Auto-Reply File: <INPUT TYPE=\"submit\" NAME=\"EditAutoReply\" VALUE=\"Edit\"> "
        "<INPUT TYPE=\"submit\" NAME=\"RemoveAutoReply\" VALUE=\"Remove\">";
  } else if (!u.admin) {
    signCell = "Signature File: <A HREF=\"/sign/user" + Num(r.Id()) + "\">Show</A>";
    replyCell = "Auto-Reply File: <A HREF=\"/sign/auser" + Num(r.Id()) + "\">Show</A>";
  }
  std::string groupList = "<SELECT NAME=\"Group\" SIZE=5>\r\n";
  // The selection goes by group number, although the name is what the browser will post.
  for (const GroupEntry& g : groups) groupList += Option(g.name, g.number == r.GroupNo());
  groupList += "</SELECT>";
  // The forwarding box starts empty. Its text is written as a gateway address and becomes the
  // primary, so on the next visit it stands in the QOR Address box in its stored form.
  return Row("First Name:", Text("FName", OemShortToAnsi(r.FirstName()), 35, 35), signCell) +
         Row("Last Name:", Text("LName", OemShortToAnsi(r.LastName()), 35, 35), replyCell) +
         Row("QOR Address:", Text("QORAddress1", AddressAt(u.gateway, 0), 40, 99)) +
         Row("Secondary:", Text("QORAddress2", AddressAt(u.gateway, 1), 40, 99)) +
         Row("", Text("QORAddress3", AddressAt(u.gateway, 2), 40, 99)) + Row("Forwarding:", Text("Forward", "", 40, 99)) +
         Row("Organization:", Text("Org", OemShortToAnsi(r.Organization()), 35, 35)) + Row("Group:", groupList);
}

// MCI Mail: the account and the sizes.
std::string MciRows(const UserRecord& r, const std::vector<std::string>& accounts) {
  std::string mci = "<SELECT NAME=\"MCIAccount\" SIZE=1>\r\n" + Option("None", r.MciAccount() == 0) +
                    Option("Group", r.MciAccount() == -1);
  // The record's number is turned into text and compared with the section name, so account 123
  // selects "123" but not "0123". The marks 0 and -1 belong to the two fixed entries above.
  for (const std::string& a : accounts) mci += Option(a, a == Num(r.MciAccount()));
  mci += "</SELECT>";
  return Row("MCI Account:", mci) +
         Row("Charge Code:", Text("MCIChargeCode", OemShortToAnsi(r.MciChargeCode()), 20, 20)) +
         Row("Mail Size:", SizeBox("MCIMailSize", r.MciMailSize())) +
         Row("Fax Size:", SizeBox("MCIFaxSize", r.MciFaxSize())) +
         Row("Telex Size:", SizeBox("MCITelexSize", r.MciTelexSize())) +
         Row("Postal Size:", SizeBox("MCIPostalSize", r.MciPostalSize())) +
         Row("Courier Size:", SizeBox("MCICourierSize", r.MciCourierSize()));
}

// Internet: the primary address, the further ones of a user already there
// (with Add and Delete for the administrator), and the sizes.
std::string InternetRows(const UserPage& u) {
  std::string rows = Row("Primary Address:", Text("InetAddress1", AddressAt(u.internet, 0), 40, 254));
  if (!u.isNew) {
    std::string list = "<SELECT NAME=\"InternetAddress\" SIZE=7>\r\n";
    std::size_t shown = 0;
    // Entry 0 is already in the box for the primary address, so the list starts at 1. It stops at
    // the first empty text, and its first entry is the selected one.
    for (std::size_t i = 1; i < u.internet.size() && !u.internet[i].text.empty(); ++i, ++shown)
      list += Option(u.internet[i].text, shown == 0);
    // Keeps the list from being empty. The text comes back as the selected address and then
    // matches no record, unless one holds just this text.
    if (shown == 0) list += Option("<EMPTY>", true);
    list += "</SELECT>";
    rows += Row("Secondary:", list);
    if (u.admin)
      rows += Row("", Text("NewInetAddress", "", 40, 254)) +
              Row("", "<INPUT TYPE=\"submit\" NAME=\"InetButton\" VALUE=\"Add\"> "
                      "<INPUT TYPE=\"submit\" NAME=\"InetButton\" VALUE=\"Delete\">");
  }
  return rows + Row("Mail Size:", SizeBox("InetSize", u.r.InternetSize())) +
         Row("Other Mail Size:", SizeBox("OtherSize", u.r.LocalSize()));
}

// The number given for "Group" has to suit the field: 255 for the three 8-bit fields, -1 for the
// 16-bit ones. With the wrong one no button would be checked for a user who follows his group.
std::string SwitchRows(const UserRecord& r) {
  return Row("Activate:", Radios("Active", r.GatewayActive(), {{"On", 1}, {"Off", 0}, {"Group", 255}})) +
         Row("Envelope:",
             Radios("Envelope", r.EnvelopeInfo(), {{"Group", 255}, {"Attachment", 0}, {"Message", 1}, {"Off", 2}})) +
         Row("Sitedesk:", Radios("Sitedesk", r.WebVisible(), {{"On", 1}, {"Off", 0}, {"Group", -1}})) +
         Row("Translator:", Radios("Translator", r.TranslatorActive(), {{"On", 1}, {"Off", 0}, {"Group", -1}})) +
         Row("User Export:", Radios("Export", r.UserExport(), {{"On", 1}, {"Off", 0}, {"Group", 255}})) +
         Row("Pagehand:", Radios("Pagehand", r.PagehandActive(), {{"On", 1}, {"Off", 0}, {"Group", -1}})) +
         Row("Encryption:", Radios("Encryption", r.EncryptionActive(), {{"On", 1}, {"Off", 0}, {"Group", -1}}));
}

}  // namespace

[[noreturn]] void ServeUserEditPage(RequestContext& c) {
  c.reply.SendHtmlHeader();
  const SitedeskSettings& s = c.settings->settings;
  WebUserDirectory& dir = c.state.Directory();
  // "admin/user" has ten characters, so "admin/user12" leaves "12". The minimum keeps substr from
  // throwing when the address is shorter.
  const std::string rest = c.request.url.substr(std::min<std::size_t>(c.request.url.size(), 10));
  const bool isNew = c.request.url == "admin/user_new";
  UserRecord r = NewUserDefaults();
  std::vector<AddressEntry> gateway, internet;
  std::int32_t n = 0;
  if (!isNew) {
    n = std::int32_t(LeadingNumber(rest));
    // A number past the end of PRIV.DB throws kNoSuchUser here, before any address is read.
    r = dir.WebReadUserRecord(n);
    // Asks by the Id in the record and not by n, and passes the primary's number so that this
    // address fills the first box.
    gateway = dir.WebReadUserGatewayAddresses(r.Id(), r.PrimaryGatewayAddress());
    internet = dir.WebReadUserInternetAddresses(r.Id(), r.PrimaryInternetAddress());
  }
  std::vector<GroupEntry> groups = dir.WebLoadGroups();
  // The list of MCI accounts is cut out of the settings text. If that file could not be read, the
  // request ends here without a form.
  if (!c.settings->iniRead) {
    c.state.Log().LogF(c.slot, 0, "Error opening file (%s) for reading", c.state.Path("QOR3.INI").c_str());
    c.reply.End();
  }
  const std::vector<std::string> accounts = MciAccounts(c.settings->iniText);

  const UserPage user{r, gateway, internet, isNew, s.allowUserAdmin};
  // Converted and escaped once, then used for both the title and the heading.
  const std::string title = HtmlEscape(OemShortToAnsi(r.FirstName()) + " " + OemShortToAnsi(r.LastName()));
  PageSender page(c);
  page << "<HTML><HEAD><TITLE>" << title << "</TITLE></HEAD>\r\n" << kBodyTag << "\r\n<H1>" << title
       << "</H1>\r\n<FORM METHOD=\"POST\" ACTION=\"users\">\r\n<TABLE>\r\n";
  page << NameRows(user, groups) << "</TABLE>\r\n<HR>\r\n";
  page << "<TABLE>\r\n<TR><TD VALIGN=TOP>\r\n<TABLE>\r\n" << MciRows(r, accounts)
       << "</TABLE>\r\n</TD><TD VALIGN=TOP>\r\n<TABLE>\r\n" << InternetRows(user)
       << "</TABLE>\r\n</TD></TR>\r\n</TABLE>\r\n<HR>\r\n";
  page << "<TABLE>\r\n" << SwitchRows(r) << "</TABLE>\r\n";
  // Without the right to change users the page has no OK button. WebSaveUser checks the same
  // setting again, since a post can arrive without this page.
  if (user.admin)
    page << "<P><INPUT TYPE=\"submit\" NAME=\"GOButton\" VALUE=\"OK\"> <INPUT TYPE=\"reset\" VALUE=\"Reset\"></P>\r\n";
  // Cancel is a separate form that asks for the group's page by GET, so none of the fields above
  // are sent with it.
  page << "</FORM>\r\n<FORM METHOD=\"GET\" ACTION=\"/group" << Num(r.GroupNo())
       << "\"><INPUT TYPE=\"submit\" VALUE=\"Cancel\"></FORM>\r\n</BODY></HTML>\r\n";
  // Has to come before End, which does not return.
  page.Flush();
  c.reply.End();
}

// ---- the save ---------------------------------------------------------------------

namespace {

// The number in a Referer after "admin/user" (0 for "admin/user_new").
std::int32_t RefererUser(const std::string& referer) {
  // The ten characters skipped are "admin/user", so "admin/user12" gives 12. A shorter Referer
  // gives 0 and is treated like a new user's page.
  return referer.size() > 10 ? std::int32_t(LeadingNumber(std::string_view(referer).substr(10))) : 0;
}

// A field that was not posted counts as blank, just like one filled with blanks.
bool Blank(const std::optional<std::string>& text) {
  return !text || platform::text::IsAllBlanks(*text);
}

}  // namespace

// Carries out what the pressed button asks for. Each branch that changes something takes its own
// hold and commits it before replying; an exception on the way leaves the directory as it was.
void WebSaveUser(RequestContext& c, const std::string& body) {
  const SitedeskSettings& s = c.settings->settings;
  WebUserDirectory& dir = c.state.Directory();
  // A damaged directory takes no change until it is repaired; the page says why.
  dir.RefuseDamaged();
  const std::int32_t n = RefererUser(c.request.referer);
  // Read without a lock and used for the reply's links and the group page. The branches that write
  // read the record again under the hold.
  UserRecord shown = n != 0 ? dir.WebReadUserRecord(n) : NewUserDefaults();
  // The body is received before any hold is taken, so a slow client does not keep other programs
  // out of the directory.
  const UserForm form = WebParseUserForm(c, body);

  // Stands before the switch because the branches that write do not ask for the right again.
  if (!s.allowUserAdmin || form.button == kOtherGoButton) ServeGroupPage(c, shown.GroupNo(), true);

  switch (form.button) {
    case kOkButton: {
      // A user needs at least one name. Returning here comes before the hold, so no number is
      // claimed for an empty form.
      if (Blank(form.firstName) && Blank(form.lastName)) {
        SendChangesSavedPage(c, "/group" + Num(shown.GroupNo()));
      }
      // One save of the core: the directory's write lock from the record
      // read to the end, a new user's number claimed before any address
      // names it, the addresses before the record that links them.
      const std::int32_t groupNo = dir.WebGroupNumberByName(form.group);
      WebUserDirectory::UserFileHold hold = dir.HoldUserFile();
      std::int32_t user = n;
      UserRecord r;
      std::int32_t gwPrimary = 0, inetPrimary = 0;
      if (n != 0) {
        // Another program may have changed the record since shown was read, so the changes are
        // laid over this fresh copy.
        r = hold.Read(n);
        // A deleted user stays deleted: his slot is nobody's to fill.
        if (r.Id() == 0) throw DirectoryFault(DirectoryFault::kNoSuchUser, "PRIV.DB");
        gwPrimary = r.PrimaryGatewayAddress();
        inetPrimary = r.PrimaryInternetAddress();
        // 0 means the user has no primary address. The placeholder gives the update below a record
        // to fill or clear.
        if (inetPrimary == 0) inetPrimary = dir.WebAppendInternetPlaceholder(hold, n);
        if (gwPrimary == 0) gwPrimary = dir.WebAppendGatewayPlaceholder(hold, n);
      } else {
        // An address for a user number that does not exist is refused, so the claim has to come
        // before the two placeholders.
        user = hold.Claim();
        r = NewUserDefaults();
        inetPrimary = dir.WebAppendInternetPlaceholder(hold, user);
        gwPrimary = dir.WebAppendGatewayPlaceholder(hold, user);
      }
      // Emptying the first address or entering a forwarding one can move the primary to another
      // record. The returned number replaces the old one for that reason.
      gwPrimary = dir.WebUpdateGatewayAddresses(hold, user, gwPrimary, form.qorAddress1, form.qorAddress2,
                                                form.qorAddress3, form.forward);
      inetPrimary = dir.WebUpdateInternetAddresses(hold, user, inetPrimary, form.inetAddress1, form.internetAddress);
      form.ApplyTo(r);
      // Set after both updates, when the final numbers are known. Storing the old ones could link
      // the user to a record that has just been cleared.
      r.SetPrimaryGatewayAddress(gwPrimary);
      r.SetPrimaryInternetAddress(inetPrimary);
      r.SetGroupNo(groupNo);
      // A new record has Id 0 up to here, which would read as a deleted user.
      r.SetId(user);
      hold.Write(user, r);
      // Addresses and record reach the files together at this point; an exception before it drops
      // the whole save.
      hold.Commit();
      SendChangesSavedPage(c, "/group" + Num(r.GroupNo()));
    }
    case kAddButton: {
      std::string address = form.newInetAddress;
      platform::text::TrimTrailingBlanksInPlace(address);
      // An address of blanks alone is empty after trimming and adds nothing. A new user has no
      // record yet that could own one.
      if (!address.empty() && n != 0) {
        WebUserDirectory::UserFileHold hold = dir.HoldUserFile();
        UserRecord r = hold.Read(n);
        if (r.Id() == 0) throw DirectoryFault(DirectoryFault::kNoSuchUser, "PRIV.DB");
        std::vector<AddressEntry> list = dir.WebReadUserInternetAddresses(hold, r.Id(), r.PrimaryInternetAddress());
        // The list puts the primary first if it is the user's own record. A different number in
        // front means that the primary number leads nowhere.
        const bool hasPrimary = !list.empty() && list[0].number == r.PrimaryInternetAddress();
        std::string primaryText = hasPrimary ? list[0].text : std::string();
        platform::text::TrimTrailingBlanksInPlace(primaryText);
        // A primary record that exists but is blank takes the new address itself. Its number stays
        // the same, so the user's record need not be written.
        if (hasPrimary && primaryText.empty()) {
          dir.WebUpdateInternetAddresses(hold, n, r.PrimaryInternetAddress(), address, "");
        } else {
          std::int32_t at = dir.WebAppendInternetAddress(hold, n, address);
          // Without any primary record the new one becomes it, or it would not show.
          if (!hasPrimary) {
            // If the append returns 7, the user's primary number becomes 7, and this is the one
            // path of the branch that writes his record.
            r.SetPrimaryInternetAddress(at);
            hold.Write(n, r);
          }
        }
        hold.Commit();
      }
      SendChangesSavedPage(c, "/admin/user" + Num(n));
    }
    case kDeleteButton:
      if (n != 0) {
        WebUserDirectory::UserFileHold hold = dir.HoldUserFile();
        // The record is found by its text, not by a number, so duplicates of the address under
        // this user are cleared together.
        dir.WebRemoveInternetAddress(hold, n, form.internetAddress);
        hold.Commit();
      }
      SendChangesSavedPage(c, "/admin/user" + Num(n));
    case kEditSignButton:
      // Goes straight to the editor for the file. The other fields of the posted form are dropped
      // without being saved.
      c.reply.SendRedirect("/admin/user" + Num(shown.Id()) + "/editsign.html");
      c.reply.End();
    case kEditAutoReplyButton:
      c.reply.SendRedirect("/admin/user" + Num(shown.Id()) + "/editautorepl.html");
      c.reply.End();
    case kRemoveAutoReplyButton: {
      // Record 0 is reserved: a new user's form has no auto-reply to remove.
      if (n == 0) SendChangesSavedPage(c, "/admin/user" + Num(shown.Id()));
      // This button also saves the plain fields of the form, but not the addresses or the group.
      // UpdateUserRecord takes the hold and commits by itself, so none is opened here.
      UserRecord written = dir.UpdateUserRecord(n, [&](UserRecord& r) {
        form.ApplyTo(r);
        // Has to follow ApplyTo, because the form may carry an auto-reply name that would
        // otherwise be put back.
        r.SetAutoReplyFile("");
      });
      SendChangesSavedPage(c, "/admin/user" + Num(written.Id()));
    }
    default:
      // Without a known button nothing is written, and the request ends with no page.
      c.reply.End();
  }
}

}  // namespace qor::sitedesk
