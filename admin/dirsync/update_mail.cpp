// The two messages of a merge: the directory update for the other mail
// systems and the report to the synchronisation administrator.
#include <string>
#include <vector>

#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/merge.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/message_queue.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::admin::dirsync {

namespace fs = platform::fs;

namespace {

// Pause before each further try for a message name.
constexpr std::int64_t kNamePauseMs = 10;

// A free message name, claimed by creating its .MSG with others denied.
std::string ClaimMessage(core::GatewayState& state, fs::File& msg) {
  int code = fs::kFileExists;
  for (int attempt = 0; attempt < core::kMessageNameAttempts; ++attempt) {
    if (attempt > 0) platform::clock::Sleep(kNamePauseMs);
    std::string name = core::MakeMessageName() + ".";
    const std::string path = core::GatewayMessageFile(state, name);
    code = fs::Open(path, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew, &msg);
    if (code == 0) return name;
    // A taken name or a denied access may be cured by another name, so the loop goes on. Other
    // errors would come back with each name and end it at once.
    if (code != fs::kFileExists && code != fs::kAccessDenied) break;
  }
  // After the last attempt the code of that attempt is reported, with QOR*. in place of the many
  // names tried.
  core::ThrowIfIoError(code == 0 ? fs::kFileExists : code, "Create " + core::GatewayMessageFile(state, "QOR*."));
  return {};
}

void WriteStatus(core::GatewayState& state, const std::string& name, int pending) {
  // The pending count is capped at 255, so 300 recipients are stored as 255.
  const auto bytes = core::EncodeMessageStatus({0, static_cast<std::uint16_t>(pending > 255 ? 255 : pending)});
  const std::string path = core::MessageStatusFile(state, name);
  core::ThrowIfIoError(fs::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end())), "Write " + path);
}

// Takes over the handle that ClaimMessage opened. Others stay locked out of the message until the
// Close here, so they cannot read it half written.
void WriteMessage(core::GatewayState& state, const std::string& name, fs::File& msg,
                  const std::vector<std::string>& lines) {
  const std::string path = core::GatewayMessageFile(state, name);
  core::ThrowIfIoError(msg.Write(JoinListLines(lines)), "Write " + path);
  core::ThrowIfIoError(msg.Close(), "Close " + path);
}

bool IsNetworkSection(const std::string& header) {
  return core::IsSectionHeaderOf(header, "SMTP") || core::IsSectionHeaderOf(header, "POP") ||
         core::IsSectionHeaderOf(header, "UUCP") || core::IsSectionHeaderWithPrefix(header, "NETWORK:");
}

// The index of a LAN section among the no-export marks, -1 for others.
int LanSectionIndex(const std::string& header) {
  // The result is also used as an index into run.noExport, so the marks must keep the order of
  // kExportSystems.
  for (std::size_t s = 0; s < kExportSystems.size(); ++s)
    if (core::IsSectionHeaderOf(header, kExportSystems[s])) return static_cast<int>(s);
  return -1;
}

}  // namespace

// Claims a message and gathers its lines from the settings in one pass. Returns the number of
// recipients with the message still open, for CloseDirectoryUpdate to write; 0 when nobody is to
// get it, or -1 when the settings cannot be read. In the last two cases the message is already
// deleted and update is empty again.
int PrepareDirectoryUpdate(DirectorySync& run, std::string_view moduleName, DirectoryUpdate& update) {
  core::GatewayState& state = run.Gateway();
  update = DirectoryUpdate{};
  update.name = ClaimMessage(state, update.msg);
  std::vector<std::string> lines;
  int code = run.ReadSettingsLines(lines);
  if (code != 0) {
    run.Log("Error opening QOR3.INI" + std::to_string(code));
    DeleteDirectoryUpdate(run, update);
    return -1;
  }
  std::string relayDir;
  bool haveRelayDir = false;
  for (std::size_t h = 0; h < lines.size(); ++h) {
    const std::string& header = lines[h];
    if (!core::IsSectionHeader(header)) continue;
    if (IsNetworkSection(header)) {
      const core::SectionSpan block = core::SectionAt(lines, h, core::SectionEnd::kEmptyLine);
      for (std::size_t i = block.begin; i < block.end; ++i) {
        const std::string n = core::NormalisedKey(lines[i]);
        // The first DIR line in the network sections wins, and later ones are ignored. Its
        // directory is needed further down to find DIRRELAY.TXT.
        if (n.starts_with("DIR=") && !haveRelayDir) {
          relayDir = n.substr(4);
          haveRelayDir = true;
        }
        // The key is recognised in its normalised form, but the address is cut from the line as
        // written, so that normalising does not alter it. The key is 17 characters long, so a line
        // no longer than that has no address and is passed over.
        if (n.starts_with("DIRSYNCRECIPIENT=") && lines[i].size() > 17) {
          const std::string address = lines[i].substr(17);
          run.Log("Sending QDS Mail to " + address);
          update.lines.push_back("201 " + address);
          ++update.recipients;
        }
      }
      continue;
    }
    const int lan = LanSectionIndex(header);
    // A LAN system marked as no-export is left out here. Tunnels have no such mark and always take
    // part.
    if ((lan >= 0 && !run.noExport[std::size_t(lan)]) || core::IsSectionHeaderWithPrefix(header, "TUNNEL:")) {
      bool named = false;
      const core::SectionSpan section = core::SectionAt(lines, h);
      for (std::size_t i = section.begin; i < section.end; ++i) {
        // Only the first usable GATENAME line of a section counts.
        if (named || lines[i].size() <= 10 || !core::NormalisedKey(lines[i]).starts_with("GATENAME=")) continue;
        named = true;
        std::string gate = lines[i].substr(lines[i].find('=') + 1);
        // Cuts off the part in braces: "HQ {acme.com}" gives "HQ". Without a brace, find returns
        // npos and the whole text stays.
        gate = std::string(platform::text::TrimTrailingBlanks(gate.substr(0, gate.find('{'))));
        // The system whose merge this is gets the 101 line and is not counted, so an update never
        // goes out for its sake alone. With moduleName "Notes" and the gate NOTESPO the line is
        // "101 QDSADMIN@NOTESPO {qdsadmin}", while HQ would get "201 QDSMAIL@HQ".
        if (core::IsSectionHeaderOf(header, moduleName)) {
          update.lines.push_back("101 QDSADMIN@" + gate + " {qdsadmin}");
        } else {
          run.Log("Sending QDS Mail to " + gate);
          update.lines.push_back("201 QDSMAIL@" + gate);
          ++update.recipients;
        }
      }
    }
  }
  update.lines.push_back("301 Directory update from " + std::string(moduleName));
  if (update.recipients == 0) {
    update.msg.Close();
    platform::clock::Sleep(500);
    DeleteDirectoryUpdate(run, update);
    return 0;
  }
  WriteStatus(state, update.name, update.recipients);
  if (state.Settings.DirRelayOn) {
    // The relay text of this run gets the 900 prefix line by line, whereas the lines of
    // DIRRELAY.TXT below are taken as they stand.
    for (const std::string& line : SplitListLines(run.relayText)) update.lines.push_back("900 " + line);
    const std::string relayFile = state.Path(fs::Join(relayDir, "DIRRELAY.TXT"));
    std::string text;
    if (fs::ReadFile(relayFile, &text) == 0) {
      for (const std::string& line : SplitListLines(text)) update.lines.push_back(line);
      // Removed once its lines are in the update, so that a later run does not relay them again. A
      // missing file is only logged, and the update goes on without it.
      fs::Remove(relayFile);
    } else {
      run.Log("No DirRelay found: " + relayDir + "\\DIRRELAY.TXT");
    }
  }
  return update.recipients;
}

// Writes the gathered lines and closes the file. The status file was already written by
// PrepareDirectoryUpdate, and the message is not submitted here.
void CloseDirectoryUpdate(DirectorySync& run, DirectoryUpdate& update) {
  if (!update.Exists()) return;
  WriteMessage(run.Gateway(), update.name, update.msg, update.lines);
}

void DeleteDirectoryUpdate(DirectorySync& run, DirectoryUpdate& update) {
  if (update.name.empty()) return;
  // Closing comes first, because on Windows the open handle, which denies all sharing, would block
  // the removal.
  update.msg.Close();
  fs::Remove(core::GatewayMessageFile(run.Gateway(), update.name));
  fs::Remove(core::MessageStatusFile(run.Gateway(), update.name));
  // The cleared name makes a second call do nothing.
  update = DirectoryUpdate{};
}

// Sends the report from start to end in one call. The submit comes last, when the status file
// exists and the message is written and closed. The one pending recipient is the administrator,
// who stands in both the 101 and the 201 line.
void SendDirSyncReport(DirectorySync& run, std::string_view moduleName, const std::vector<std::string>& report) {
  core::GatewayState& state = run.Gateway();
  fs::File msg;
  const std::string name = ClaimMessage(state, msg);
  WriteStatus(state, name, 1);
  std::vector<std::string> lines = {"101 " + run.syncAdmin, "201 " + run.syncAdmin,
                                    "301 Dir sync report " + std::string(moduleName)};
  for (const std::string& line : report) lines.push_back("900 " + line);
  WriteMessage(state, name, msg, lines);
  core::SubmitMessage(state, name);
}

// Reads the rule from left to right and cuts off each part as it is used. With "F.LASTNAME", Jon
// Moe gives "J", then ".", then "Moe": "J.Moe". The key words are matched in capitals only.
// delimiter is both input and output: a rule may replace it, and the caller sees the new value.
std::string BuildInternetName(std::string_view rule, const std::string& firstName, const std::string& lastName,
                              const std::string& shortName, const std::string& localPart, char& delimiter) {
  std::string built;
  auto count = [](std::string_view r) {
    // The leading digits of the text between "(" and the first ")".
    std::size_t close = r.find(')');
    // The text starts behind the letter and the bracket: "F(3)LASTNAME" gives the inner text "3",
    // so 3 letters are taken and 4 characters of the rule are used up. Without a closing bracket
    // the whole rest of the rule is used up.
    std::string_view inner = r.substr(2, close == std::string_view::npos ? std::string_view::npos : close - 2);
    // Reading stops once n has reached 1000, so a long row of digits cannot overflow. No digits
    // give 0 and add nothing, and substr copes with a count beyond the length of the name.
    std::size_t n = 0, i = 0;
    while (i < inner.size() && inner[i] >= '0' && inner[i] <= '9' && n < 1000) n = n * 10 + std::size_t(inner[i++] - '0');
    return std::pair<std::size_t, std::size_t>(n, close == std::string_view::npos ? r.size() : close + 1);
  };
  while (!rule.empty()) {
    // The longer words must be tested before the single letters, since "FIRSTNAME" and "F(" also
    // begin with F. The same holds for L.
    if (rule.starts_with("FIRSTNAME")) {
      built += firstName;
      rule.remove_prefix(9);
    } else if (rule.starts_with("F(")) {
      auto [n, used] = count(rule);
      built += firstName.substr(0, n);
      rule.remove_prefix(used);
    } else if (rule.starts_with("F")) {
      built += firstName.substr(0, 1);
      rule.remove_prefix(1);
    } else if (rule.starts_with("LASTNAME")) {
      built += lastName;
      rule.remove_prefix(8);
    } else if (rule.starts_with("L(")) {
      auto [n, used] = count(rule);
      built += lastName.substr(0, n);
      rule.remove_prefix(used);
    } else if (rule.starts_with("L")) {
      built += lastName.substr(0, 1);
      rule.remove_prefix(1);
    } else if (rule == "NAME") {
      // NAME and the three words after it are compared with the whole rest of the rule, so they
      // work only at its end.
      built += firstName + delimiter + lastName;
      rule = {};
    } else if (rule == "SHORTNAME") {
      built += shortName;
      rule = {};
    } else if (rule == "COMPACTNAME") {
      // What was built so far is normalised together with the name, and hyphens are then taken out
      // of all of it.
      std::string compact = core::NormalisedKey(built + firstName + delimiter + lastName);
      std::erase(compact, '-');
      built = compact;
      rule = {};
    } else if (rule == "QOR") {
      // The local part replaces whatever the rule had built before.
      built = localPart;
      rule = {};
    } else {
      // While nothing is built, a character sets the delimiter instead of being added: "_NAME"
      // gives "Jon_Moe". It also keeps "F.LASTNAME" from starting with a dot when the first name
      // is empty.
      if (built.empty()) delimiter = rule.front();
      else built += rule.front();
      rule.remove_prefix(1);
    }
  }
  return built;
}

// Turns a built name into its final form; the steps depend on their order. "Jon Moe (Sales)" with
// "." loses the brackets, then the blank left at the end, and becomes "jon.moe". Trimming later
// would turn that last blank into a delimiter.
std::string FinishInternetName(std::string name, char delimiter, bool codes, bool digraphs) {
  std::size_t open = name.find('(');
  if (open != std::string::npos) {
    std::size_t close = name.find(')', open);
    if (close != std::string::npos) name.erase(open, close - open + 1);
  }
  name = std::string(platform::text::TrimBlanks(name));
  for (char& c : name)
    if (c == ' ') c = delimiter;
  // codes takes precedence: when it is set, digraphs has no effect.
  if (codes) core::TransliterateCodes(name, 251);
  else if (digraphs) core::TransliterateDigraphs(name);
  else core::TransliterateBase(name);
  core::LowerNational(name);
  const std::string doubled(2, delimiter);
  // Removes one character at a time and searches again, so longer runs shrink too: "a...b" becomes
  // "a..b" and then "a.b".
  for (std::size_t at; (at = name.find(doubled)) != std::string::npos;) name.erase(at, 1);
  if (name.starts_with(".")) name.erase(0, 1);
  return name;
}

}  // namespace qor::admin::dirsync
