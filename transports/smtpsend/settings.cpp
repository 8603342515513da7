/*
 * Turns the text values of the settings file into a Settings object, filling gaps with defaults
 * and bounding some numbers. Several defaults come from keys read earlier, so the reading order
 * matters. Trouble that prevents a start gives false and a SettingsError, while lesser trouble
 * adds a note and leaves a usable value. The finger lists are stored as raw text and split into
 * jobs later by FingerJobs.
 */
#include "transports/smtpsend/settings.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/text.h"

namespace qor::transports::smtpsend {

namespace {

std::string Cut(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

int Int(const ModuleSettings& p, const char* key, int def) { return p.Int(key, def); }

// Entries of a comma list; with stopAtBlank an entry also ends at its first
// blank (the rest up to the comma is ignored). Leading blanks are skipped.
std::vector<std::string> ListEntries(const std::string& list, bool stopAtBlank) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // The <= keeps a last empty entry: "a," gives "a" and "", and an empty list gives one empty
  // entry. Without a further comma, i becomes size + 1 and the loop ends.
  while (i <= list.size()) {
    std::size_t comma = list.find(',', i);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = list.substr(i, comma - i);
    std::size_t lead = entry.find_first_not_of(" \t");
    entry = lead == std::string::npos ? std::string() : entry.substr(lead);
    if (stopAtBlank) {
      std::size_t blank = entry.find_first_of(" \t");
      if (blank != std::string::npos) entry.resize(blank);
    }
    out.push_back(entry);
    i = comma + 1;
  }
  return out;
}

}  // namespace

std::string NoDirText() {
  return "   Cannot find DIR keyword in QORSMTP.INI   \n\n   Click OK to terminate QOR SMTP sender\n\n";
}

DialUpSettings Settings::DialUp() const {
  DialUpSettings d;
  d.configured = DialupConfigured();
  d.value = dialup;
  d.entry = rasEntry;
  d.user = rasUser;
  d.password = rasPassword;
  d.redialTitle = redialTitle;
  d.idleMinutes = idleTimeout;
  return d;
}

// Needs exactly four conversions. The extra %c catches anything after the last number, even a
// blank, so "22.00-06.30" gives 1320 and 390 while "22.00-06.30x" converts five and fails. On
// false the outputs are not written.
bool ParsePauseWindow(const std::string& text, int* startMinutes, int* endMinutes) {
  int sh = 0, sm = 0, eh = 0, em = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d.%d-%d.%d%c", &sh, &sm, &eh, &em, &tail) != 4) return false;
  if (sh < 0 || sh > 23 || eh < 0 || eh > 23 || sm < 0 || sm > 59 || em < 0 || em > 59) {
    return false;
  }
  *startMinutes = sh * 60 + sm;
  *endMinutes = eh * 60 + em;
  return true;
}

// Fills a local copy and moves it to *out at the end, so a failed read leaves *out unchanged.
bool ReadSmtpSettings(const ModuleSettings& p, const ServiceHead& head, Settings* out,
                      SettingsError* error, SettingsNotes* notes) {
  Settings s;
  s.iniFile = p.Path();
  s.dir = head.dir;
  s.gateName = head.gateName;
  s.sndDir = p.Text("SNDDIR", s.dir + "\\OUT");
  s.srvDir = p.Text("SRVDIR", s.dir + "\\IN");
  s.senderThreads = Int(p, "SENDERTHREADS", 4);
  // The slot arrays have kMaxSenderThreads places, so more must not pass. Values beyond either end
  // give the maximum: 9 and -2 both become 4.
  if (s.senderThreads > kMaxSenderThreads || s.senderThreads < 0) s.senderThreads = kMaxSenderThreads;
  // No slot at all would leave the dispatcher waiting for ever.
  if (s.senderThreads == 0) s.senderThreads = 1;
  s.timeout = Int(p, "TIMEOUT", 60);
  // A missing key keeps the default of the struct and is merely noted, unlike the mail server
  // below.
  if (auto v = p.Get("LOCALHOST")) {
    s.localHost = *v;
  } else {
    notes->push_back("Cannot find LOCALHOST keyword in QOR.INI");
  }
  s.localIp = p.Text("LOCALIP", "0.0.0.0");
  auto mail = p.Get("MAILSERVIP");
  if (!mail || mail->empty()) {
    error->kind = SettingsError::kNoMailServer;
    error->text =
        "   Cannot find MAILSERVERIP keyword in INI file   \n\n   Click OK to terminate QOR SMTP "
        "sender\n\n";
    return false;
  }
  s.mailServIp = *mail;
  s.nameServer = p.Text("NAMESERVER");
  s.ipPort = Int(p, "IPPORT", 25);
  s.sndIpPort = Int(p, "SNDIPPORT", s.ipPort);
  if (auto v = p.Get("DOMAIN")) {
    s.domain = *v;
  } else {
    notes->push_back("Cannot find DOMAIN keyword in QORSMTP.INI");
  }
  s.debug = Int(p, "DEBUG", 2);
  s.sendRetries = Int(p, "SENDRETRIES", 3);
  // Defaulting to the mail server, with port 79, lets FINGERCMD alone turn the finger run on.
  s.fingerHost = Cut(p.Text("FINGERHOST", s.mailServIp), 1499);
  s.fingerCmd = Cut(p.Text("FINGERCMD"), 1499);
  s.fingerPort = Cut(p.Text("FINGERPORT", "79"), 1499);
  s.fingerInt = Int(p, "FINGERINT", 10);
  s.immediateSend = Int(p, "IMMEDIATESEND", 1);
  // With 0 the queue count could never be below the threshold, so each pass would dial and
  // dispatch even with an empty folder. A negative value is kept and has that effect.
  if (s.immediateSend == 0) s.immediateSend = 1;
  s.sendPacketSize = Int(p, "SENDPACKETSIZE", 1024);
  if (s.sendPacketSize < 10 || s.sendPacketSize > 1024) s.sendPacketSize = 1024;
  DialUpSettings dialUp;
  // An empty result means no error. Without a DIALUP value configured stays false and s.dialup
  // stays empty, which is what DialupConfigured() tests.
  std::string bad = ParseDialUpValue(p.Text("DIALUP"), &dialUp);
  if (!bad.empty()) {
    error->kind = SettingsError::kBadDialup;
    error->text = bad;
    return false;
  }
  if (dialUp.configured) {
    s.dialup = dialUp.value;
    s.rasEntry = dialUp.entry;
    s.rasUser = dialUp.user;
    s.rasPassword = dialUp.password;
  }
  s.redialTitle = p.Text("RedialTitle");
  s.idleTimeout = Int(p, "IdleTimeout", 1);
  s.slowSend = Int(p, "SLOWSEND", 0);
  // Equal start and end mean no office hours, so by default FINGERINT applies all day.
  s.officeStart = Int(p, "OFFICESTART", 12);
  s.officeEnd = Int(p, "OFFICEEND", 12);
  s.officeInt = Int(p, "OFFICEINT", s.fingerInt);
  s.weekend = Cut(p.Text("WEEKEND", "17"), 9);
  std::string pause = p.TextOf("XQTStartup", "PAUSE");
  // An absent PAUSE is no error and gives no note. After a bad one, start and end are made equal,
  // which means no window.
  if (!pause.empty() && !ParsePauseWindow(pause, &s.pauseStart, &s.pauseEnd)) {
    s.pauseStart = s.pauseEnd = 0;
    notes->push_back("PAUSE format error in QORSMTP.INI: " + s.iniFile);
  }
  *out = std::move(s);
  error->kind = SettingsError::kNone;
  return true;
}

// Jobs are matched by position up to the shortest list. An empty entry drops its whole position
// and does not shift the others: commands "x,,z" with three hosts and ports give the first and
// third jobs. An empty command list has one empty entry and so gives none.
std::vector<FingerJob> FingerJobs(const Settings& s) {
  std::vector<std::string> hosts = ListEntries(s.fingerHost, true);
  std::vector<std::string> cmds = ListEntries(s.fingerCmd, false);
  std::vector<std::string> ports = ListEntries(s.fingerPort, true);
  std::vector<FingerJob> jobs;
  std::size_t n = std::min({hosts.size(), cmds.size(), ports.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (hosts[i].empty() || cmds[i].empty() || ports[i].empty()) continue;
    jobs.push_back({hosts[i], cmds[i], ports[i]});
  }
  return jobs;
}

}  // namespace qor::transports::smtpsend
