/*
 * Turns the text of the two dialogs into forward addresses and post-office lines with plain string
 * functions that know no widgets. A forward address joins the typed text to a gate name read from
 * the settings; the gate readers may return an empty name, and the builders put a fixed one in its
 * place. A post-office line is split by ParsePostOfficeLine into PostOfficeFields, then put
 * together again by PostOfficeName and BuildPostOfficeLine. Only EnsurePostOfficeGroup writes: it
 * searches and appends within one DirectorySave, commits, and then hands the save to FollowSave
 * for state.Users.
 */
#include "admin/forms/address_forms.h"

#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "core/user_record.h"
#include "platform/text/text.h"

namespace qor::admin {

namespace {

constexpr std::size_t kGroupNameLength = 35;

std::string Trimmed(std::string_view text) { return std::string(platform::text::TrimTrailingBlanks(text)); }

}  // namespace

const std::array<std::string_view, 12>& ConversionNames() {
  // The word before the first blank goes into the address through ConversionCode, so changing it
  // changes the address and not just the list.
  static const std::array<std::string_view, 12> names = {
      "MIME", "SE  (ISO-646)", "RTF  (Rich Text Format)", "HTML", "MS (Microsoft-TNEF)",
      "PC  (CP-850)", "UNIX  (ISO-8859-1)", "MAC  (Macintosh)", "MIME7", "MIMEJP", "MIMEJP7", "JP"};
  return names;
}

std::string ConversionCode(std::string_view text) {
  // Without a blank, find gives npos and the whole text is the code: "MIME" stays "MIME", "SE
  // (ISO-646)" gives "SE".
  return std::string(text.substr(0, text.find(' ')));
}

bool ForwardOkEnabled(std::string_view internetAddress, std::string_view fullName) {
  // Equal emptiness means that neither or both are filled, and OK stays off in both cases.
  return internetAddress.empty() != fullName.empty();
}

std::string BuildInternetForward(std::string_view conversionText, std::string_view gate,
                                 std::string_view address) {
  std::string code = ConversionCode(conversionText);
  if (code.empty()) code = "-";
  // "HTML", an empty gate and the address "joe" give "HTML@INTERNET {joe}".
  std::string out = code + "@" + (gate.empty() ? std::string("INTERNET") : std::string(gate));
  out += " {";
  out += address;
  out += "}";
  return out;
}

std::string BuildMciForward(std::string_view gate, std::string_view fullName,
                            std::string_view accountId, std::string_view mbx) {
  std::string out = "-@" + (gate.empty() ? std::string("MCIMAIL") : std::string(gate));
  out += " {NAME: ";
  out += fullName;
  // The account moves with the mailbox: account "12" and mbx "B" give "EMS: 12 | MBX: B", while
  // without an mbx the account itself is the mailbox, "EMS: MCI Mail | MBX: 12".
  if (!mbx.empty()) {
    out += " | EMS: ";
    out += accountId;
    out += " | MBX: ";
    out += mbx;
  } else {
    out += " | EMS: MCI Mail | MBX: ";
    out += accountId;
  }
  out += "}";
  return out;
}

std::string InternetGate(const core::GatewayState& state) {
  const auto& channels = state.Records.ChannelSettings;
  // The first channel row decides; with no rows at all the UUCP section is read.
  bool smtpActive = !channels.empty() && channels[0].Active;
  std::string gate = core::IniReadValue(state, smtpActive ? "SMTP" : "UUCP", "GateName", core::kDefaultIniFile);
  // A gate written with a brace group of its own would give the address two.
  std::size_t brace = gate.find('{');
  if (brace != std::string::npos) gate = Trimmed(std::string_view(gate).substr(0, brace));
  return gate;
}

std::string MciGate(const core::GatewayState& state) {
  return core::IniReadValue(state, "MCIMail", "GateName", core::kDefaultIniFile); }

std::string_view ForwardCaption(int kind) {
  return kind == 0 ? "Forward Address" : "Add QOR ListServer Subscriber";
}

int ForwardHelpContext(int kind) { return kind == 0 ? 132 : 350; }

PostOfficeFields ParsePostOfficeLine(std::string_view line, int kind) {
  PostOfficeFields f;
  std::string name(line);
  std::size_t open = line.find('{');
  // A closing brace that is absent or stands before the opening one is ignored, and the domains
  // run to the end of the line: "PO {a b" gives "a b".
  if (open != std::string_view::npos) {
    std::size_t close = line.find('}');
    std::string_view domains =
        close == std::string_view::npos || close < open ? line.substr(open + 1) : line.substr(open + 1, close - open - 1);
    name = Trimmed(line.substr(0, open));
    // Split after each blank: two blanks in a row give a line of one blank.
    std::size_t start = 0;
    while (start < domains.size()) {
      std::size_t blank = domains.find(' ', start);
      // The blank stays at the end of its piece, so "a b" splits into "a " and "b";
      // BuildPostOfficeLine trims it off again.
      std::size_t end = blank == std::string_view::npos ? domains.size() : blank + 1;
      f.memo.emplace_back(domains.substr(start, end - start));
      start = end;
    }
  }
  if (kind == kPostOfficeMsMail) {
    f.twoEdits = true;
    // The first dash divides: "NET-PO-1" gives "NET" and "PO-1", which PostOfficeName joins back
    // unchanged. With no dash the network stays empty, so PostOfficeOkEnabled refuses until it is
    // filled.
    std::size_t dash = name.find('-');
    if (dash == std::string::npos) {
      f.edit2 = name;
    } else {
      f.edit1 = name.substr(0, dash);
      f.edit2 = name.substr(dash + 1);
    }
  } else {
    f.edit2 = name;
  }
  return f;
}

bool PostOfficeOkEnabled(const PostOfficeFields& f) {
  return !f.edit2.empty() && (!f.twoEdits || !f.edit1.empty());
}

std::string PostOfficeName(const PostOfficeFields& f) {
  return f.twoEdits ? f.edit1 + "-" + f.edit2 : f.edit2;
}

std::string BuildPostOfficeLine(std::string_view name, const std::vector<std::string>& memo) {
  std::string line(name);
  if (memo.empty()) return line;
  std::string domains;
  for (const std::string& m : memo) {
    // The normalised copy serves only to find lines with nothing in them; what is written is the
    // original, trimmed. {"a ", "b"} with the name "PO" gives "PO {a b}".
    std::string probe = m;
    core::NormaliseKeepCase(probe);
    if (probe.empty()) continue;
    if (!domains.empty()) domains += ' ';
    domains += Trimmed(m);
  }
  return line + " {" + Trimmed(domains) + "}";
}

std::string_view PostOfficeLabel1(int kind) {
  switch (kind) {
    case 1: return "cc:Mail Post Office Name:";
    case 2: return "Lotus Notes domain Name:";
    case 3: return "GroupWise Post Office Name:";
    case 4: return "Site Name/Organization:";
    case 5: return "MS Mail Network Name:";
    case 6: return "MHS Host Name:";
    default: return "";
  }
}

std::string_view PostOfficeLabel2(int kind) {
  return kind == kPostOfficeMsMail ? "MS Mail Post Office Name:" : "";
}

bool EnsurePostOfficeGroup(core::GatewayState& state, std::string_view name) {
  std::string key(name);
  core::NormaliseName(key);
  // Under the directory's write lock, so that a group another program adds
  // meanwhile is seen here and neither takes the other's record.
  core::DirectorySave save(state);
  const std::int32_t count = save.Count(core::DirectoryFileKind::kGroup);
  for (std::int32_t i = 0; i < count; ++i) {
    core::UserRecord r = save.Group(i);
    // A new group's id is its index, so the first one rightly has id 0; elsewhere an id of 0 or
    // less takes the record out of the comparison.
    if (i != 0 && r.Id() <= 0) continue;
    std::string stored = r.FirstName();
    core::NormaliseKey(stored);
    core::OemToAnsiText(stored);
    if (stored == key) return false;
  }
  core::UserRecord r;
  core::InitUserRecord(r, true);
  // With three records the new one gets id 3 at index 3. The count was read under the same lock,
  // so the place is still free.
  r.SetId(count);
  r.SetFirstName(std::string_view(name).substr(0, kGroupNameLength));
  r.SetUserExport(1);
  // Records are stored in OEM characters, so this follows the last text field and precedes
  // PutGroup; the search above converts stored names back.
  core::RecordToOem(r);
  save.PutGroup(count, r);
  save.Commit();
  core::FollowSave(state.Users, save);
  return true;
}

}  // namespace qor::admin
