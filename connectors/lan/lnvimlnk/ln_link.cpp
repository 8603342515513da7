/*
 * Brings the Notes connector from its INI text to a running state and then decides on each tick
 * whether a mail session is due. ReadConnectorSettings fills settings_, starts VIM, then the Notes
 * API, then opens the gateway session; LaterTick counts ticks and calls RunMailSession, which does
 * the directory exchange before the mail. Dir builds its paths from settings_.dir, so nothing may
 * use it before the settings are parsed. vimUp_, napiUp_ and session_ record how far the start
 * came, and Terminate takes down just that.
 */
#include "connectors/lan/lnvimlnk/ln_link.h"

#include "connectors/lan/notesglu/notesglu.h"
#include "connectors/lan/common/queue_files.h"
#include "core/io_error.h"
#include "platform/clock/clock.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;
namespace vim = platform::vim;

namespace {

// Empty lines are kept because the section search ends at one: "a\r\n\r\nb" gives "a", "" and "b".
// A newline at the very end adds no further line, since start then equals the size.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The value of a line as written: after its first "=".
std::string Written(const std::string& raw) {
  // Only the first "=" separates, so a password may hold one itself: "PW=a=b" gives "a=b", with
  // case and blanks untouched.
  std::size_t eq = raw.find('=');
  return eq == std::string::npos ? std::string() : raw.substr(eq + 1);
}

// A folder setting: upper-cased as the other normalised values, but with
// the blanks inside it kept, so that a path with a blank still names its
// folder.
std::string FolderValue(const std::string& raw) {
  return platform::text::UpperAscii(platform::text::TrimControlsAndSpaces(Written(raw)));
}

// The first book of a comma list, without the blanks around it.
std::string FirstBook(std::string_view names) {
  // Without a comma find gives npos and the whole text is taken; " A.NSF , B.NSF" ends as "A.NSF".
  std::string_view first = names.substr(0, names.find(','));
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  return std::string(first);
}

std::string Num(std::uint64_t n) { return std::to_string(n); }

// Nine digits at most keep n within an int. A sign, a blank or a letter anywhere gives def, so
// "10" is 10 but "10m" is def.
int Number(std::string_view v, int def) {
  if (v.empty() || v.size() > 9) return def;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return def;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

ShellIdentity LnIdentity() { return {"QORWLNV", kLnTitle, std::string("Module: ") + kLnTitle}; }

bool ParseLnSettings(std::string_view text, LnSettings* s) {
  *s = LnSettings();
  std::vector<std::string> lines = Lines(text);
  const core::SectionSpan notes = core::FindSection(lines, "Notes", core::SectionEnd::kEmptyLine);
  if (!notes.found) return false;
  bool gateTaken = false;
  for (std::size_t i = notes.begin; i < notes.end; ++i) {
    const std::string& raw = lines[i];
    // The whole line is normalised, value included, so the key tests work on it as it is. A value
    // whose case or blanks matter, such as PW, is therefore taken from raw. The "=" in each test
    // keeps MAILBOX apart from MAILBOXNEW.
    const std::string key = core::NormalisedKey(raw);
    auto value = [&](std::string_view k) { return key.substr(k.size()); };
    if (key.starts_with("DIR=")) s->dir = FolderValue(raw);
    else if (key.starts_with("QOR=")) s->qor = Written(raw);
    else if (key.starts_with("PW=")) s->pw = Written(raw);
    else if (key.starts_with("INT=")) s->interval = Number(value("INT="), 5);
    else if (key.starts_with("RTFFILE=")) s->rtfFile = value("RTFFILE=");
    else if (key.starts_with("NAMES=")) s->names = Written(raw);
    else if (key.starts_with("SYNCNAMES=")) s->syncNames = Written(raw);
    else if (key.starts_with("MAILBOXNEW=")) s->mailboxNew = FolderValue(raw);
    else if (key.starts_with("MAILBOX=")) {
      s->mailbox = Written(raw);
      // The default book lies on the server of the mail box: "SRV!!MAIL.BOX" gives
      // "SRV!!NAMES.NSF", and a box without "!!" gives plain "NAMES.NSF".
      if (s->names.empty()) {
        std::size_t bangs = s->mailbox.find("!!");
        s->names = (bangs == std::string::npos ? std::string() : s->mailbox.substr(0, bangs + 2)) + "NAMES.NSF";
      }
      // Users are imported into one book: NAMES may list several.
      if (s->syncNames.empty()) s->syncNames = FirstBook(s->names);
    } else if (key.starts_with("GATENAME=") && !gateTaken) {
      // The first GATENAME line counts and later ones are ignored, unlike the other keys, where a
      // later line overwrites. Text from "{" on is cut: "GATE {x}" becomes "GATE".
      gateTaken = true;
      std::string gate = Written(raw);
      gate = gate.substr(0, gate.find('{'));
      while (!gate.empty() && gate.back() == ' ') gate.pop_back();
      s->gateName = gate;
    }
  }
  // Covers a section without a MAILBOX line. When NAMES is empty too, syncNames stays empty and
  // ImportDirectory leaves its trigger waiting.
  if (s->syncNames.empty()) s->syncNames = FirstBook(s->names);
  return true;
}

// Both sides are normalised for the comparison, but the left side is returned as written. The
// first matching line wins; lines without "=" are skipped.
std::string RealDomain(std::string_view poMap, std::string_view gateName) {
  const std::string gate = core::NormalisedKey(gateName);
  for (const std::string& line : Lines(poMap)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (core::NormalisedKey(line.substr(eq + 1)) == gate) return line.substr(0, eq);
  }
  return std::string(gateName);
}

// The gateway's own domain is dropped, then the last "@" left gets blanks around it. With the
// domain ACME, "ann@X@ACME" gives "ann @ X", "ann@ACME" gives "ann" and "ann@X" gives "ann @ X".
std::string UnmatchedRoutingAddress(std::string_view address, std::string_view realDomain) {
  std::string a(address);
  std::size_t at = a.rfind('@');
  if (at != std::string::npos && core::NormalisedKey(a.substr(at + 1)) == core::NormalisedKey(realDomain)) {
    a.erase(at);
    at = a.rfind('@');
  }
  if (at != std::string::npos) a.replace(at, 1, " @ ");
  return a;
}

bool RoutingMatches(std::string_view recipient, std::string_view entry) {
  const std::string r = core::NormalisedKey(recipient), e = core::NormalisedKey(entry);
  // An empty string is a prefix of everything, so without this line an empty entry would match
  // each recipient. Otherwise "ANN" matches "ANN@ACME" in either direction.
  if (r.empty() || e.empty()) return r == e;
  return r.starts_with(e) || e.starts_with(r);
}

LnVimLink::LnVimLink(core::GatewayState& state, std::string baseDir)
    : VimLinkShell(LnIdentity(), state), baseDir_(std::move(baseDir)) {}

std::string LnVimLink::Dir(std::string_view name) const { return fs::Join(settings_.dir, name); }

bool LnVimLink::OpenSession(vim::Status* status) {
  *status = vim_.VIMOPENGATEWAYSESSION("", "", settings_.pw, 100, 18, &session_);
  return *status == vim::kOk;
}

bool LnVimLink::ReadConnectorSettings() {
  // LaterTick returns at once while this is set; the destructor below clears it on each way out.
  busy_ = true;
  struct Unbusy {
    bool& b;
    ~Unbusy() { b = false; }
  } unbusy{busy_};
  try {
    state_.GatewayDir = baseDir_;
    core::ReadGatewaySettings(state_);
  } catch (const core::IoError& e) {
    WriteLogLine(std::string("Core settings could not be read: ") + e.what());
    return false;
  }
  std::string text;
  // QOR3.INI is tried only when QORLN.INI cannot be read; the two are not merged.
  if (fs::ReadFile(fs::Join(baseDir_, "QORLN.INI"), &text) != fs::kOk &&
      fs::ReadFile(fs::Join(baseDir_, "QOR3.INI"), &text) != fs::kOk) {
    WriteLogLine("QOR3.INI could not be found!");
    return false;
  }
  if (!ParseLnSettings(text, &settings_)) {
    WriteLogLine("[NOTES] section could not be found in QOR.INI!");
    return false;
  }
  // Without its folders the connector would move nothing and log nowhere:
  // it says so, in the window and in the log of its base directory.
  if (std::string missing = MissingFolders(settings_.dir); !missing.empty()) {
    Log().Bind(fs::Join(baseDir_, "QORWLNV.LOG"));
    const bool open = Log().OpenSessionLog();
    WriteLogLine(missing + " (DIR= of [NOTES])");
    if (open) Log().CloseSessionLog();
    return false;
  }
  // The gate name stands in as the domain when PO.MAP cannot be read or has no line for it.
  realDomain_ = settings_.gateName;
  std::string poMap;
  if (!settings_.gateName.empty() && fs::ReadFile(Dir("PO.MAP"), &poMap) == fs::kOk) {
    realDomain_ = RealDomain(poMap, settings_.gateName);
    if (realDomain_ != settings_.gateName) WriteLogLine("Real domain: " + realDomain_);
  }
  Log().Bind(Dir("QORWLNV.LOG"));
  {
    Leftovers what;
    what.inDir = {"*.$$$", "VIM_IMP.TMP", "VIM_EXP.TMP"};
    what.attachments = {"ATT*.TMP", "RTF*.TMP"};
    what.messages = "QOR*.TMP";
    const std::string line = SweepLogLine(SweepLeftovers(settings_.dir, what, platform::clock::Now()));
    if (!line.empty()) {
      // The session log is opened just for this one line, and closed again only if that worked.
      const bool open = Log().OpenSessionLog();
      WriteLogLine(line);
      if (open) Log().CloseSessionLog();
    }
  }
  interval_ = settings_.interval;
  // Starting at the full interval makes the first tick run a session: with 5 minutes the counter
  // goes from 300 to 301, which is above 300.
  counter_ = static_cast<std::int64_t>(interval_) * 60;

  vim::Status st = vim_.VIMINITIALIZE();
  if (st != vim::kOk) {
    WriteLogLine("Error initializing VIM: " + Num(st));
    return false;
  }
  vimUp_ = true;
  WriteLogLine("VIM Initialized");
  std::uint16_t api = NAPIINIT();
  if (api != 0) {
    WriteLogLine("Error initializing API: " + Num(api));
    return false;
  }
  napiUp_ = true;
  WriteLogLine("API Initialized");
  OpenSession(&st);
  // The low 16 bits hold the code that is logged and switched on, while success is judged by the
  // whole status.
  const std::uint16_t low = static_cast<std::uint16_t>(st & 0xFFFFu);
  WriteLogLine("Opening VIM session: " + Num(low));
  if (st == vim::kOk) return true;
  switch (low) {
    case 1: WriteLogLine("General error. Check local MAIL.BOX!"); break;
    case 3: WriteLogLine("Incompatible VIM. Make sure cc:Mail VIM is NOT loaded"); break;
    case 11: WriteLogLine("Incorrect password given!"); break;
    case 23: WriteLogLine("Password missing!"); break;
    default: WriteLogLine("Error initializing session: " + Num(low)); break;
  }
  // VIM goes down here and its flag is cleared, so Terminate does not end it twice. The API stays
  // marked as up and is left to Terminate.
  vim_.VIMTERMINATE();
  vimUp_ = false;
  return false;
}

void LnVimLink::LaterTick() {
  if (busy_) return;
  ++counter_;
  if (counter_ > static_cast<std::int64_t>(interval_) * 60 || runNow_) {
    counter_ = 0;
    runNow_ = false;
    // Counter and request are already reset, so when the log cannot be opened the next try comes a
    // full interval later.
    if (!Log().OpenSessionLog()) return;
    SetTitle(kLnTitle);
    RunMailSession();
    SetTitle("QORW Lotus Notes: " + std::to_string(interval_) + " min until next session");
    Log().CloseSessionLog();
    return;
  }
  // Sixty ticks count as a minute: with an interval of 5, counter 120 shows 3 minutes left.
  if (counter_ % 60 == 0)
    SetTitle("QORW Lotus Notes: " + std::to_string(interval_ - counter_ / 60) + " min until next session");
}

void LnVimLink::RunMailSession() {
  // Forgetting the handled messages lets one that was refused in the last session be tried again
  // in this one.
  handled_.clear();
  ExportDirectory();
  ImportDirectory();
  ExportMessages();
  ImportMessages();
}

void LnVimLink::Terminate() {
  // The session is closed while VIM is still up. Each handle or flag is cleared after use, so a
  // second call does nothing.
  if (session_ != 0) vim_.VIMCLOSESESSION(session_);
  session_ = 0;
  if (napiUp_) NAPITERM();
  napiUp_ = false;
  if (vimUp_) vim_.VIMTERMINATE();
  vimUp_ = false;
}

}  // namespace qor::connectors::lan
