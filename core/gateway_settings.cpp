/*
 * Loads the two byte conversion tables and turns the settings file of the gateway directory into
 * typed settings, a searchable text and an Internet gate name. ReadGatewaySettings loads the
 * tables first, because every settings line passes through InputTable before a rule sees it. It
 * then takes the file in one piece, resets the settings and runs the lines through the rule list
 * in file order, which is why a later line overrides an earlier one. ReadInternetGateName opens
 * the file again by itself, relies on the InputTable already in the state, and follows the section
 * headers that the rules pass over. Both work on the GatewayState they are given.
 */
#include "core/gateway_settings.h"

#include <cstdint>
#include <functional>

#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/session_log.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"

namespace qor::core {

namespace fs = platform::fs;

namespace {

constexpr std::size_t kShortText = 255;

// Characters from a 0-based index on, at most count of them ("" past the end).
std::string From(std::string_view s, std::size_t index, std::size_t count = std::string::npos) {
  // substr throws when the index lies beyond the size, so a short line has to be answered here.
  // "HOLDTIME=" asked from index 9 ends here too and reads as an empty value.
  if (index >= s.size()) return {};
  return std::string(s.substr(index, count));
}

// A decimal number with an optional sign, the whole text; anything else
// (empty, trailing letters, out of 32-bit range) gives 0.
std::int32_t NumberOrZero(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A sign with nothing after it is not a number.
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so a long run of digits cannot overflow the 64 bits. 2147483648
    // itself has to pass because "-2147483648" is a valid value; without the minus the range test
    // below turns it into 0.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<std::int32_t>(value);
}

// Fills the caller's table straight from the file. kKeep excuses only a missing file: any other
// open error, and a file shorter than the table, still raises.
void ReadTable(const GatewayState& state, std::string_view name, ConversionTable& table, MissingTables missing) {
  std::string path = state.Path(name);
  fs::File file;
  const int code = fs::Open(path, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &file);
  if (code == fs::kFileNotFound && missing == MissingTables::kKeep) return;
  ThrowIfIoError(code, "Open " + path);
  std::size_t done = 0;
  ThrowIfIoError(file.Read(table.data(), table.size(), &done), "Read " + path);
  // A table shorter than one record is a read past its end.
  if (done != table.size()) ThrowIfIoError(fs::kDiskError, "Read " + path);
  file.Close();
}

// One key of the table: the normalised line starts with key and "=".
struct KeyRule {
  std::string_view key;   // with its "="
  // norm is the normalised line; raw is the same line before normalising, for values that must
  // keep their case and blanks. A column of raw fits only when nothing stands between key and "=":
  // "QORADMIN = admin@po" from index 9 gives "= admin@po".
  std::function<void(GatewaySettings&, const std::string& norm, std::string_view raw)> apply;
};

// The normalised value after "KEY=", cut to width.
std::string Text(const std::string& norm, std::string_view key, std::size_t width) {
  return From(norm, key.size(), width);
}
// Looks at two characters only, so "ONX" counts as on here. FILENAMEOW and MULTIPROC compare the
// whole rest of the line instead and take nothing but "ON".
bool OnIn2(const std::string& norm, std::string_view key) { return From(norm, key.size(), 2) == "ON"; }

// Built on the first call and shared from then on. As each key ends at its "=" and no key is
// listed twice, a line can match at most one rule and the order of the list does not matter. The
// bare numbers are the key's length including "=", as 9 for "HOLDTIME=", so a renamed key needs
// its number changed as well.
const std::vector<KeyRule>& Rules() {
  using S = GatewaySettings;
  using R = std::string_view;
  // AUTOSORT and DOMAININADDRESS are switched off by OFF and on by anything else, so "AutoSort=of"
  // leaves sorting on. The ON switches work the other way round: an unknown value turns them off.
  static const std::vector<KeyRule> rules = {
      {"MF=", [](S& s, const std::string& n, R) { if (n == "MF=ADV") s.Mf = true; }},
      {"CCADDR=", [](S& s, const std::string& n, R) { if (n == "CCADDR=FULL") s.CcAddrFull = true; }},
      {"TZ=", [](S& s, const std::string& n, R) { s.TimeZone = Text(n, "TZ=", 5); }},
      {"UUCP_ENV=", [](S& s, const std::string& n, R) { s.UucpEnvelope = Text(n, "UUCP_ENV=", 20); }},
      {"SMTP_ENV=", [](S& s, const std::string& n, R) { s.SmtpEnvelope = Text(n, "SMTP_ENV=", 20); }},
      {"QOR_REMIND=", [](S& s, const std::string& n, R) { s.QorRemind = Text(n, "QOR_REMIND=", 20); }},
      {"WRAP=", [](S& s, const std::string& n, R) { s.Wrap = Text(n, "WRAP=", 10); }},
      {"MAILSERV=", [](S& s, const std::string& n, R) { s.MailServer = Text(n, "MAILSERV=", 64); }},
      {"QORPC=", [](S& s, const std::string& n, R) { s.QorPc = n.starts_with("QORPC=ON"); }},
      {"MEMORYINT=", [](S& s, const std::string& n, R) { s.MemoryInt = n.starts_with("MEMORYINT=ON"); }},
      {"MEMORYQOR=", [](S& s, const std::string& n, R) { s.MemoryQor = n.starts_with("MEMORYQOR=ON"); }},
      // Kept in KB here; ReadGatewaySettings multiplies once the file is read.
      {"MAXMSG=", [](S& s, const std::string& n, R) { s.MaxMessageBytes = NumberOrZero(From(n, 7)); }},
      {"DCDCHK=", [](S& s, const std::string& n, R) { s.DcdCheck = Text(n, "DCDCHK=", 20); }},
      {"HOLDTIME=", [](S& s, const std::string& n, R) { s.HoldTime = NumberOrZero(From(n, 9)); }},
      {"AUTOALIAS=", [](S& s, const std::string& n, R) { s.AutoAlias = OnIn2(n, "AUTOALIAS="); }},
      {"UNCNVMSG=", [](S& s, const std::string& n, R) { s.UnconvertedMessage = OnIn2(n, "UNCNVMSG="); }},
      {"AUTOSORT=", [](S& s, const std::string& n, R) { s.AutoSort = From(n, 9, 3) != "OFF"; }},
      {"DIRRELAY=", [](S& s, const std::string& n, R) { s.DirRelayOn = OnIn2(n, "DIRRELAY="); }},
      // The stored files write these three at a fixed column.
      {"PGPCMD=", [](S& s, const std::string&, R raw) { s.PgpCommand = From(raw, 7, 255); }},
      {"DEFAULTOCV=", [](S& s, const std::string& n, R) { s.DefaultOutputConversion = Text(n, "DEFAULTOCV=", 20); }},
      {"BIT7CNV=", [](S& s, const std::string& n, R) { s.Bit7Conversion = Text(n, "BIT7CNV=", 20); }},
      {"INLIMIT=", [](S& s, const std::string& n, R) { s.InLimit = OnIn2(n, "INLIMIT="); }},
      {"CCIEWRAP=", [](S& s, const std::string& n, R) { s.CcIeWrap = NumberOrZero(From(n, 9)); }},
      {"SMTPREPLY=", [](S& s, const std::string& n, R) { s.SmtpReply = Text(n, "SMTPREPLY=", 20); }},
      {"UUCPDEFAULTHOST=", [](S& s, const std::string& n, R) { s.UucpDefaultHost = Text(n, "UUCPDEFAULTHOST=", 20); }},
      {"MHSREPLY=", [](S& s, const std::string& n, R) { s.MhsReply = Text(n, "MHSREPLY=", 20); }},
      {"MCIREPLY=", [](S& s, const std::string& n, R) { s.MhsReply = Text(n, "MCIREPLY=", 20); }},
      {"DOMAININADDRESS=", [](S& s, const std::string& n, R) { s.DomainInAddress = From(n, 16) != "OFF"; }},
      {"IMMEDIATE=", [](S& s, const std::string& n, R) { s.Immediate = NumberOrZero(From(n, 10)); }},
      {"FILENAMEOW=", [](S& s, const std::string& n, R) { s.FileNameOverwrite = From(n, 11) == "ON"; }},
      {"MULTIPROC=", [](S& s, const std::string& n, R) { s.MultiProcessing = From(n, 10) == "ON"; }},
      {"MSGLIMIT=", [](S& s, const std::string& n, R) { s.MessageLimit = From(n, 9, 3) == "MSG"; }},
      {"NAMEDELIM=", [](S& s, const std::string& n, R) { if (n.size() > 10) s.NameDelimiter = n[10]; }},
      {"QORADMIN=", [](S& s, const std::string&, R raw) { s.GatewayAdminAddress = From(raw, 9, kShortText); }},
      {"COPYADMIN=", [](S& s, const std::string&, R raw) { s.CopyAdmin = From(raw, 10, kShortText); }},
      {"PRIMARYINTERNETNAME=", [](S& s, const std::string& n, R) { s.PrimaryInternetNameRule = From(n, 20); }},
      {"SECONDARYINTERNETNAME=", [](S& s, const std::string& n, R) { s.SecondaryInternetNameRule = From(n, 22); }},
      {"COLONDELIM=", [](S& s, const std::string& n, R) { s.ColonDelimiter = OnIn2(n, "COLONDELIM="); }},
      {"SOFTSPACE=", [](S& s, const std::string& n, R) { s.SoftSpace = OnIn2(n, "SOFTSPACE="); }},
      {"DATECHECK=", [](S& s, const std::string& n, R) { s.DateCheck = OnIn2(n, "DATECHECK="); }},
      {"VIRUSCMD=", [](S& s, const std::string&, R raw) { s.VirusCommand = From(raw, 9, kShortText); }},
      {"EXTENDEDLOG=", [](S& s, const std::string& n, R) { s.ExtendedLog = From(n, 12); }},
      // PAUSE=HH:MM-HH:MM at columns 7-8, 10-11, 13-14 and 16-17.
      {"PAUSE=", [](S& s, const std::string& n, R) {
         // The separators are skipped by position and not checked. "PAUSE=22:00-06:00" joins "22"
         // and "00" to 2200, and "06" and "00" to 600. "PAUSE=8-9" yields "8-" for the start and
         // nothing for the end, so both become 0.
         s.PauseStart = static_cast<std::uint16_t>(NumberOrZero(From(n, 6, 2) + From(n, 9, 2)));
         s.PauseEnd = static_cast<std::uint16_t>(NumberOrZero(From(n, 12, 2) + From(n, 15, 2)));
       }},
  };
  return rules;
}

// The settings file of the core gateway directory, whole; false when there
// is none (neither name, or no such directory). A file that exists but cannot
// be had, even after the wait, is an I/O error: logged and raised, since
// defaults in place of the real settings would misroute mail.
bool ReadCoreSettingsFile(GatewayState& state, std::string& text) {
  fs::File file;
  // An empty GatewayDir stands for the current directory.
  const int code = OpenSettingsFile(file, state.GatewayDir.empty() ? std::string_view(".") : state.GatewayDir);
  if (code == fs::kFileNotFound || code == fs::kPathNotFound) return false;
  if (code != 0) {
    const std::string what = "Settings file " + state.Path("QOR3.INI") + " could not be opened";
    // Logged first, because the next call leaves the function by an exception.
    WriteLogLine(state, what + " (I/O error " + std::to_string(code) + ")");
    ThrowIfIoError(code, what);
  }
  // The text is parsed from memory after the file is closed, so writers are kept out only while it
  // is being read.
  ThrowIfIoError(file.ReadAll(&text), "Read settings file");
  file.Close();
  return true;
}

}  // namespace

// Maps every byte to itself, so a text passed through it comes out unchanged.
ConversionTable IdentityTable() {
  ConversionTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
  return table;
}

// Blank lines come out as empty strings, but a line end at the very end of the text adds no
// further line, and an empty text gives none.
std::vector<std::string> CoreTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Has to be worked out before end is replaced below: npos plus one would wrap to 0 and start
    // the text over.
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Removed before the cut, so the "\r" does not count towards the 255 characters. What lies
    // beyond them is dropped, not carried into another line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line.substr(0, kShortText));
    start = next;
  }
  return lines;
}

int OpenSettingsFile(fs::File& file, std::string_view directory) {
  std::string primary = fs::Join(directory, "QOR3.INI");
  std::string fallback = fs::Join(directory, "QOR.INI");
  // A monotonic clock, so that setting the system time does not stretch or shorten the wait.
  const std::int64_t deadline = platform::clock::MonotonicMillis() + kSettingsWaitMs;
  for (;;) {
    int code = fs::Open(primary, fs::Access::kRead, fs::Share::kDenyWrite,
                        fs::Disposition::kOpenExisting, &file);
    // Only a missing QOR3.INI leads to QOR.INI. A locked one is waited for, since falling back
    // would silently read other settings.
    if (code == fs::kFileNotFound)
      code = fs::Open(fallback, fs::Access::kRead, fs::Share::kDenyWrite,
                      fs::Disposition::kOpenExisting, &file);
    // Depends on the order of the codes: 0 for success, 2 and 3 for a missing file or directory,
    // which are final answers. Anything greater is taken as a refusal that may pass.
    if (code <= fs::kPathNotFound) return code;
    // Locked or refused: wait for the writer, but not for ever.
    if (platform::clock::MonotonicMillis() >= deadline) return fs::kAccessDenied;
    platform::clock::Sleep(kSettingsPollMs);
    // One interface message gets through per pause. When ReadGatewaySettings is waiting, the
    // tables are already reloaded at this point while Settings and SettingsText are still the
    // earlier ones.
    platform::ui::PumpOne();
  }
}

std::string SettingsTextLine(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return NormalisedKey(line);
  // "Gate Name = Mail {x}" becomes "GATENAME= Mail {x}": the blank before the "=" goes with the
  // key, the one after it stays with the value.
  return NormalisedKey(line.substr(0, eq + 1)) + std::string(line.substr(eq + 1));
}

// Section headers, blank lines and unknown keys match no rule and leave the settings as they are.
void ApplyGatewaySettingLine(std::string_view line, GatewaySettings& settings) {
  const std::string norm = NormalisedKey(line);
  for (const KeyRule& rule : Rules())
    if (norm.starts_with(rule.key)) rule.apply(settings, norm, line);
}

void ReadGatewaySettings(GatewayState& state, MissingTables missing) {
  // A failure in either call comes before the settings are touched, but an input table that was
  // read stays in force when the output table then fails.
  ReadTable(state, "UNIX.ICV", state.InputTable, missing);
  ReadTable(state, "UNIX.OCV", state.OutputTable, missing);

  // Read before anything is reset: a file that cannot be had leaves the
  // settings in force as they were.
  std::string text;
  const bool found = ReadCoreSettingsFile(state, text);

  GatewaySettings& settings = state.Settings;
  GatewaySettings fresh;
  // These two keep what an earlier run read.
  fresh.FileNameOverwrite = settings.FileNameOverwrite;
  fresh.GatewayAdminAddress = settings.GatewayAdminAddress;
  settings = fresh;
  state.SettingsText.clear();
  if (!found) return;

  // MAXMSG counts KB until the whole file is read.
  settings.MaxMessageBytes = 32;
  std::string built;
  for (const std::string& raw : CoreTextLines(text)) {
    // Mapped after the split into lines, so the table cannot move a line end, and before the key
    // is looked for, since it may turn another byte into "=".
    std::string line = MapChars(state.InputTable, raw);
    built += SettingsTextLine(line);
    built += '\r';
    ApplyGatewaySettingLine(line, settings);
  }
  // Gives the last section the same "\r[" after it that a following header gives the others.
  built += '[';
  state.SettingsText = std::move(built);
  // NumberOrZero lets at most 2147483647 through, so the product stays well inside 64 bits.
  settings.MaxMessageBytes *= 1024;
}

std::string MapChars(const ConversionTable& table, std::string_view text) {
  std::string out(text);
  // The index is made unsigned first: where char is signed, bytes from 128 up would otherwise
  // point outside the table.
  for (char& c : out) c = static_cast<char>(table[static_cast<std::uint8_t>(c)]);
  return out;
}

void MapInputChars(const GatewayState& state, std::string_view source, std::string& result) {
  // source may be a view of result itself, because MapChars works on a copy and result is assigned
  // only afterwards.
  result = MapChars(state.InputTable, source.substr(0, kShortText));
}

void MapOutputChars(const GatewayState& state, std::string_view source, std::string& result) {
  result = MapChars(state.OutputTable, source.substr(0, kShortText));
}

void ReadInternetGateName(GatewayState& state, std::string& gateName) {
  state.InternetDomain.clear();
  // Set ahead of the early returns, so every way out without a usable section leaves this name.
  gateName = "INTERNET";
  std::string text;
  if (!ReadCoreSettingsFile(state, text)) return;
  const std::vector<std::string> lines = CoreTextLines(text);

  auto isCandidate = [](const std::string& header) {
    return IsSectionHeaderOf(header, "UUCP") || IsSectionHeaderOf(header, "SMTP");
  };
  std::size_t i = 0;
  // True when i already stands on the first line of a section accepted at the bottom of the loop,
  // so the search for a header is skipped.
  bool inCandidate = false;
  for (;;) {
    if (!inCandidate) {
      // Headers are compared normalised here, whatever their case.
      while (i < lines.size() && !isCandidate(MapChars(state.InputTable, lines[i]))) ++i;
      if (i >= lines.size()) return;
      ++i;
    }
    // A section without an ACTIVE= line counts as switched on.
    bool active = true;
    bool named = false;
    std::string name;
    while (i < lines.size() && !IsSectionHeader(lines[i])) {
      std::string mapped = MapChars(state.InputTable, lines[i++]);
      std::string norm = NormalisedKey(mapped);
      // Read from the line as written: only "ACTIVE=ON" right after the key
      // keeps the section on.
      if (norm.starts_with("ACTIVE=")) active = From(mapped, 7, 2) == "ON";
      // The first GATENAME= line of a section counts, even with an empty value, because named is
      // tested and not the text. For ACTIVE= and DOMAIN= the last line counts.
      if (norm.starts_with("GATENAME=") && !named) {
        name = From(mapped, 9);
        named = true;
      }
      if (norm.starts_with("DOMAIN=")) state.InternetDomain = From(mapped, 7);
    }
    // Decided only at the end of the section, since ACTIVE= may come after GATENAME=.
    if (named && active) {
      gateName = name;
      return;
    }
    if (i >= lines.size()) return;
    // The header that ended the section starts the next candidate only when
    // written exactly so.
    const std::string header = MapChars(state.InputTable, lines[i]);
    inCandidate = isCandidate(header) && header == NormalisedKey(header);
    // Steps past the header whether or not it was accepted, so a "[smtp]" refused here is not
    // found again by the search above.
    ++i;
  }
}

}  // namespace qor::core
