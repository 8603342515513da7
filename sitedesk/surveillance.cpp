/*
 * Builds the administrator's watch pages from the settings snapshot of the request and from what
 * the directories hold at that moment. The Serve functions send their header first, then either
 * page rows through a PageSender or a file through SendFileContents, and end the request without
 * returning. Tables in this code translate the short names in the links into INI sections and log
 * file names. A log asked for by path is served only if LogFileTable or TrackingFiles lists it.
 */
#include "sitedesk/surveillance.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "sitedesk/list_pages.h"
#include "sitedesk/paths.h"
#include "sitedesk/server.h"
#include "sitedesk/sitedesk_state.h"
#include "sitedesk/text.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace fs = platform::fs;

namespace {

// With the pause below, 11 tries make at most 10 waits of 200 ms, about 2 seconds before a locked
// log is given up.
constexpr int kOpenTries = 11;
constexpr int kRetryMillis = 200;
constexpr std::size_t kFilePiece = 2000;
constexpr const char* kRefresh = "<META HTTP-EQUIV=REFRESH CONTENT=30>";

std::string JoinPath(std::string_view dir, std::string_view name) {
  return std::string(dir) + "\\" + std::string(name);
}

int CountFiles(const std::string& dir, std::string_view pattern) {
  // A module without a DIR has nothing waiting, and no search is made for it.
  if (dir.empty()) return 0;
  return int(fs::FindFiles(dir, pattern).size());
}

// The UUCP module logs to a different file when it runs over IP, so both UUCP links depend on this
// switch.
std::string UucpLog(bool overIp) { return overIp ? "QOR3NIMB.LOG" : "QOR3UUCP.LOG"; }

// The waiting files of a queue, by its name; any other name has none.
std::vector<fs::DirEntry> QueueFiles(const SettingsSnapshot& settings, std::string_view name) {
  const platform::profile::Profile& ini = settings.ini;
  auto dir = [&](const char* section) { return ini.GetString(section, "DIR"); };
  // SMTP and UUCP keep their waiting mail in the subdirectories OUT and IN. The pattern takes
  // X.RCP and Y.R01 but not Y.DAT, so a message's data file is not listed beside its envelope.
  auto envelopes = [&](const char* section, const char* sub) -> std::vector<fs::DirEntry> {
    const std::string d = dir(section);
    if (d.empty()) return {};
    return fs::FindFiles(JoinPath(d, sub), "*.R??");
  };
  if (name == "SMTPOUT") return envelopes("SMTP", "OUT");
  if (name == "SMTPIN") return envelopes("SMTP", "IN");
  if (name == "UUCPOUT") return envelopes("UUCP", "OUT");
  if (name == "UUCPIN") return envelopes("UUCP", "IN");
  // Pairs the queue name in a link with the INI section that holds its DIR. These modules have one
  // index file per entry straight in that directory: "MCI" lists the *.IDX files of the MCIMail
  // directory. The queue name must match in case.
  static const std::pair<const char*, const char*> kIndexQueues[] = {
      {"MCI", "MCIMail"},       {"SMS", "PAGING"},     {"ccMail", "ccMail"},       {"MSMail", "MSMail"},
      {"LotusNotes", "Notes"}, {"Exchange", "Exchange"}, {"GroupWise", "GroupWise"}, {"FirstClass", "FirstClass"}};
  for (const auto& [queue, section] : kIndexQueues) {
    if (name != queue) continue;
    const std::string d = dir(section);
    return d.empty() ? std::vector<fs::DirEntry>{} : fs::FindFiles(d, "*.IDX");
  }
  return {};
}

// The log a module's name serves, from the settings' directories.
std::string ModuleLogPath(const RequestContext& c, std::string_view name) {
  const SitedeskSettings& s = c.settings->settings;
  // Runs parallel to kFiles below: entry i here has its file name at i there, so a new module
  // needs an entry in both at the same position.
  static const std::pair<const char*, const char*> kLogs[] = {
      {"SMTPOUT", "SMTP"}, {"SMTPIN", "SMTP"},       {"UUCPOUT", "UUCP"},        {"UUCPIN", "UUCP"},
      {"MCI", "MCIMail"},  {"SMS", "Paging"},        {"ccMail", "CCMAIL"},       {"MSMail", "MSMAIL"},
      {"LotusNotes", "NOTES"}, {"Exchange", "EXCHANGE"}, {"GroupWise", "GroupWise"}};
  static const char* kFiles[] = {"SMTPSEND.LOG", "SMTPRECV.LOG", nullptr,        nullptr,      "QOR3MCI.LOG", "QOR3PAGE.LOG",
                                 "CCVIMLNK.LOG", "QOR3MS.LOG",   "LNVIM32.LOG", "QOR3EXCH.LOG", "QOR3NGW.LOG"};
  // The gateway's own log belongs to no module section; its place follows from the gateway
  // directory.
  if (name == "QOR_LOG") return GatewayPath(c.state.GatewayDir(), "GATES\\QOR.LOG");
  for (std::size_t i = 0; i < std::size(kLogs); ++i) {
    if (name != kLogs[i].first) continue;
    // A null name stands for the two UUCP entries, whose file is known only once the settings tell
    // whether Tel is an IP address.
    const std::string file = kFiles[i] != nullptr ? kFiles[i] : UucpLog(s.uucpOverIp);
    return JoinPath(s.ModuleDir(kLogs[i].second), file);
  }
  return "";
}

}  // namespace

// Gives the words for the "has not been written yet" reply. A link without an entry, such as
// Exchange, gets the general wording, never an empty text: SendFileContents takes an empty writer
// to mean that no such reply is wanted. The views point to literals and stay valid.
std::string_view LogWriter(std::string_view logLink) {
  static const std::pair<std::string_view, std::string_view> kWriters[] = {
      {"QOR_LOG", "the gateway's routing engine"},
      {"SMTPOUT", "the SMTP sender (smtpsend)"},
      {"SMTPIN", "the SMTP server (smtprecv)"},
      {"UUCPOUT", "the UUCP module (uucp)"},
      {"UUCPIN", "the UUCP module (uucp)"},
      {"MCI", "the MCI Mail link (mcilink), during its first call"},
      {"SMS", "the paging link (pagelink), during its first call"},
      {"ccMail", "the cc:Mail connector (ccvimlnk)"},
      {"LotusNotes", "the Lotus Notes connector (lnvim32)"}};
  for (const auto& [link, writer] : kWriters)
    if (link == logLink) return writer;
  return "its module";
}

namespace {

// Leaves the table open; the caller writes the rows and the closing tag.
std::string Bordered(std::string_view heads) { return "<TABLE BORDER=1>\r\n<TR>" + std::string(heads) + "</TR>\r\n"; }

// The same file for the pages' purposes: the names as the file layer maps them.
bool SameFile(std::string_view a, std::string_view b) { return fs::NativePath(a) == fs::NativePath(b); }

// A last-write time in local time, as the pages show it.
std::string TimeText(std::int64_t mtime) {
  static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const platform::clock::LocalTime t = platform::clock::ToLocal(mtime);
  char out[64];
  // Turns month 1 to 12 into index 0 to 11: 1 + 11 = 12 gives 0 for JAN, 12 + 11 = 23 gives 11 for
  // DEC. A month of 0 would also stay inside the array.
  std::snprintf(out, sizeof out, "%d %s %d / %02d:%02d", t.day, kMonths[(t.month + 11) % 12], t.year, t.hour,
                t.minute);
  return out;
}

}  // namespace

std::string FileTimeText(std::string_view path) {
  std::int64_t mtime = 0;
  // An empty path is a row without a log, and a failing lookup is a log that is not there; both
  // show the same text.
  if (path.empty() || fs::GetFileTime(path, &mtime) != fs::kOk) return "N/A";
  return TimeText(mtime);
}

// Builds the rows in display order: the gateway log, then two rows for each active envelope
// channel, then the fixed list of modules. The queues are counted on the disk at each call, while
// the directories come from the snapshot.
std::vector<SurveillanceRow> SurveillanceRows(std::string_view gatewayDir, const SettingsSnapshot& settings) {
  const platform::profile::Profile& ini = settings.ini;
  auto dir = [&](const char* section) { return ini.GetString(section, "DIR"); };
  // Without a DIR the log path stays empty instead of becoming a bare "\\name", and the page then
  // offers no link.
  auto log = [](const std::string& d, std::string_view file) { return d.empty() ? std::string() : JoinPath(d, file); };
  const bool overIp = ini.GetString("UUCP", "Tel").find('.') != std::string::npos;
  std::vector<SurveillanceRow> rows;
  rows.push_back({"QOR LOG", "QOR_LOG", GatewayPath(gatewayDir, "GATES\\QOR.LOG"), false, 0, ""});
  // Adds the outgoing and the incoming row of one channel. Both share the section's DIR and differ
  // in log and subdirectory; the row name serves as log link and as queue link.
  auto envelopeRows = [&](const char* section, const char* outText, const char* outName, const char* inText,
                          const char* inName, std::string_view outLog, std::string_view inLog) {
    const std::string d = dir(section);
    const std::string sub = d.empty() ? std::string() : d;
    rows.push_back({outText, outName, log(d, outLog), true, d.empty() ? 0 : CountFiles(JoinPath(sub, "OUT"), "*.R??"),
                    outName});
    rows.push_back({inText, inName, log(d, inLog), true, d.empty() ? 0 : CountFiles(JoinPath(sub, "IN"), "*.R??"),
                    inName});
  };
  if (ini.GetString("SMTP", "ACTIVE") == "ON")
    envelopeRows("SMTP", "SMTP Sender", "SMTPOUT", "SMTP Server", "SMTPIN", "SMTPSEND.LOG", "SMTPRECV.LOG");
  if (ini.GetString("UUCP", "ACTIVE") == "ON")
    envelopeRows("UUCP", "UUCP Out", "UUCPOUT", "UUCP In", "UUCPIN", UucpLog(overIp), UucpLog(overIp));
  struct Module {
    const char* text;
    const char* logLink;
    const char* logFile;
    const char* section;
    const char* queue;
  };
  // An empty logLink makes the page show the module's name as plain text with a blank time. The
  // queue names must be those QueueFiles knows, or the count would link to an empty list.
  static const Module kModules[] = {
      {"MCI", "MCI", "QOR3MCI.LOG", "MCIMAIL", "MCI"},
      {"SMS", "SMS", "QOR3PAGE.LOG", "PAGING", "SMS"},
      {"cc:Mail", "", "", "CCMAIL", "ccMail"},
      {"MS Mail", "", "", "MSMAIL", "MSMail"},
      {"LotusNotes", "LotusNotes", "LNVIM32.LOG", "NOTES", "LotusNotes"},
      {"Exchange", "", "", "EXCHANGE", "Exchange"},
      {"GroupWise", "", "", "GROUPWISE", "GroupWise"},
      {"FirstClass", "", "", "FIRSTCLASS", "FirstClass"},
  };
  // These rows appear whether or not the module is set up; without a DIR the count is 0.
  for (const Module& m : kModules) {
    const std::string d = dir(m.section);
    rows.push_back({m.text, m.logLink, *m.logFile ? log(d, m.logFile) : std::string(), true, CountFiles(d, "*.IDX"),
                    m.queue});
  }
  return rows;
}

// Collects the logs directory by directory: GATES first, then the Dir= lines in file order.
// ServeLogFile uses the same list to decide what may be read, so a directory added here also opens
// its logs to that page.
std::vector<LogFileEntry> LogFileTable(std::string_view gatewayDir, const SettingsSnapshot& settings, bool* opened) {
  std::vector<std::string> dirs = {GatewayPath(gatewayDir, "GATES")};
  if (opened != nullptr) *opened = settings.iniRead;
  // Without the INI text not even GATES is listed, and the caller learns the reason through
  // opened.
  if (!settings.iniRead) return {};
  // Goes through the raw lines rather than the profile, so that a Dir= in any section counts, also
  // in one this program does not know. The key must begin the line and have the equals sign right
  // behind it.
  for (const std::string& line : SplitTextLines(settings.iniText, 1999)) {
    if (!platform::text::StartsWithNoCase(line, "Dir=")) continue;
    std::string value = line.substr(4);
    platform::text::TrimTrailingBlanksInPlace(value);
    dirs.push_back(value);
  }
  std::vector<LogFileEntry> out;
  for (const std::string& d : dirs) {
    std::vector<fs::DirEntry> files = fs::FindFiles(d, "*.LOG");
    // Each directory's files are taken from the last found to the first.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
      if (!it->is_directory) out.push_back({it->name, JoinPath(d, it->name), it->size});
  }
  return out;
}

std::vector<LogFileEntry> TrackingFiles(std::string_view pattern) {
  std::vector<LogFileEntry> out;
  if (pattern.empty()) return out;
  // The pattern is a path with the beginning of a file name: "C:\\QOR\\TRACK\\TR" becomes
  // "C:\\QOR\\TRACK\\TR*.LOG", which is then split into the directory to search and the mask
  // "TR*.LOG".
  const std::string full = std::string(pattern) + "*.LOG";
  const std::string dir = fs::DirName(full);
  for (const fs::DirEntry& e : fs::FindFiles(dir, fs::BaseName(full)))
    if (!e.is_directory) out.push_back({e.name, dir.empty() ? e.name : JoinPath(dir, e.name), e.size});
  return out;
}

// "GATES\\QOR.LOG" becomes "GATES\\QOR_LOG"; a path with another ending or under four characters
// stays as it is. ServeLogFile turns the underscore back, so the two must change together.
std::string LogLinkPath(std::string_view path) {
  std::string out(path);
  if (out.size() >= 4 && out[out.size() - 4] == '.' && platform::text::EqualsNoCase(out.substr(out.size() - 3), "LOG"))
    out[out.size() - 4] = '_';
  return out;
}

[[noreturn]] void ServeSurveillancePage(RequestContext& c) {
  c.reply.SendHtmlHeader();
  PageSender page(c);
  page << "<HTML><HEAD><TITLE>Surveillance of QOR Gateway</TITLE>" << kRefresh << "</HEAD>\r\n" << kBodyTag
       << "\r\n<H1>Surveillance of QOR Gateway</H1>\r\n"
       << Bordered("<TH>Module</TH><TH>Date/Time</TH><TH>Queue</TH>");
  for (const SurveillanceRow& r : SurveillanceRows(c.state.GatewayDir(), *c.settings)) {
    page << "<TR><TD>";
    // The link is offered only if the file exists now. A row with a link name but no file says so,
    // and a row without a link name leaves the time blank.
    if (!r.logLink.empty() && !r.logFile.empty() && fs::Exists(r.logFile))
      page << "<A HREF=\"surv/log/" << r.logLink << "\">" << HtmlEscape(r.text) << "</A></TD><TD>"
           << FileTimeText(r.logFile);
    else if (!r.logLink.empty())
      page << HtmlEscape(r.text) << "</TD><TD>not written yet";
    else
      page << HtmlEscape(r.text) << "</TD><TD>";
    page << "</TD><TD>";
    if (r.hasQueue) page << "<A HREF=\"surv/queue/" << r.queueLink << "\">" << std::to_string(r.queueCount) << "</A>";
    page << "</TD></TR>\r\n";
  }
  page << "</TABLE>\r\n<P>\r\n";

  // The log files below the modules.
  bool opened = true;
  std::vector<LogFileEntry> logs = LogFileTable(c.state.GatewayDir(), *c.settings, &opened);
  if (!opened) c.state.Log().LogF(c.slot, 0, "Coundn't open %s", c.state.Path("QOR3.INI").c_str());
  page << Bordered("<TH>Logfile</TH><TH>Date/Time</TH><TH>Filesize</TH>");
  for (const LogFileEntry& e : logs) {
    // The table function keeps empty files; this page leaves them out.
    if (e.size == 0) continue;
    // The order matters: the path is first encoded for the URL, then the result is escaped for the
    // attribute it stands in.
    page << "<TR><TD><A HREF=\"surv/logfile/" << HtmlEscape(PercentEncode(LogLinkPath(e.path))) << "\">"
         << HtmlEscape(e.name) << "</A></TD><TD>" << FileTimeText(e.path) << "</TD><TD ALIGN=RIGHT>"
         << std::to_string(e.size) << "</TD></TR>\r\n";
  }
  page << "</TABLE>\r\n<P>";
  if (!c.settings->settings.trackingLogPattern.empty())
    page << "<A HREF=\"/admin/surv/tracking\">Show QOR Tracking files</A> ";
  page << "<A HREF=\"/\">Back</A></P>\r\n</BODY></HTML>\r\n";
  page.Flush();
  c.reply.End();
}

[[noreturn]] void ServeModuleLog(RequestContext& c, std::string_view name) {
  c.reply.SendTextHeader();
  const std::string path = ModuleLogPath(c, name);
  // An unknown name gets the header and an empty body. End does not come back, so the lines below
  // always have a path.
  if (path.empty()) c.reply.End();
  SendFileContents(c, path, LogWriter(name));
}

[[noreturn]] void ServeQueuePage(RequestContext& c, std::string_view name) {
  c.reply.SendHtmlHeader();
  PageSender page(c);
  // The name comes from the URL and is escaped once here, for both the title and the heading.
  const std::string title = "Files queued in " + HtmlEscape(name);
  page << "<HTML><HEAD><TITLE>" << title << "</TITLE>" << kRefresh << "</HEAD>\r\n" << kBodyTag << "\r\n<H1>"
       << title << "</H1>\r\n" << Bordered("<TH>File</TH><TH>Date/Time</TH>");
  // A name that is no queue gives the page with an empty table.
  for (const fs::DirEntry& e : QueueFiles(*c.settings, name)) {
    if (e.is_directory) continue;
    page << "<TR><TD>" << HtmlEscape(e.name) << "</TD><TD>" << TimeText(e.mtime) << "</TD></TR>\r\n";
  }
  page << "</TABLE></BODY>";
  page.Flush();
  c.reply.End();
}

// Decodes the link back into a path, checks its form, then compares it with the files the pages
// list at this moment. A refused path is logged and answered with the read error page.
[[noreturn]] void ServeLogFile(RequestContext& c, std::string_view linkPath) {
  std::string path = UrlDecode(linkPath);
  // Undoes LogLinkPath: with "QOR_LOG" the fourth character from the end becomes the full stop
  // again. Another name with an underscore there is changed too, but then fails the extension
  // test.
  if (path.size() >= 4 && path[path.size() - 4] == '_') path[path.size() - 4] = '.';
  const std::size_t dot = path.rfind('.');
  // The last full stop must begin exactly ".LOG", in any case, and a decoded path with a NUL
  // character is refused before the lists are searched.
  bool allowed = dot != std::string::npos && platform::text::EqualsNoCase(path.substr(dot), ".LOG") &&
                 path.find('\0') == std::string::npos;
  // Only the files the pages list: any other log of the machine stays unread.
  if (allowed) {
    allowed = false;
    for (const LogFileEntry& e : LogFileTable(c.state.GatewayDir(), *c.settings))
      if (SameFile(e.path, path)) allowed = true;
    for (const LogFileEntry& e : TrackingFiles(c.settings->settings.trackingLogPattern))
      if (!allowed && SameFile(e.path, path)) allowed = true;
  }
  if (!allowed) {
    c.state.Log().LogF(c.slot, 0, "Trying to open an illegal file : %s", path.c_str());
    // Ends the request; if control came back, the refused file would be sent below.
    c.reply.SendReadErrorPage(path);
  }
  c.reply.SendTextHeader();
  // No writer is named here: a listed file that has vanished since gets the plain "Could not open
  // file" text.
  SendFileContents(c, path);
}

[[noreturn]] void ServeTrackingPage(RequestContext& c) {
  const std::string& pattern = c.settings->settings.trackingLogPattern;
  // Every reply has its status line, also the one without a pattern.
  c.reply.SendHtmlHeader();
  PageSender page(c);
  if (!pattern.empty()) {
    page << "<HTML><HEAD><TITLE>QOR Tracking files</TITLE></HEAD>\r\n" << kBodyTag
         << "\r\n<H1>QOR Tracking files</H1>\r\n" << Bordered("<TH>Filename</TH><TH>File size</TH>");
    // Unlike the table on the surveillance page, this one shows files of size 0 as well.
    for (const LogFileEntry& e : TrackingFiles(pattern))
      page << "<TR><TD><A HREF=\"/admin/surv/logfile/" << HtmlEscape(PercentEncode(LogLinkPath(e.path))) << "\">"
           << HtmlEscape(e.name) << "</A></TD><TD ALIGN=RIGHT>" << std::to_string(e.size) << "</TD></TR>\r\n";
  }
  page << "</TABLE>\r\n<P><A HREF=\"/admin/surveillance\">Back</A></P>\r\n</BODY></HTML>\r\n";
  page.Flush();
  c.reply.End();
}

// Opens the file with retries, then sends it piece by piece. The caller's header is already out by
// then, so every failure can be told only as text in the body.
[[noreturn]] void SendFileContents(RequestContext& c, std::string_view path, std::string_view writer) {
  fs::File f;
  int rc = fs::kAccessDenied;
  // Only a denied access is tried again, since another program may hold the file for a moment. Any
  // other error leaves the loop at once, so a missing file costs no waiting.
  for (int i = 0; i < kOpenTries && rc != fs::kOk; ++i) {
    if (i > 0) platform::clock::Sleep(kRetryMillis);
    // Denies nothing to others, so that the module can go on writing its log while it is being
    // read.
    rc = fs::Open(path, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f);
    if (rc != fs::kOk && rc != fs::kAccessDenied) break;
  }
  if ((rc == fs::kFileNotFound || rc == fs::kPathNotFound) && !writer.empty()) {
    c.reply.Send(platform::display::DisplayPath(path) + " has not been written yet. It is written by " +
                 std::string(writer) + ".\r\n");
    c.reply.End();
  }
  if (rc != fs::kOk) {
    c.reply.Send("Could not open file : " + platform::display::DisplayPath(path));
    c.reply.End();
  }
  std::string piece(kFilePiece, '\0');
  // Holds one piece at a time, whatever the size of the log: 4500 bytes go out as 2000, 2000 and
  // 500, and the next read gives 0 and ends the loop.
  for (;;) {
    std::size_t got = 0;
    // Pieces already sent stay in the reply; the error text follows them.
    if (f.Read(piece.data(), kFilePiece, &got) != fs::kOk) {
      c.reply.Send("Error reading file : " + std::string(path));
      c.reply.End();
    }
    if (got == 0) break;
    std::string_view part(piece.data(), got);
    std::string sent(part);
    // Swaps each NUL for a blank, one for one: "a\\0b" goes out as "a b".
    std::replace(sent.begin(), sent.end(), '\0', ' ');
    c.reply.Send(sent);
  }
  // One blank closes every file that was read to its end, so even an empty log has a body of one
  // character.
  c.reply.Send(" ");
  c.reply.End();
}

}  // namespace qor::sitedesk
