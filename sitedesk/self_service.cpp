/*
 * Serves the pages on which a user, or an administrator for him, edits, creates and removes his
 * signature and auto-reply files and changes his password, and the public display of those two
 * files. WebSelfServicePage picks a page by the rest of the path; the edit and password forms it
 * sends come back to WebUserSelfService, which parses the body, applies one action and answers
 * with a redirect. The record holds just the file's path, in the OEM code page, while the pages
 * work in ANSI, so a path is converted before use. Handlers finish with a call that doesn't
 * return, so no code may rely on running after them.
 */
#include "sitedesk/self_service.h"

#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "sitedesk/list_pages.h"
#include "sitedesk/paths.h"
#include "sitedesk/personal_file.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"
#include "sitedesk/user_access.h"
#include "sitedesk/user_edit.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;
using core::UserRecord;

namespace {

// Counted in decoded bytes. A longer password is cut, not refused: of 150 letters the first 99 are
// compared or stored.
constexpr std::size_t kPasswordText = 99;
constexpr std::size_t kFieldText = 1999;
// Widths at which file text is split before escaping. An escaped piece can come out longer, up to
// five bytes for one ampersand, so these don't bound what is sent.
constexpr std::size_t kEscapedPiece = 1023;
constexpr std::size_t kDisplayPiece = 1999;
// A form body beyond this is no signature: the request ends unread.
constexpr std::size_t kMaxBody = 1 << 20;

std::string Num(long n) { return std::to_string(n); }

// A field names no file in two ways: empty, or the word none in whatever case. Editing treats both
// alike, but the public display falls back to the group's file for an empty field and not for
// none.
bool NamesFile(std::string_view field) { return !field.empty() && !platform::text::EqualsNoCase(field, "none"); }

// The record's path as a name the file layer opens (relative: in the gateway directory).
std::string FilePath(RequestContext& c, std::string_view oemField) {
  // Takes the field as stored, in OEM, and converts it here. Handing in text that is already ANSI
  // would convert it twice and could spoil letters beyond ASCII.
  return fs::Resolve(c.state.GatewayDir(), OemShortToAnsi(oemField));
}

void WebSendFileEscaped(PageSender& page, const std::string& path, std::size_t width) {
  std::string text;
  // A file that can't be read adds nothing and the caller still completes its page, so a missing
  // file looks like an empty one.
  if (fs::ReadFile(path, &text) != fs::kOk) return;
  // Splitting comes before escaping, so a cut can't fall inside a character reference.
  for (const std::string& piece : SplitTextLines(text, width)) page << HtmlEscapeLine(piece);
}

// The whole body of a form, also what is still on the connection.
std::string WholeFormBody(RequestContext& c, const std::string& body) {
  // Without a positive Content-Length the body is taken as it came and nothing more is read.
  const long length = LeadingNumber(c.request.contentLength);
  std::string all = body;
  if (length <= 0) return all;
  // Checked before the loop, so a huge declared length is neither collected nor waited for.
  // Exactly 1 MiB still passes.
  if (std::size_t(length) > kMaxBody) EndOnError();
  // Bytes beyond the declared length don't belong to the form. With a length of 10, 14 received
  // bytes lose their last 4 here, while 6 received bytes make the loop ask for 4 more.
  if (all.size() > std::size_t(length)) all.resize(std::size_t(length));
  while (all.size() < std::size_t(length)) {
    std::string more;
    if (c.reader.ReceiveMore(more, std::size_t(length) - all.size()) != ReadFailure::kNone) EndOnError();
    all += more.substr(0, std::size_t(length) - all.size());
  }
  return all;
}

// Holds what differs between signature and auto-reply, so that editor, save and removal can share
// their code.
struct Kind {
  const char* word;         // "Signature"
  const char* saveAction;   // after /admin/user%d
  const char* createAction;
  // Folder below the gateway directory that a save of this kind must stay in; WebUserSelfService
  // passes it to the check before writing.
  const char* folder;
  std::string_view templ;
  int kind;
};
constexpr Kind kSign{"Signature", "/editsign", "/createsign", "sign", kSignatureTemplate, kSignatureKind};
constexpr Kind kAuto{"Auto-Reply", "/editauto", "/createautorepl.html", "auto", kAutoReplyTemplate,
                     kAutoReplyKind};

std::string FieldOf(const UserRecord& r, const Kind& k) {
  return k.kind == kSignatureKind ? r.SignatureFile() : r.AutoReplyFile();
}

// Expects the HTML header to be sent already. Without a named file an administrator gets a
// creation button and a user just a message; the edited text comes back to WebUserSelfService
// under k.saveAction.
[[noreturn]] void EditorPage(RequestContext& c, std::int32_t n, const UserRecord& r, const Kind& k,
                             bool administrator) {
  PageSender page(c);
  const std::string word = k.word;
  const std::string field = FieldOf(r, k);
  if (NamesFile(field)) {
    page << "<HTML><title>Edit " << word << " file</title><h1><b>Edit " << word
         << " file</b></h1><hr><FORM METHOD=\"POST\" ACTION=/admin/user" << Num(n) << k.saveAction
         << "><TEXTAREA NAME=\"TEXT\" ROWS=10 COLS=80>";
    WebSendFileEscaped(page, FilePath(c, field), kEscapedPiece);
    page << "</TEXTAREA><p><INPUT NAME=\"SAVE\"   TYPE=\"SUBMIT\" VALUE=\"SAVE\"><INPUT NAME=\"CANCEL\" "
            "TYPE=\"SUBMIT\" VALUE=\"CANCEL\"></FORM></BODY></html>";
  } else {
    page << "<HTML><title>" << word << " file doesn't exists!!!</title><h1><b>" << word
         << " file doesn't exists!!!</b></h1><hr>You don't have an " << word << " file!<p>";
    if (administrator)
      page << "<FORM NAME=\"CREATE\" ACTION=\"/admin/user" << Num(n) << k.createAction
           << "\" METHOD=\"POST\"><INPUT TYPE=\"SUBMIT\" NAME=\"CREATE\" VALUE=\"CREATE\"></FORM></html>";
    else
      page << "Your administrator must create one for you, before you can edit it. </html>";
  }
  // The flush has to stand before End, which doesn't return.
  page.Flush();
  c.reply.End();
}

[[noreturn]] void Menu(RequestContext& c, std::int32_t n, const UserRecord& r) {
  PageSender page(c);
  // A relative action: seen from /admin/user1 the browser resolves user1/editsign.html to
  // /admin/user1/editsign.html. Serving this menu under a deeper path would break its buttons.
  const std::string user = "user" + Num(n);
  const char* head = "<HTML><title>Edit user preferens</title><h1><b>Edit user preferens</b></h1><TABLE ><TR><TD>";
  if (NamesFile(r.SignatureFile()))
    page << head << "<FORM METHOD=GET ACTION=" << user
         << "/editsign.html><INPUT TYPE=submit VALUE=\"Edit Signature file\"></FORM></TD><TD><FORM METHOD=GET ACTION="
         << user << "/removesign.html><INPUT TYPE=submit VALUE=\"Remove Signature file\"></FORM></TD></TR><TR><TD>";
  else
    page << head << "<FORM METHOD=GET ACTION=" << user
         << "/createsign.html><INPUT TYPE=submit VALUE=\"Create Signature file\"></FORM></TD></TR>";
  if (NamesFile(r.AutoReplyFile()))
    page << "<TR><TD><FORM METHOD=GET ACTION=" << user
         << "/editautorepl.html><INPUT TYPE=submit VALUE=\"Edit Auto-Reply file\"></FORM></TD><TD><FORM METHOD=GET "
            "ACTION="
         << user << "/removeautorepl.html><INPUT TYPE=submit VALUE=\"Remove Auto-Reply file\"></FORM></TD></TR><TR><TD>";
  else
    page << "<TR><TD><FORM METHOD=GET ACTION=" << user
         << "/createautorepl.html><INPUT TYPE=submit VALUE=\"Create Auto-Reply file\"></FORM></TD></TR><TR><TD>";
  page << "<FORM METHOD=GET ACTION=" << user
       << "/changepasswd.html><INPUT TYPE=submit VALUE=\"Change password\"></FORM></TD></TR><TR><TD><A HREF=/group"
       << Num(r.GroupNo()) << ">Back</A></TR></TD></TABLE></HTML>";
  page.Flush();
  c.reply.End();
}

// The button's name holds a space, which a browser sends as a plus sign. The parser doesn't decode
// names, so it compares with CHANGE+PASSWORD; rename both together.
[[noreturn]] void PasswordForm(RequestContext& c, std::int32_t n) {
  c.reply.Send(
      "<HTML><title>Change Password</title> <h1><b>Change Password</b></h1><FORM NAME=\"LoginForm\" "
      "ACTION=\"/admin/user" +
      Num(n) +
      "/changepasswd\" METHOD=\"POST\"><TABLE CELLSPACING=5><TD VALIGN=TOP ><TR><TD ALIGN=LEFT>Old password</td> "
      "<TD><INPUT TYPE=\"PASSWORD\" NAME=\"OLDPASSWD\"></td></TR><TR><TD ALIGN=LEFT>New password</td> <TD><INPUT "
      "TYPE=\"PASSWORD\" NAME=\"NEWPASSWD1\"><p></TR><TR><TD ALIGN=LEFT>Retype new password</td> <TD><INPUT "
      "TYPE=\"PASSWORD\" NAME=\"NEWPASSWD2\"><p></TR></TABLE><INPUT TYPE=\"SUBMIT\" NAME=\"CHANGE PASSWORD\" "
      "VALUE=\"SAVE\"><INPUT TYPE=\"SUBMIT\" NAME=\"CANCEL\"          VALUE=\"CANCEL\"></FORM></HTML>");
  c.reply.End();
}

// The user's row of the table after his signature field changed.
void RefreshSignatureRow(RequestContext& c, std::int32_t n) {
  // Reads the record anew, so it must run after the update is stored; otherwise the table row
  // would keep the old state.
  const UserRecord r = c.state.Directory().WebReadUserRecord(n);
  c.state.Table().UpdateSignature(r, c.state.Directory().WebReadGroupRecord(r.GroupNo()));
}

// Empties the kind's field of record n (the file stays on disk).
void RemoveFile(RequestContext& c, std::int32_t n, const Kind& k) {
  // The field becomes empty, not none, so the public page shows the group's file again if the
  // group names one.
  c.state.Directory().UpdateUserRecord(n, [&](UserRecord& r) {
    if (k.kind == kSignatureKind) r.SetSignatureFile("");
    else r.SetAutoReplyFile("");
  });
  if (k.kind == kSignatureKind) RefreshSignatureRow(c, n);
}

}  // namespace

// Works in one pass over the input, so the ampersands it writes are not escaped again. Quotes stay
// as they are, which suits text between tags but not attribute values.
std::string HtmlEscapeLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '<') out += "&lt;";
    else if (ch == '>') out += "&gt;";
    else if (ch == '&') out += "&amp;";
    else out += ch;
  }
  return out;
}

// Walks the name=value pairs once. Each field other than TEXT sets the action anew, so the last
// such field decides: SAVE=SAVE followed by CANCEL=CANCEL ends as kOtherAction.
SelfServiceForm WebParseSelfServiceForm(std::string_view body) {
  SelfServiceForm f;
  std::size_t pos = 0;
  auto eqc = [](std::string_view a, std::string_view b) { return platform::text::EqualsNoCase(a, b); };
  while (pos < body.size()) {
    while (pos < body.size() && platform::text::IsBlank(body[pos])) ++pos;
    const std::size_t eq = body.find('=', pos);
    // A rest without an equals sign holds no further field and ends the parse.
    if (eq == std::string_view::npos) break;
    std::string name(body.substr(pos, eq - pos));
    // The length 4 is given because the set starts with a NUL, which would otherwise end the
    // literal. The search runs on the raw bytes, so an encoded line break or ampersand stays
    // inside its value.
    std::size_t end = body.find_first_of(std::string_view("\0&\r\n", 4), eq + 1);
    if (end == std::string_view::npos) end = body.size();
    std::string value = UrlDecode(body.substr(eq + 1, end - eq - 1));
    pos = end + 1;
    if (name == "TEXT") {
      // TEXT is neither cut nor allowed to touch the action, so its place before or after the
      // button doesn't matter.
      f.text = std::move(value);
      continue;
    }
    if (name.size() > kFieldText) name.resize(kFieldText);
    if (value.size() > kFieldText) value.resize(kFieldText);
    f.action = eqc(name, "SAVE") && eqc(value, "SAVE") ? kSaveAction : kOtherAction;
    if (eqc(name, "CHANGE+PASSWORD") && eqc(value, "SAVE")) f.action = kSaveAction;
    if (eqc(name, "CREATE") && eqc(value, "CREATE")) f.action = kCreateAction;
    std::string cut = value.substr(0, kPasswordText);
    if (eqc(name, "OLDPASSWD")) f.oldPassword = cut;
    else if (eqc(name, "NEWPASSWD1")) f.newPassword1 = cut;
    else if (eqc(name, "NEWPASSWD2")) f.newPassword2 = cut;
  }
  return f;
}

// Compares all but the last character of rest with the start of each page name. A GET form without
// named fields makes the browser append a question mark, and dropping one character lets
// editsign.html? match as well as editsign.html.
int SelfServicePageIndex(std::string_view rest) {
  static constexpr std::string_view kPages[] = {"changepasswd.html", "editsign.html",      "removesign.html",
                                                "createsign.html",   "editautorepl.html", "removeautorepl.html",
                                                "createautorepl.html"};
  // Keeps size() - 1 from wrapping around on an empty rest.
  if (rest.empty()) return -1;
  const std::string_view key = rest.substr(0, rest.size() - 1);
  // The first match wins, so the order of kPages decides for short keys: x leaves an empty key,
  // which matches entry 0. The positions are also the case numbers in WebSelfServicePage.
  for (int i = 0; i < int(std::size(kPages)); ++i)
    if (kPages[i].substr(0, key.size()) == key) return i;
  return -1;
}

[[noreturn]] void WebSelfServicePage(RequestContext& c, std::string_view rest, std::int32_t n, const UserRecord& r,
                                     bool administrator) {
  const int index = SelfServicePageIndex(rest);
  // The redirect of a creation and the removal's page bring their own header.
  if (rest.empty() || index == 0 || index == 1 || index == 4 || index == -1) c.reply.SendHtmlHeader();
  if (rest.empty()) Menu(c, n, r);
  // The cases have no break; each has to end in a call that doesn't return, or it would run on
  // into the next.
  switch (index) {
    case 0: PasswordForm(c, n);
    case 1: EditorPage(c, n, r, kSign, administrator);
    case 4: EditorPage(c, n, r, kAuto, administrator);
    case 2:
    case 5: {
      RemoveFile(c, n, index == 2 ? kSign : kAuto);
      SendChangesSavedPage(c, "/admin/user" + Num(n));
    }
    case 3:
    case 6: {
      const Kind& k = index == 3 ? kSign : kAuto;
      // The record is read again, so the file is created from the names stored now and not from
      // the caller's copy.
      const UserRecord fresh = c.state.Directory().WebReadUserRecord(n);
      WebCreatePersonalFile(c, k.kind, k.templ, fresh);
      if (k.kind == kSignatureKind) RefreshSignatureRow(c, fresh.Id());
      c.reply.SendRedirect("/admin/user" + Num(fresh.Id()) +
                           (k.kind == kSignatureKind ? "/editsign.html" : "/editautorepl.html"));
      c.reply.End();
    }
    default: c.reply.SendNotFound(c.request.url);
  }
}

[[noreturn]] void WebUserSelfService(RequestContext& c, std::int32_t n, const std::string& body, std::string_view rest,
                                     bool administrator) {
  // The whole body is collected before parsing, since a form cut short could lose the button that
  // decides the action.
  const SelfServiceForm form = WebParseSelfServiceForm(WholeFormBody(c, body));
  WebUserDirectory& dir = c.state.Directory();
  const UserRecord r = dir.WebReadUserRecord(n);
  // An administrator returns to the user's menu, a user to his group's list. Creation replaces
  // this with the editor of the new file.
  std::string target = administrator ? "/admin/user" + Num(r.Id()) : "/group" + Num(r.GroupNo());
  if (form.action == kSaveAction && (rest == "editsign" || rest == "editauto")) {
    const Kind& k = rest == "editsign" ? kSign : kAuto;
    // The ANSI form serves the check and the log. The write below passes the stored field instead,
    // because FilePath converts it itself.
    const std::string field = OemShortToAnsi(FieldOf(r, k));
    // A missing TEXT differs from an empty one: TEXT=&SAVE=SAVE empties the file, SAVE=SAVE alone
    // leaves it.
    if (!form.text || !NamesFile(field)) {
      // No text sent, or no file named: nothing to write.
    } else if (!AcceptablePersonalFile(c.state.GatewayDir(), k.folder, field)) {
      // Pages write only into the gateway's own folder of the kind.
      c.state.Log().LogF(c.slot, 0, "Refused to write %s file outside its folder: %s",
                         k.kind == kSignatureKind ? "signature" : "auto-reply", field.c_str());
    } else if (fs::WriteFileAtomic(FilePath(c, FieldOf(r, k)), *form.text) != fs::kOk) {
      c.state.Log().LogF(c.slot, 0, "Couldn't write %s", field.c_str());
    }
  } else if (form.action == kSaveAction && rest == "changepasswd") {
    if (form.newPassword1 == form.newPassword2) {
      // Under the hold: the record as it is now, only its password changed.
      dir.UpdateUserRecord(n, [&](UserRecord& stored) {
        // The old password is compared inside the update, against the record being changed and in
        // ANSI like the form. The new one goes back to OEM before it is stored.
        if (OemShortToAnsi(stored.WebPassword()) == form.oldPassword)
          stored.SetWebPassword(platform::codepage::AnsiToOem(form.newPassword1));
      });
    }
  } else if (form.action == kCreateAction) {
    if (rest == "createsign" || rest == "createsign.html") {
      WebCreatePersonalFile(c, kSignatureKind, kSignatureTemplate, r);
      target = "/admin/user" + Num(r.Id()) + "/editsign.html";
    } else if (rest == "createautoreply" || rest == "createautorepl.html") {
      WebCreatePersonalFile(c, kAutoReplyKind, kAutoReplyTemplate, r);
      target = "/admin/user" + Num(r.Id()) + "/editautorepl.html";
    }
  }
  c.reply.SendRedirect(target);
  c.reply.End();
}

[[noreturn]] void WebShowPersonalFile(RequestContext& c, std::int32_t n, int kind) {
  c.reply.SendHtmlHeader();
  WebUserDirectory& dir = c.state.Directory();
  UserRecord r;
  try {
    // A number outside the file gets the read error page; other faults go on to the caller.
    r = dir.WebReadUserRecord(n);
  } catch (const DirectoryFault& fault) {
    // Beyond the file is a record that cannot be read here.
    if (fault.GetKind() != DirectoryFault::kNoSuchUser) throw;
    c.reply.SendReadErrorPage("PRIV.DB");
  }
  // Id 0: a deleted user, or the defaults of new users in record 0.
  if (r.WebVisible() == 0 || r.Id() == 0) c.reply.SendNoSuchUserPage();
  // kind is a DisplayKind here, not the kSignatureKind or kAutoReplyKind used by the editors.
  const bool sign = kind == kShowSignature;
  std::string field = sign ? r.SignatureFile() : r.AutoReplyFile();
  // The word none stops the search, while an empty field takes the group's file. Both checks must
  // come before the empty test below, which then means that neither names a file.
  if (platform::text::EqualsNoCase(field, "none")) field.clear();
  else if (field.empty()) {
    const UserRecord group = dir.WebReadGroupRecord(r.GroupNo());
    field = sign ? group.SignatureFile() : group.AutoReplyFile();
  }
  if (field.empty()) c.reply.SendReadErrorPage(sign ? "Signature file" : "Auto-Reply file");
  const std::string word = sign ? "Signature" : "Auto-Reply";
  // Names are stored in OEM and could hold markup characters, so they are converted first and then
  // escaped for title and heading.
  const std::string who = HtmlEscape(OemShortToAnsi(r.FirstName()) + " " + OemShortToAnsi(r.LastName()));
  PageSender page(c);
  page << "<html><title>" << word << " file for " << who << "</title><h1><b>" << word << " file for " << who
       << "</b></h1><hr><pre>";
  WebSendFileEscaped(page, FilePath(c, field), kDisplayPiece);
  page << "</pre><A HREF=/group" << Num(r.GroupNo()) << ">Back</A></BODY> </html>";
  page.Flush();
  c.reply.End();
}

}  // namespace qor::sitedesk
