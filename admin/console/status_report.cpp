/*
 * Composes STATUS.TXT, a plain text picture of the installation, in memory and then writes it in
 * one step. BuildStatusReport drives one Report object through its sections in a fixed order, and
 * each section appends to the same text. The order matters: Settings remembers the DIR entries and
 * the script file it meets in the settings file, and Queue and VirusAndScript use them later.
 * Sections whose files or settings are absent mostly leave themselves out instead of failing the
 * report. Settings and account lines pass through the two Mask functions, which put stars over
 * passwords.
 */
#include "admin/console/status_report.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/check_file.h"
#include "core/dos_time.h"
#include "core/file_utils.h"
#include "core/message_queue.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/codepage/codepage.h"

namespace qor::admin {

namespace fs = platform::fs;

namespace {

const std::string kSeparator(56, '-');
constexpr std::size_t kMaxDirs = 30;

// Fills up with blanks on the right; text longer than width is kept whole, not cut.
std::string Pad(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string PadLeft(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

// One star for each character up to 26, so a value of 8 shows its length but values of 26 and of
// 40 look the same.
std::string Stars(std::size_t n) { return std::string(std::min<std::size_t>(n, 26), '*'); }

// The lines of a text file; false when it does not open.
bool ReadLines(const std::string& name, std::vector<std::string>& lines) {
  // Cleared before the read, because callers use one vector for several files and must not see the
  // former file's lines after a failure.
  lines.clear();
  std::string text;
  if (fs::ReadFile(name, &text) != 0) return false;
  lines = platform::text::SplitLines(text);
  return true;
}

// Whole megabytes, rounded down: 1572864 bytes give "1 MB". When the size could not be found out,
// a dash keeps it apart from a true "0 MB".
std::string Mb(std::uint64_t bytes, bool known) {
  if (!known) return "-";
  return std::to_string(bytes / 1024 / 1024) + " MB";
}

std::string FileLine(const std::string& name, std::int64_t size, std::int64_t mtime) {
  // A name or size that fills its column still gets one blank after it.
  auto column = [](const std::string& t, std::size_t w) { return t.size() < w ? Pad(t, w) : t + " "; };
  return column(name, 14) + column(std::to_string(size), 10) +
         core::FormatDosDateTime(core::DosDateTimeFromUnix(mtime), 24, true, true);
}

// Only -1 is replaced by the marker, which is "UNLIMITED" for a group and "GROUP" for a user; 0 is
// printed as a real limit of 0.
std::string SizeText(std::int32_t v, const char* marker) {
  return v == -1 ? std::string(marker) : std::to_string(v);
}

std::string YesNo(int v) { return v == 1 ? "YES" : "NO"; }
// 255 in a user's field means that the group's setting applies.
std::string GroupYesNo(int v) { return v == 255 ? "GROUP" : v == 1 ? "YES" : "NO"; }

// 255 counts as "GROUP" only for a user. A group has nothing to refer to, so there 255 falls
// through to "OFF", as does every value other than 0 and 1.
std::string EnvelopeText(int v, bool user) {
  if (user && v == 255) return "GROUP";
  if (v == 0) return "ATTACHMENT";
  if (v == 1) return "IN THE MESSAGE";
  return "OFF";
}

// Collects the report in out_. The section methods share the gateway state and the two values that
// Settings leaves behind, so one object serves one report and its methods run in
// BuildStatusReport's order.
class Report {
 public:
  explicit Report(AdminState& s) : s_(s), g_(s.gateway) {}

  void Line(std::string_view l) {
    out_.append(l);
    out_ += "\r\n";
  }
  std::string& Text() { return out_; }

  void Head();
  void SystemInfo();
  void Users();
  void Settings();
  void Administrator();
  void Smtp();
  void Uucp();
  void VirusAndScript();
  void Files();
  void Exchange();
  void Queue();

 private:
  std::string IniPath() const { return g_.GatewayDir + "\\" + g_.IniFileName; }
  void Addresses(core::AddressRecordFile& file, std::int32_t owner, std::int32_t primary, const char* primaryLabel,
                 const char* otherLabel);

  AdminState& s_;
  core::GatewayState& g_;
  std::string out_;
  // DIR values from the settings file, in file order and at most kMaxDirs; Queue looks for the
  // index files there.
  std::vector<std::string> dirs_;
  // Name from the last SCRIPTFILE line that Settings met; empty when there was none, and
  // VirusAndScript then leaves the script out.
  std::string scriptFile_;
};

void Report::Head() {
  Line("******************* STATUS OF QOR INSTALLATION *******************");
  Line("Created By:                 QOR Admin v3.11.100");
  Line("Date:                       " +
       core::FormatDosDateTime(core::DosDateTimeFromUnix(platform::clock::Now()), 24, false, true));
  Line("Main Directory:             " + platform::display::DisplayPath(g_.GatewayDir));
  Line(kSeparator);
}

// Prints the texts already held in statusTxt and asks only for the disk space anew.
void Report::SystemInfo() {
  Line("####### System Info #############################");
  Line("Windows Version:            " + s_.statusTxt[0]);
  Line("Processor:                  " + s_.statusTxt[2]);
  const std::string& mem = s_.statusTxt[1];
  std::int64_t kb = 0;
  // Takes the leading digits up to the first blank as kilobytes: "65536 KB" becomes 65536 and
  // prints as 64 MB. Text without a leading digit gives 0.
  for (char c : mem.substr(0, mem.find(' '))) {
    if (c < '0' || c > '9') break;
    kb = kb * 10 + (c - '0');
  }
  Line("Memory:                     " + std::to_string(kb / 1024) + " MB");
  std::uint64_t free = 0, total = 0;
  // An empty gateway directory stands for the current one, so "." is asked instead.
  bool known = fs::DiskFreeBytes(g_.GatewayDir.empty() ? "." : g_.GatewayDir, &free, &total) == 0;
  Line("Available DiskSpace/Max:    " + Mb(free, known) + " / " + Mb(total, known));
  Line("####### End of System Info ######################");
  Line(kSeparator);
}

void Report::Users() {
  Line("####### Users/Group #############################");
  core::UserDirectory& d = g_.Users;
  // Without the cache the file itself must exist before it is read; otherwise the line is left out
  // and no zero is shown. The Internet addresses below follow the same rule.
  if (g_.UserCacheOn || fs::Exists(core::DirectoryFileName(g_, core::DirectoryFileKind::kGroup))) {
    int groups = 0;
    core::UserRecord r;
    d.GroupFile.Reset();
    // Reads to the end and counts only records with an Id above 0, so a record whose Id was set to
    // 0 does not count as a group.
    while (d.GroupFile.Read(r) == 0)
      if (r.Id() > 0) ++groups;
    d.GroupFile.Close();
    Line("  " + std::to_string(groups) + " Groups.");
  }
  std::int32_t users = 0;
  const char* kApps[] = {"QOR Gateway", "QOR Translator", "QOR Encryption", "QOR Pagehand"};
  std::int32_t active[4];
  // All four counts are made before anything is printed, since the total, which is printed first,
  // is an argument of these same calls.
  for (int i = 0; i < 4; ++i) active[i] = core::CountUsers(g_, i, users);
  Line("  " + std::to_string(users) + " Users in PRIV.DB.");
  for (int i = 0; i < 4; ++i)
    Line("  " + std::to_string(active[i]) + " Active Users in " + kApps[i] + ".");
  if (g_.UserCacheOn || fs::Exists(core::DirectoryFileName(g_, core::DirectoryFileKind::kInternetAddress))) {
    int n = 0;
    core::AddressRecord a;
    d.InternetAddressFile.Reset();
    while (d.InternetAddressFile.Read(a) == 0)
      if (a.Owner() > 0) ++n;
    d.InternetAddressFile.Close();
    Line("  " + std::to_string(n) + " Internet Addresses");
  }
  Line("####### End of Users/Groups #####################");
  Line(kSeparator);
}

// Copies the settings file line by line, masked, and adds a remark between "!!!" where a setting
// fails its check. Keys are compared in normalised form, while the output is made from the line as
// it stands in the file.
void Report::Settings() {
  Line("####### " + g_.IniFileName + " ###########" + platform::display::DisplayPath(IniPath()));
  std::vector<std::string> lines;
  if (!ReadLines(g_.IniPath(), lines)) {
    Line(g_.IniFileName + " could not be opened.");
  } else {
    std::string section;
    for (const std::string& raw : lines) {
      std::string norm = raw;
      core::NormaliseKey(norm);
      std::string out = MaskSettingsLine(raw);
      // A header changes the section before the tests below, so each later line is judged by the
      // section it stands in.
      if (core::IsSectionHeader(raw)) section = core::NormalisedKey(core::SectionNameOfHeader(raw));
      auto valueOf = [&] { return raw.substr(raw.find('=') + 1); };
      if (section == "XQTSTARTUP" && norm.rfind("QORADMIN=", 0) == 0) {
        std::string status;
        core::UserRecord u, grp;
        // Only the status text is wanted here; the lookup is done again in Administrator for the
        // records.
        core::FindAdministratorUser(g_, s_.Records(), status, u, grp);
        out += "  !!!" + status + "!!!";
      }
      // These three keys name a mail system's directory. It is tested now, and the message is
      // added only when the access check reports an error.
      if ((section == "MSMAIL" && norm.rfind("MAILDATA=", 0) == 0) ||
          (section == "CCMAIL" && norm.rfind("CCDIR=", 0) == 0) ||
          (section == "GROUPWISE" && norm.rfind("APIDIR=", 0) == 0)) {
        std::string message;
        if (core::CheckDirectoryAccess(g_, valueOf(), message) != 0) out += "  !!!" + message + "!!!";
      }
      if (section == "NOTES" && norm.rfind("PRG=", 0) == 0) {
        std::string dir = valueOf();
        // The mailbox may lie in the directory itself or in its DATA subdirectory; the remark
        // appears only when both places lack it.
        if (!fs::Exists(g_.Path(dir + "\\MAIL.BOX")) && !fs::Exists(g_.Path(dir + "\\DATA\\MAIL.BOX")))
          out += "  !!!MAIL.BOX could not be found!!!";
      }
      // Taken from every section, not just one. Further entries beyond kMaxDirs still appear in
      // the report but are not searched by Queue.
      if (norm.rfind("DIR=", 0) == 0 && dirs_.size() < kMaxDirs) dirs_.push_back(norm.substr(4, 150));
      if (norm.rfind("SCRIPTFILE=", 0) == 0) {
        // Keeps an 8.3 name: at most 12 characters, then at most three after the dot.
        // "LOGIN.SCRIPT" has its dot at 5, so 9 characters stay: "LOGIN.SCR".
        std::string name = norm.substr(11, 12);
        std::size_t dot = name.find('.');
        if (dot != std::string::npos) name = name.substr(0, dot + 4);
        scriptFile_ = name;
      }
      Line(out);
    }
  }
  Line("####### End of " + g_.IniFileName + " ####" + platform::display::DisplayPath(IniPath()));
}

// Prints the primary address first, wherever it stands in the file, so the others are held back
// until the whole file has been read. If the primary record is missing or has another owner, its
// label is printed with nothing after it.
void Report::Addresses(core::AddressRecordFile& file, std::int32_t owner, std::int32_t primary,
                       const char* primaryLabel, const char* otherLabel) {
  std::vector<std::string> others;
  std::string first;
  core::AddressRecord a;
  file.Reset();
  // primary is a record's position in the file, so i must count every record, also those of other
  // owners that are skipped.
  for (std::int32_t i = 0; file.Read(a) == 0; ++i) {
    if (a.Owner() != owner) continue;
    if (i == primary) first = a.Address();
    else others.push_back(a.Address());
  }
  file.Close();
  Line(std::string(primaryLabel) + first);
  for (const std::string& o : others) Line(std::string(otherLabel) + o);
}

// Shows the administrator's group and then the user, and leaves out the whole section when the
// lookup returns 0.
void Report::Administrator() {
  std::string status;
  core::UserRecord u, grp;
  if (core::FindAdministratorUser(g_, s_.Records(), status, u, grp) == 0) return;
  // Both address files are read further down, so without the cache they must exist before the
  // first line is written; a half section is thus avoided.
  if (!g_.UserCacheOn && (!fs::Exists(core::DirectoryFileName(g_, core::DirectoryFileKind::kGatewayAddress)) ||
                          !fs::Exists(core::DirectoryFileName(g_, core::DirectoryFileKind::kInternetAddress))))
    return;
  // The directory holds names in the OEM code page, while STATUS.TXT is read back as ANSI;
  // unconverted names would show wrong accented letters.
  auto oem = [](const std::string& t) { return platform::codepage::OemToAnsi(t); };
  Line(kSeparator);
  Line("##### Admin of QOR ##############");
  Line("Group Name:      " + oem(grp.FirstName()));
  Line("Active Group:    " + YesNo(grp.GatewayActive()));
  Line("Incl.User Export:" + YesNo(grp.UserExport()));
  Line("Signature:       " + grp.SignatureFile());
  Line("Auto Reply:      " + grp.AutoReplyFile());
  Line("Envelope Info:   " + EnvelopeText(grp.EnvelopeInfo(), false));
  Line("Local Mail Size: " + SizeText(grp.LocalSize(), "UNLIMITED"));
  Line("Internet Size:   " + SizeText(grp.InternetSize(), "UNLIMITED"));
  Line("MCI Account:     " + (grp.MciAccount() == 0 ? std::string("NONE") : std::to_string(grp.MciAccount())));
  Line("MCI Mail Size:   " + SizeText(grp.MciMailSize(), "UNLIMITED"));
  Line("MCI Fax Size:    " + SizeText(grp.MciFaxSize(), "UNLIMITED"));
  Line("MCI Telex Size:  " + SizeText(grp.MciTelexSize(), "UNLIMITED"));
  Line("MCI Postal Size: " + SizeText(grp.MciPostalSize(), "UNLIMITED"));
  Line("MCI Courier Size:" + SizeText(grp.MciCourierSize(), "UNLIMITED"));
  Line("MCI Charge:      " + grp.MciChargeCode());
  Line("");
  Line("First Name:      " + oem(u.FirstName()));
  Line("Last Name:       " + oem(u.LastName()));
  Line("Active User:     " + GroupYesNo(u.GatewayActive()));
  Line("Incl.User Export:" + GroupYesNo(u.UserExport()));
  Addresses(g_.Users.GatewayAddressFile, u.Id(), u.PrimaryGatewayAddress(), "Prim. QOR Addr:  ", "Sec. QOR Addr:   ");
  Line("Signature:       " + u.SignatureFile());
  Line("Auto Reply:      " + u.AutoReplyFile());
  Line("Envelope Info:   " + EnvelopeText(u.EnvelopeInfo(), true));
  Line("Local Mail Size: " + SizeText(u.LocalSize(), "GROUP"));
  Line("Internet Size:   " + SizeText(u.InternetSize(), "GROUP"));
  Addresses(g_.Users.InternetAddressFile, u.Id(), u.PrimaryInternetAddress(), "Prim. Internet:  ",
            "Sec. Internet:   ");
  // A user's account has two special values: 0 is no account and -1 takes the group's. The group
  // above knows only the 0.
  Line("MCI Account:     " + (u.MciAccount() == 0    ? std::string("NONE")
                              : u.MciAccount() == -1 ? std::string("GROUP")
                                                     : std::to_string(u.MciAccount())));
  Line("MCI Mail Size:   " + SizeText(u.MciMailSize(), "GROUP"));
  Line("MCI Fax Size:    " + SizeText(u.MciFaxSize(), "GROUP"));
  Line("MCI Telex Size:  " + SizeText(u.MciTelexSize(), "GROUP"));
  Line("MCI Postal Size: " + SizeText(u.MciPostalSize(), "GROUP"));
  Line("MCI Courier Size:" + SizeText(u.MciCourierSize(), "GROUP"));
  Line("MCI Charge:      " + u.MciChargeCode());
  Line("##### End of Admin of QOR #######");
}

void Report::Smtp() {
  const core::SettingRecords& r = s_.Records();
  // The test for an empty list must come first, since the next one reads element 0.
  if (r.ChannelSettings.empty() || !r.ChannelSettings[0].Active) return;
  const std::string dir = r.ChannelSettings[0].Dir;
  std::vector<std::string> lines;
  if (ReadLines(g_.Path(dir + "\\READER.PWD"), lines)) {
    Line(kSeparator);
    Line("##### " + platform::display::DisplayPath(g_.Path(dir + "\\READER.PWD")) + " ##############");
    // Account lines carry passwords and are masked one by one; the address and domain lists below
    // are copied as they are.
    for (const std::string& l : lines) Line(MaskAccountLine(l));
    Line("##### End of READER.PWD #######");
  }
  for (const char* name : {"IP.YES", "IP.NO", "DOMAIN.YES", "DOMAIN.NO", "DOMAIN.IP"}) {
    // Each list is optional, and one that cannot be read gets no heading either.
    if (!ReadLines(g_.Path(dir + "\\" + name), lines)) continue;
    Line(kSeparator);
    Line("##### " + platform::display::DisplayPath(g_.Path(dir + "\\" + name)) + " ##############");
    for (const std::string& l : lines) Line(l);
    Line(std::string("##### End of ") + name + " #######");
  }
}

void Report::Uucp() {
  const core::UucpSettingsRec& u = s_.Records().UucpSettings;
  std::vector<std::string> lines;
  if (!u.Active || !ReadLines(g_.Path("PROVIDER.INS"), lines)) return;
  for (const std::string& l : lines) {
    // The provider is the text before the first colon and must match exactly, case included. Every
    // matching line gets its own block.
    if (l.substr(0, l.find(':')) != u.Provider) continue;
    Line(kSeparator);
    Line("##### UUCP Login Script ##############");
    Line(MaskSettingsLine(l));
    Line("##### End of UUCP Login Script #######");
  }
}

// Copies VIRUS.BAT if it can be read, then the script named in the settings. The script's frame is
// printed even when the file cannot be read, with a remark in place of its lines, because the
// settings do name it.
void Report::VirusAndScript() {
  Line(kSeparator);
  std::vector<std::string> lines;
  if (ReadLines(g_.Path("VIRUS.BAT"), lines)) {
    Line("##### VIRUS.BAT ##############");
    for (const std::string& l : lines) Line(l);
    Line("##### End of VIRUS.BAT #######");
    Line(kSeparator);
  }
  if (!scriptFile_.empty()) {
    const std::string path = platform::display::DisplayPath(g_.GatewayDir + "\\" + scriptFile_);
    Line("####### " + scriptFile_ + " ####" + path);
    if (ReadLines(g_.Path(scriptFile_), lines)) {
      for (const std::string& l : lines) Line(l);
    } else {
      Line(scriptFile_ + " could not be printed.");
    }
    Line("####### End of " + scriptFile_ + " ####" + path);
    Line(kSeparator);
  }
}

// Lists the gateway directory itself, without subdirectories and names that begin with a dot,
// sorted without regard to case. STATUS.TXT appears, if at all, with the size and time of its
// former version, as the new one is written later.
void Report::Files() {
  Line("####### Files in " + platform::display::DisplayPath(g_.GatewayDir) + " #######");
  std::vector<fs::DirEntry> files = fs::FindFiles(g_.GatewayDir, "*");
  std::stable_sort(files.begin(), files.end(),
                   [](const fs::DirEntry& a, const fs::DirEntry& b) { return platform::text::LessNoCase(a.name, b.name); });
  for (const fs::DirEntry& f : files) {
    if (f.is_directory || f.name.empty() || f.name[0] == '.') continue;
    Line(FileLine(f.name, f.size, f.mtime));
  }
  Line("####### End of Files in " + g_.GatewayDir + " #######");
}

void Report::Exchange() {
  const std::string dir = s_.Records().ExchangeSettings.Dir;
  if (dir.empty()) return;   // an empty DIR would list the drive's root
  Line(kSeparator);
  Line("####### MS Exchange Files in " + dir + " #######");
  bool idx = false;
  for (const fs::DirEntry& f : fs::FindFiles(g_.Path(dir), "*")) {
    if (f.is_directory) continue;
    // In capitals, so that the search for ".IDX" also finds files stored in lower case.
    std::string name = platform::text::UpperAscii(f.name);
    if (name.find(".IDX") != std::string::npos) {
      // Index files are not listed one by one; a single line after the list says that there are
      // some.
      idx = true;
      continue;
    }
    Line(FileLine(name, f.size, f.mtime));
  }
  if (idx) Line("*.IDX Files exist!");
  Line("####### End of MS Exchange Files in " + dir + " #######");
}

// Shows each waiting message with its header lines, its status words and the places of its index
// file. The message text stays out of the report: of the first line that is not a header, only
// three characters are printed.
void Report::Queue() {
  const std::string folder = g_.Path("GATES\\FILES");
  std::vector<fs::DirEntry> messages = fs::FindFiles(folder, "*.MSG");
  messages.erase(std::remove_if(messages.begin(), messages.end(), [](const fs::DirEntry& e) { return e.is_directory; }),
                 messages.end());
  // An empty queue leaves no trace in the report, not even a separator.
  if (messages.empty()) return;
  Line(kSeparator);
  for (const fs::DirEntry& m : messages) {
    const std::string base = m.name.substr(0, m.name.find('.'));
    std::vector<std::string> lines;
    if (ReadLines(fs::Join(folder, m.name), lines)) {
      Line("#################### File In Queue: " + m.name + " #########");
      // Printed when the file consists of header lines up to its end; otherwise the first three
      // characters of the line that ends the header replace it.
      std::string end = "999";
      for (const std::string& l : lines) {
        if (!core::IsHeaderLine(l)) {
          end = l.substr(0, 3);
          break;
        }
        Line(l);
      }
      Line(end);
    }
    std::string status = "#################### Status: ";
    std::string bytes;
    int rc = fs::ReadFile(core::MessageStatusFile(g_, base), &bytes);
    if (rc != 0) {
      status += "File Error: " + std::to_string(rc);
    } else {
      // The status file is read as 16-bit words, low byte first: bytes 44 and 1 give 44 + 256 =
      // 300, printed as "  300". An odd byte at the end is ignored.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned w = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        status += PadLeft(std::to_string(w), 5);
      }
    }
    // Appended without a line end, because each index line below brings its own line break in
    // front; the one after the block closes the last line.
    out_ += status;
    // With no DIR entry in the settings there is nowhere to look, so nothing is said about the
    // index file. Otherwise every directory holding one is listed, not just the first.
    if (!dirs_.empty()) {
      bool found = false;
      for (const std::string& d : dirs_) {
        if (!fs::Exists(core::QueueIndexFile(g_.Path(d), base))) continue;
        out_ += "\r\n#################### " + d + "\\" + base + ".IDX";
        found = true;
      }
      if (!found) out_ += "\r\n#################### " + base + ".IDX could not be found.";
    }
    out_ += "\r\n";
    Line(std::string(58, '#'));
  }
}

}  // namespace

// Returns the line as it stands unless its key marks a password. The key is tested in normalised
// form, but the part up to the stars is cut from the original, so its spelling and blanks survive.
// A line without "=" is returned unchanged.
std::string MaskSettingsLine(std::string_view line) {
  std::string norm(line);
  core::NormaliseKey(norm);
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string(line);
  std::string key = norm.substr(0, norm.find('='));
  std::string_view value = line.substr(eq + 1);
  // Password keys (PW, PW1, WebPW, ...) show only how long their value is.
  if (key.rfind("PW", 0) == 0 || (key.size() >= 2 && key.compare(key.size() - 2, 2, "PW") == 0) ||
      key.find("PASSWORD") != std::string::npos)
    return std::string(line.substr(0, eq + 1)) + Stars(value.size());
  // A dial-up command line: utility, entry, user, then the password.
  if (key == "DIALUP") {
    std::size_t pos = 0;
    int field = 0;
    // Steps over three words and the blanks after them. For "DIAL Office bob secret" pos ends at
    // "secret", and everything from there on becomes stars, also further words.
    while (pos < value.size() && field < 3) {
      while (pos < value.size() && value[pos] == ' ') ++pos;
      while (pos < value.size() && value[pos] != ' ') ++pos;
      ++field;
    }
    while (pos < value.size() && value[pos] == ' ') ++pos;
    if (field == 3 && pos < value.size())
      return std::string(line.substr(0, eq + 1 + pos)) + Stars(value.size() - pos);
    // Three words: the third may be a password whose login was left empty.
    std::size_t words = 0, third = 0;
    // A word starts at a character that is no blank and has a blank or nothing before it; third
    // keeps where the third one starts. "DIAL Office bob" thus becomes "DIAL Office ***", while a
    // value of one or two words stays readable.
    for (std::size_t i = 0; i < value.size(); ++i)
      if (value[i] != ' ' && (i == 0 || value[i - 1] == ' ') && ++words == 3) third = i;
    if (words == 3) return std::string(line.substr(0, eq + 1 + third)) + Stars(value.size() - third);
  }
  return std::string(line);
}

// Puts stars over the password of an account line in place, so the line keeps its length and the
// other fields their columns.
std::string MaskAccountLine(std::string_view line) {
  std::string out(line);
  // The fields are split at single blanks and may be empty (an account
  // without its IP address begins with a blank): the password follows the
  // third blank.
  std::size_t pw = 0;
  for (int blanks = 0; blanks < 3 && pw != std::string::npos;) {
    pw = out.find(' ', pw);
    if (pw != std::string::npos) ++pw, ++blanks;
  }
  // Only a field that really starts there is masked. Another blank, or the end of the line, means
  // the columns are laid out differently, and the second way below is tried.
  if (pw != std::string::npos && pw < out.size() && out[pw] != ' ') {
    for (; pw < out.size() && out[pw] != ' '; ++pw) out[pw] = '*';
    return out;
  }
  std::size_t pos = 0;
  // Here a run of blanks counts as one gap, and the fourth word is masked: "a  b  c  pw" becomes
  // "a  b  c  **". With fewer than four words the last range is empty and nothing changes.
  for (int field = 0; field < 4; ++field) {
    while (pos < out.size() && out[pos] == ' ') ++pos;
    std::size_t start = pos;
    while (pos < out.size() && out[pos] != ' ') ++pos;
    if (field == 3)
      for (std::size_t i = start; i < pos; ++i) out[i] = '*';
  }
  return out;
}

// Returns false, with text untouched, when the check of the settings file gives 5; no section has
// run by then. Settings must stay ahead of VirusAndScript and Queue, or these would find no script
// name and no directories.
bool BuildStatusReport(AdminState& s, std::string& text) {
  if (core::CheckFile(s.gateway, s.gateway.IniFileName, false, false) == 5) return false;
  Report r(s);
  r.Head();
  r.SystemInfo();
  r.Users();
  r.Settings();
  r.Administrator();
  r.Smtp();
  r.Uucp();
  r.VirusAndScript();
  r.Files();
  r.Exchange();
  r.Queue();
  r.Line("*********************** END OF STATUS.TXT *******************");
  // The report object ends here, so its text is moved out and not copied.
  text = std::move(r.Text());
  return true;
}

bool WriteStatusReport(AdminState& s) {
  std::string text;
  if (!BuildStatusReport(s, text)) return false;
  // The text is complete before the file is touched, and the atomic write replaces the old
  // STATUS.TXT as a whole, so a failed build leaves the former report in place.
  return fs::WriteFileAtomic(s.gateway.Path("STATUS.TXT"), text) == 0;
}

}  // namespace qor::admin
