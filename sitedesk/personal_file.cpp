/*
 * Makes a signature or auto-reply file for a user from a template and enters its path in the
 * user's record. WebCreatePersonalFile drives the rest: PersonalFileLetters gives the base name,
 * PutCounterAtEnd the numbered variants, and an exclusive create claims the first free one. Only
 * then is the template read, filled by FillTemplateTags with the user's names and addresses, and
 * written over the claimed file. Names are converted from OEM to ANSI for the template, and the
 * path from ANSI to OEM for the record.
 */
#include "sitedesk/personal_file.h"

#include <algorithm>

#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "sitedesk/paths.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/user_access.h"

namespace qor::sitedesk {

namespace fs = platform::fs;
using core::UserRecord;

namespace {

// Names tried before the folder counts as full.
constexpr int kMaxCounter = 99999999;

// Looks at the first entry only: its text counts if its number is the primary one. An empty list,
// a primary of 0 or less, or another number in front gives an empty string.
std::string PrimaryText(const std::vector<AddressEntry>& list, std::int32_t primary) {
  return !list.empty() && primary > 0 && list[0].number == primary ? list[0].text : std::string();
}

}  // namespace

// Converts one byte at a time, so the ranges below are compared with ANSI codes. Whatever matches
// none of them, such as digits, blanks and punctuation, is dropped, and the result may be empty.
std::string KeepNameLetters(std::string_view oem) {
  std::string out;
  for (char c : oem) {
    const std::string ansi = platform::codepage::OemToAnsi(std::string_view(&c, 1));
    const unsigned char a = ansi.empty() ? 0 : static_cast<unsigned char>(ansi[0]);
    if ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')) out += char(a);
    else if (a == 0xC4 || a == 0xC5) out += 'A';
    else if (a == 0xD6) out += 'O';
    else if (a == 0xE4 || a == 0xE5) out += 'a';
    else if (a == 0xF6) out += 'o';
  }
  return out;
}

// "ABCDEFGH" with 7 becomes "ABCDEFG7", with 12 "ABCDEF12": the length stays the same as long as
// the digits fit.
std::string PutCounterAtEnd(std::string name, int counter) {
  const std::string digits = std::to_string(counter);
  if (name.size() < digits.size()) return digits;
  name.replace(name.size() - digits.size(), digits.size(), digits);
  return name;
}

std::string PersonalFileLetters(const UserRecord& r) {
  // Each name is cut to 4 before the letters are filtered, so a dropped character is not made up
  // for by a later one: "A-BCDE" gives "ABC". The result has at most 8 letters.
  return KeepNameLetters(r.LastName().substr(0, 4) + r.FirstName().substr(0, 4));
}

std::string FillTemplateTags(std::string text, const TagValues& v) {
  const std::pair<std::string_view, const std::string*> tags[] = {
      {"<LASTNAME>", &v.lastName}, {"<FIRSTNAME>", &v.firstName},   {"<INTERNET>", &v.internet},
      {"<MBX>", &v.mbx},           {"<MCIACCOUNT>", &v.mciAccount}, {"<X400>", &v.x400}};
  for (const auto& [tag, value] : tags) {
    // A tag the template does not contain is passed over, so a template may use just some of them.
    const std::size_t at = text.find(tag);
    if (at != std::string::npos) text.replace(at, tag.size(), *value);
  }
  return text;
}

MciX400 BuildMciX400Address(WebUserDirectory& dir, const UserRecord& r) {
  const UserRecord group = dir.WebReadGroupRecord(r.GroupNo());
  MciX400 out;
  std::int32_t account = r.MciAccount();
  // A negative number in the user's record means the group's number applies; 0 means no account,
  // and the text stays empty.
  if (account < 0) account = group.MciAccount();
  if (account != 0) out.account = std::to_string(account);
  out.gatewayAddress =
      PrimaryText(dir.WebReadUserGatewayAddresses(r.Id(), r.PrimaryGatewayAddress()), r.PrimaryGatewayAddress());
  // Fields without a value keep their label: with no account the address still contains
  // "/DDA:EMS=" followed directly by "/C=US".
  out.x400 = "G=" + OemShortToAnsi(r.FirstName()) + "/S=" + OemShortToAnsi(r.LastName()) +
             "/DDA:MBX1=" + out.gatewayAddress + "/DDA:EMS=" + out.account + "/C=US/A=MCI";
  return out;
}

std::string WebCreatePersonalFile(RequestContext& c, int kind, std::string_view templ, const UserRecord& r) {
  WebUserDirectory& dir = c.state.Directory();
  // Record 0 holds the defaults of new users, and a deleted user's record
  // has Id 0: neither gets a file, nor is written here.
  if (r.Id() == 0) c.reply.SendNoSuchUserPage();
  const std::string folder = kind == kSignatureKind ? "sign" : "auto";
  std::string name = PersonalFileLetters(r);
  std::string path;
  bool claimed = false;
  // Stays true only if every name tried already exists, or if the limit is below 1 and none is
  // tried.
  bool full = true;
  // A user's names end in 1 to the limit: so many and no more files per user.
  const int limit = std::min(kMaxCounter, c.settings->settings.maxPersonalFiles);
  // The name is claimed by an exclusive create: two creations never share it.
  for (int n = 1; n <= limit; ++n) {
    // The last result is fed back in. As n only grows, its digits cover all those of the previous
    // round: "ABCDEFG9" becomes "ABCDEF10".
    name = PutCounterAtEnd(name, n);
    path = GatewayPath(c.state.GatewayDir(), folder + "\\" + name + ".TXT");
    fs::File f;
    const int rc = fs::Open(path, fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kCreateNew, &f);
    // Only an existing file leads on to the next number; any other result ends the search, since
    // another name would not cure it.
    if (rc == fs::kFileExists) continue;
    claimed = rc == fs::kOk;
    full = false;
    break;
  }
  if (full) {
    c.state.Log().LogF(c.slot, 0, "No %s file made for user %d: %d files of the user's name are in %s already",
                       folder == "sign" ? "signature" : "auto-reply", int(r.Id()), limit, folder.c_str());
    c.reply.SendHtmlHeader();
    c.reply.Send("<HTML><title>No new file</title><h1><b>No new file</b></h1><hr>The folder already holds " +
                 std::to_string(limit) + " " + (kind == kSignatureKind ? "signature" : "auto-reply") +
                 " files for this user, as many as MAXPERSONALFILES in QOR3.INI allows. Remove old ones before "
                 "creating another.</html>");
    c.reply.End();
  }
  std::string text;
  // The template's name is relative to the gateway directory, like the new file's, not to the
  // current directory.
  if (claimed && fs::ReadFile(GatewayPath(c.state.GatewayDir(), templ), &text) == fs::kOk) {
    TagValues v;
    v.lastName = OemShortToAnsi(r.LastName());
    v.firstName = OemShortToAnsi(r.FirstName());
    v.internet = PrimaryText(dir.WebReadUserInternetAddresses(r.Id(), r.PrimaryInternetAddress()),
                             r.PrimaryInternetAddress());
    // Also supplies the gateway address and account for their own tags, so these agree with the
    // ones inside the X.400 address.
    const MciX400 mci = BuildMciX400Address(dir, r);
    v.mbx = mci.gatewayAddress;
    v.mciAccount = mci.account;
    v.x400 = mci.x400;
    // Whole or not at all: a reader never sees half a template.
    if (fs::WriteFileAtomic(path, FillTemplateTags(std::move(text), v)) != fs::kOk)
      c.state.Log().LogF(c.slot, 0, "Couldn't write %s", path.c_str());
  }
  // The record's field takes OEM text, while the caller gets the ANSI path back.
  const std::string oem = platform::codepage::AnsiToOem(path);
  // Only the file's field changes: whatever else was written meanwhile stays.
  dir.UpdateUserRecord(r.Id(), [&](UserRecord& stored) {
    // As with the folder above, any kind other than kSignatureKind is treated as an auto-reply.
    if (kind == kSignatureKind) stored.SetSignatureFile(oem);
    else stored.SetAutoReplyFile(oem);
  });
  return path;
}

}  // namespace qor::sitedesk
