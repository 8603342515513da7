/*
 * Calls MCI Mail for the accounts in the settings, one after the other. CallMciAccount goes
 * through the alternatives of port, speed and telephone; OneTry opens the port, runs the dial
 * script and hands the connected line to Dialogue, which logs in, sends the waiting files and
 * fetches messages. Errors travel outward through the failure flag of the shared modem line, and a
 * dialogue that ends with it clear stops the retries. endProgram_ ends the whole run.
 */
#include "connectors/modem/mcilink/mci_call.h"

#include "connectors/modem/common/dial_script.h"
#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/common/settings_keys.h"
#include "connectors/modem/mcilink/mci_files.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/process_time.h"
#include "platform/fs/fs.h"

namespace qor::connectors::mcilink {

namespace fs = platform::fs;
namespace serial = platform::serial;
using modem::ModemLine;
using modem::TextFile;

namespace {

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A wait shows this many of its lines; a far end that floods the line costs
// the reading, not a log that grows with it.
constexpr int kShownLines = 50;
constexpr const char* kAnswer = "The answer of MCI Mail";

// Leading blanks are allowed before a number read from a line.
bool NumberOf(std::string_view text, int* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return modem::ParseWholeNumber(text, value);
}

}  // namespace

// Gives field n, counted from 1, of a list parted by slashes. The added slashes let a short list
// yield empty fields: "COM1/COM2" with n = 3 gives an empty string, which ends the loop over the
// ports.
std::string AlternativeField(const std::string& list, int n) {
  std::string rest = list + "///";
  for (int i = 1; i < n; ++i) {
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return {};
    rest.erase(0, slash + 1);
  }
  std::string field = rest.substr(0, rest.find('/'));
  return field == "NONE" ? std::string() : field;
}

std::vector<MciAccount> ReadMciAccounts(const std::vector<std::string>& copy) {
  std::vector<MciAccount> accounts;
  for (std::size_t h = 0; h < copy.size(); ++h) {
    if (!core::IsSectionHeaderWithPrefix(copy[h], "MCI:")) continue;
    MciAccount a;
    // The four characters of "MCI:" come off. The text that is left also names the account's
    // outbound files, so it is kept even when it is no number and number stays 0.
    a.text = core::NormalisedKey(core::SectionNameOfHeader(copy[h])).substr(4);
    int number = 0;
    a.number = modem::ParseWholeNumber(a.text, &number) ? number : 0;
    // Every account starts with empty login values: none takes another's.
    const core::SectionSpan section = core::SectionAt(copy, h, core::SectionEnd::kEmptyLine);
    for (std::size_t i = section.begin; i < section.end; ++i) {
      const std::string& line = copy[i];
      std::string key = core::NormalisedKey(line);
      // Receiving is on only when "ON" stands right after the "="; "on" or a blank before it
      // leaves it off.
      if (modem::KeyMatches(key, "RECEIVE"))
        a.receive = modem::ValueFromLine(line, "RECEIVE").substr(0, 2) == "ON";
      else if (modem::KeyMatches(key, "USERNAME"))
        a.userName = modem::ValueFromLine(line, "USERNAME");
      else if (modem::KeyMatches(key, "PW"))
        a.password = modem::ValueFromLine(line, "PW");
      else if (modem::KeyMatches(key, "PREFUSER"))
        a.prefUser = modem::ValueFromLine(line, "PREFUSER");
      else if (modem::KeyMatches(key, "ACCOUNTTYPE"))
        a.type = modem::ValueFromNormalised(key, "ACCOUNTTYPE");
    }
    accounts.push_back(std::move(a));
  }
  return accounts;
}

MciCall::MciCall(const MciSettings& settings, modem::ModemLog& log, ModemLine& line, modem::Schedule& schedule,
                 PortOpener opener)
    : s_(settings), log_(log), line_(line), schedule_(schedule), opener_(std::move(opener)) {
  line_.SetPutTimeout(s_.timeout);
}

// Gives false only when endProgram_ is set; an abort, a skipped account or a failed call still
// gives true.
bool MciCall::RunAccounts() {
  for (const MciAccount& a : ReadMciAccounts(s_.copy)) {
    // Abort ends the whole call; the next call starts with the first account.
    if (line_.Aborted()) break;
    if (a.type == "INACTIVE") {
      log_.Write("MCI account: " + std::to_string(a.number) + " is inactive");
      continue;
    }
    if (a.userName.empty() || a.password.empty()) {
      log_.Write("MCI account: " + std::to_string(a.number) + " has no USERNAME or PW and is not called");
      continue;
    }
    CallMciAccount(a);
    if (endProgram_) return false;
  }
  return true;
}

void MciCall::CallMciAccount(const MciAccount& a) {
  fs::File callLog;
  // Opened without truncating and moved to its end, so entries add up over the calls. A log that
  // cannot be opened does not hold up the call.
  if (fs::Open(fs::Join(s_.moduleDir, "QOR3MCIB.LOG"), fs::Access::kWrite, fs::Share::kDenyWrite,
               fs::Disposition::kOpenAlways, &callLog) == fs::kOk &&
      callLog.SeekEnd() == fs::kOk)
    callLog.Write("MCI Account " + std::to_string(a.number) + "\r\n");
  int alternative = 0;
  int tries = 0;
  // A stop still set from the account before would keep the inner loop from making a single try.
  line_.ClearStop();
  // tries also carries the outcome. 3 means three failed tries and leads on to the next
  // alternative; 4 (the port did not open) and 5 (the dialogue was completed) end both loops.
  while (!AlternativeField(s_.port, alternative + 1).empty() && tries <= 3) {
    ++alternative;
    line_.SetSevenBit(true);
    tries = 0;
    while (tries < 3 && !line_.Stop()) {
      OneTry(a, alternative, &tries);
      if (endProgram_) return;
    }
  }
  log_.Write("Waiting for next call time");
  callLog.Close();
  // Reached with 3 only when the last alternative used up its tries, so a port that would not open
  // sends no such notice.
  if (tries == 3 && !line_.Stop())
    WriteMciReceipt(s_.moduleDir, log_, a.userName, a.userName, "Problems connecting to MCI account " + a.text,
                    "For some reason QOR was not able to contact MCI Mail.");
}

void MciCall::OneTry(const MciAccount& a, int alternative, int* tries) {
  const std::string port = AlternativeField(s_.port, alternative);
  const std::string baud = AlternativeField(s_.baud, alternative);
  log_.Write("Calling MCI account " + a.text);
  if (log_.DebugOn()) {
    log_.Write(a.type == "REMS" ? "Account Type      : REMS" : "Account Type      : Single");
    log_.Write("Alternative       : " + std::to_string(alternative));
    log_.Write("Try               : " + std::to_string(*tries + 1));
    log_.Write("Port              : " + port);
    log_.Write("Baudrate          : " + baud);
  }
  line_.ClearFailure();
  serial::LineSettings ls;
  // Set beforehand because NumberOf writes nothing when the field is empty.
  ls.baud = 0;
  NumberOf(baud, &ls.baud);
  ls.dataBits = AlternativeField(s_.dataBits, alternative) == "7" ? 7 : 8;
  const std::string parity = AlternativeField(s_.parity, alternative);
  // Only the first letter counts, so "E" and "EVEN" are the same; an empty or unknown field means
  // no parity.
  const char p = parity.empty() ? ' ' : parity[0];
  ls.parity = p == 'E' ? serial::Parity::kEven
              : p == 'M' ? serial::Parity::kMark
              : p == 'O' ? serial::Parity::kOdd
              : p == 'S' ? serial::Parity::kSpace
                         : serial::Parity::kNone;
  ls.stopBits = AlternativeField(s_.stopBits, alternative) == "2" ? 2 : 1;
  ls.flow = serial::Flow::kXonXoff;
  const bool lineSevenBit = ls.dataBits == 7;
  const std::string telephone = AlternativeField(s_.tel, alternative);
  log_.Debug("Telephone #  : " + telephone);

  const int comNumber = modem::ComNumberOf(port);
  // The trace holds every byte of the call: only in debug mode.
  std::unique_ptr<serial::Line> device =
      opener_(comNumber, ls, log_.DebugOn() ? fs::NativePath(fs::Join(s_.programDir, "APD.LOG")) : std::string());
  if (!device) {
    log_.Write("Error opening com port");
    *tries = 4;
    // Brings the next call forward: with an interval of 10 the counter becomes 540, and the call
    // is due 61 ticks later, when it passes 600.
    schedule_.SetCounter((schedule_.Interval() - 1) * 60);
    return;
  }
  line_.Attach(device.get());
  line_.SetCallLimit(s_.callLimit);
  modem::DialScript script(modem::Dialect::kMcilink, line_, log_);
  if (script.Open(fs::Join(s_.programDir, AlternativeField(s_.scriptFile, alternative))) != 0) {
    log_.Write("Error opening Script File");
    line_.SetCallLimit(0);
    // The device is destroyed on return, so line_ has to let go of it first.
    line_.Attach(nullptr);
    // A script that cannot be opened ends the program instead of leading to the next alternative.
    endProgram_ = true;
    return;
  }
  line_.SetStepLimit(s_.initLimit, "Initializing modem");
  modem::DialScript::Connect connect = script.RunConnectPart(telephone);
  line_.ClearStepLimit();
  if (connect == modem::DialScript::Connect::kReachedM) {
    // From here the line follows the data bits of this alternative.
    line_.SetSevenBit(lineSevenBit);
    script.Close();
    // The dialogue leaves the failure flag clear only when it ended with "/TERM".
    Dialogue(a);
    if (!line_.Failure()) *tries = 4;
  } else {
    script.Close();
  }
  // Turns the 4 of a completed dialogue into 5, and counts a failed try from 0 to 1.
  ++*tries;
  // The flag has been evaluated above; the disconnect part starts with it clear.
  line_.ClearFailure();
  log_.Write("Disconnecting");
  // The hang-up has a bound of its own, even after the call's ran out.
  line_.SetCallLimit(0);
  line_.SetStepLimit(s_.initLimit, "Disconnecting");
  script.RunDisconnectPart();
  line_.ClearStepLimit();
  // line_ holds a plain pointer, so it is detached before the device is destroyed.
  line_.Attach(nullptr);
  device.reset();
  line_.ClearFailure();
}

// Skips empty lines. Each read has its own timeout, so the step limit is what bounds a far end
// that sends nothing but empty lines.
bool MciCall::ReadNonEmpty(std::string* line) {
  line_.SetStepLimit(s_.answerLimit, kAnswer);
  do {
    *line = line_.ReadModemLine(s_.timeout);
  } while (line->empty() && !line_.Failure());
  line_.ClearStepLimit();
  return !line_.Failure();
}

void MciCall::ShowLine(const std::string& text, bool always, int* shown) {
  if (!always && !log_.DebugOn()) return;
  if (*shown < kShownLines)
    log_.Write(text);
  else if (*shown == kShownLines)
    log_.Write("(further lines not shown)");
  ++*shown;
}

bool MciCall::ReadLinesUntil(std::string_view until, bool always) {
  line_.SetStepLimit(s_.answerLimit, kAnswer);
  int shown = 0;
  for (;;) {
    std::string l = line_.ReadModemLine(s_.timeout);
    if (line_.Failure()) break;
    ShowLine(l, always, &shown);
    // The awaited text may stand anywhere in the line, and that line is consumed too.
    if (Contains(l, until)) break;
  }
  line_.ClearStepLimit();
  return !line_.Failure();
}

// The early returns all leave the failure flag set, which makes OneTry count a failed try; only
// the way through to the end clears it.
void MciCall::Dialogue(const MciAccount& a) {
  log_.Write("Logging in to MCI Mail");
  line_.SendModemText(a.userName);
  line_.SendModemText("/dvdvz:TLYR/");
  // The trace is masked for the password alone and takes up again right after it.
  if (serial::Line* l = line_.Line()) l->SetTraceMasked(true);
  line_.SendModemText(a.password);
  if (serial::Line* l = line_.Line()) l->SetTraceMasked(false);
  line_.PutModemChar('\r');
  line_.SetRunningSum(0);
  auto fail = [this] { line_.SetFailure(); };
  if (AwaitMciReply("/REPLY INIT 100", 60) > 0) return fail();
  ReadLinesUntil("/END REPLY", true);
  line_.SetRunningSum(0);
  if (line_.Failure()) return;
  // For account 1 the pattern is "M1.*"; the dot keeps out the files of account 12.
  SendOutboundFiles("M" + a.text + ".*", a);
  if (line_.Failure()) return;
  if (a.receive) {
    line_.SendModemLine("/TURN*ZZZZ");
    line_.SetRunningSum(0);
    if (AwaitMciReply("/REPLY TURN 100", 60) > 0) return fail();
    // Lines skipped while waiting would have counted too, so the sum is set to what the reply
    // alone gives: 981 for its text and 23 for CR LF. The checksum of "/END REPLY" is tested on
    // top of it.
    line_.SetRunningSum(1004);   // "/REPLY TURN 100" with its CR LF
    if (AwaitMciReply("/END REPLY", 60) > 0) return fail();
    if (AwaitMciReply("/COMMENT", 60) > 0) return fail();
    if (!ReadLinesUntil("/END COMMENT", false)) return;
    line_.SetRunningSum(0);
    line_.SendModemLine("/REPLY COMMENT 100");
    line_.SendModemLine("/END REPLY*ZZZZ");
    std::string command;
    ReceiveMciMessages(a, &command);
    if (line_.Failure()) return;
    // A comment that comes back in command is read to its end and answered like the first one.
    if (command.rfind("/COMMENT", 0) == 0) {
      ReadLinesUntil("/END", false);
      line_.SetRunningSum(0);
      if (line_.Failure()) return;
      line_.SendModemLine("/REPLY COMMENT 100");
      line_.SendModemLine("/END REPLY*ZZZZ");
    }
    AwaitMciReply("/TURN", 60);
    // The messages have been received by now, so a missing "/TURN" does not fail the call; the
    // session is closed in the usual way.
    line_.ClearFailure();
    line_.SendModemLine("/REPLY TURN 100");
    line_.SendModemLine("/END REPLY*ZZZZ");
  }
  line_.SendModemLine("/TERM*ZZZZ");
  // Must come last: OneTry takes the clear flag as success and does not call the account again.
  line_.ClearFailure();
}

// Gives 0 for the expected line, 10 when the line failed, 2 for a wrong checksum, 1 for a refusal
// without a readable number, and otherwise MCI Mail's own code.
int MciCall::AwaitMciReply(const std::string& expected, int seconds) {
  const bool reply = expected.rfind("/REPLY ", 0) == 0;
  // Any "/REPLY " line ends the wait, so a refusal is seen at once: awaiting "/REPLY TURN 100",
  // the line "/REPLY TURN 305" gives 305 and not a timeout.
  const std::string awaited = reply ? std::string("/REPLY ") : expected;
  std::string l;
  // However the far end paces its lines, the answer has a bound as a whole.
  line_.SetStepLimit(s_.answerLimit, kAnswer);
  // Clears the step limit on whichever return is taken; reading the error text below still falls
  // under it.
  struct ClearStep {
    ModemLine& line;
    ~ClearStep() { line.ClearStepLimit(); }
  } clearStep{line_};
  int shown = 0;
  for (;;) {
    l = line_.ReadModemLine(seconds);
    if (line_.Failure() || Contains(l, awaited)) break;
    ShowLine("MCI: " + l, false, &shown);
  }
  if (line_.Failure() || l.empty()) return 10;
  log_.Debug("MCI: " + l);
  if (l[0] != '/') return 0;
  if (reply) {
    if (Contains(l, expected)) return 0;
    int code = 0;
    const bool numeric = NumberOf(l.size() >= 3 ? std::string_view(l).substr(l.size() - 3) : l, &code);
    std::string text = "MCI Mail error code: " + (numeric ? std::to_string(code) : std::string("Unknown"));
    std::size_t kept = 0;
    // The reply is read up to its "/E" line even when nothing is kept, so that its remaining lines
    // are not taken for the answer to the next command.
    for (;;) {
      // The report keeps the error's first lines, not a flood.
      if (numeric && code / 100 == 3 && kept < kShownLines) {
        log_.Debug(text);
        // report_ is null outside SendOutboundFile, for instance during the login; only codes 300
        // to 399 get their text in here.
        if (report_) *report_ += "901 " + text + "\r\n";
        ++kept;
      }
      text = line_.ReadModemLine(seconds);
      if (line_.Failure() || text.rfind("/E", 0) == 0) break;
    }
    return numeric ? code : 1;
  }
  // A star five characters from the end announces a checksum of four digits; a line without it is
  // accepted unchecked.
  if (l.size() >= 5 && l[l.size() - 5] == '*') return CheckLineChecksum(l) ? 0 : 2;
  return 0;
}

// The checksum is the sum of all bytes before its own four digits, in hexadecimal. From a sum of
// 0, "/END REPLY*" adds up to 732, which is 02DC. The running sum also holds the four digits (233)
// and CR LF (23), so both sides come to 988.
bool MciCall::CheckLineChecksum(const std::string& line) {
  std::string_view four = line.size() >= 4 ? std::string_view(line).substr(line.size() - 4) : std::string_view(line);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < four.size(); ++i) {
    char c = four[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // The first digit is shifted by 12 bits, the last by 0; a character that is no digit or
    // capital A to F adds only its byte.
    if (d >= 0) value += static_cast<std::uint32_t>(d) << (4 * (3 - i));
    value += static_cast<unsigned char>(c);
  }
  const bool ok = ((value + 23) & 0xFFFF) == (line_.RunningSum() & 0xFFFF);
  // Whatever the result, the next line starts from 0.
  line_.SetRunningSum(0);
  return ok;
}

void MciCall::ReportSendError(int result) {
  std::string closing;
  switch (result) {
    case 1:
      log_.Write("Timed out");
      closing = "901 Communication with MCI Mail timed out";
      break;
    case 2:
      log_.Write("Checksum error");
      closing = "901 Checksum error";
      break;
    case 310:
      // No closing line is needed here, as AwaitMciReply has already put the text of a 3xx code
      // into the report.
      log_.Write("Envelope Error");
      break;
    default:
      log_.Write("MCI Error Code:" + std::to_string(result));
      closing = "901 MCI Error Code: " + std::to_string(result);
      break;
  }
  if (report_ && !closing.empty()) *report_ += closing + "\r\n";
  // Makes Dialogue give up, so that OneTry hangs up and counts a failed try.
  line_.SetFailure();
}

void MciCall::SendOutboundFiles(const std::string& pattern, const MciAccount& a) {
  const std::string outDir = fs::Join(s_.moduleDir, "OUT");
  int count = 0;
  for (const fs::DirEntry& e : fs::FindFiles(outDir, pattern)) {
    // A file that failed is passed over by the following tries, so it does not block those behind
    // it.
    if (e.is_directory || failedThisCall_.count(e.name) != 0) continue;
    {
      // A file the engine still holds is left for a later call.
      fs::File probe;
      // The probe has a block of its own so that its exclusive hold is over before
      // SendOutboundFile opens the same file.
      if (fs::Open(fs::Join(outDir, e.name), fs::Access::kReadWrite, fs::Share::kDenyAll,
                   fs::Disposition::kOpenExisting, &probe) != fs::kOk)
        continue;
    }
    if (!SendOutboundFile(e.name, a, ++count)) return;
  }
}

bool MciCall::SendOutboundFile(const std::string& name, const MciAccount& a, int count) {
  TextFile out(fs::Join(fs::Join(s_.moduleDir, "OUT"), name));
  log_.Write("Sending message " + std::to_string(count));
  // A file that cannot be opened stays where it is, and true lets the next one be sent.
  if (modem::OpenTextFile(out, log_) != 0) return true;
  const std::string stamp = OutboundStamp(out.Path());
  // The report is put in ERROR only when the failure is known: a call that
  // ends any other way (a kill) leaves no report for a message that may
  // well have been delivered.
  std::string report;
  // AwaitMciReply and ReportSendError write through this pointer into a local, so both ways out
  // below set it back to null.
  report_ = &report;
  struct Receipt {
    std::string line, subject, text;
  };
  std::vector<Receipt> receipts;
  std::string line;
  bool more = out.ReadLine(&line);
  // The lines before the first one with a slash go into the report and the log but are not sent.
  for (; more && line.rfind("/", 0) != 0; more = out.ReadLine(&line)) {
    report += line + "\r\n";
    log_.Write("From: " + (line.size() > 4 ? line.substr(4) : std::string()));
  }
  int result = 0;
  for (; more && result == 0 && !line_.Failure(); more = out.ReadLine(&line)) {
    // A line that starts with "_/" is an instruction to this code; every other line is sent as it
    // stands.
    if (line.rfind("_/", 0) != 0) {
      line_.SendModemLine(line);
      report += "900 " + line + "\r\n";
    } else if (line.rfind("_/RECEIPT TO:", 0) == 0) {
      // The two lines that follow are the receipt's subject and text. Receipts are held back until
      // delivery is certain.
      Receipt r{line, {}, {}};
      out.ReadLine(&r.subject);
      out.ReadLine(&r.text);
      receipts.push_back(std::move(r));
    } else {
      // Without its underscore the line is what MCI Mail must answer: "_/END REPLY" waits for
      // "/END REPLY". A result above 0 ends the loop.
      result = AwaitMciReply(line.substr(1), 60);
      core::SleepMilliseconds(500);
    }
  }
  // A line that failed under the sending (dropped, no room) is no delivery.
  if (result == 0 && line_.Failure()) result = 10;
  modem::CloseTextFile(out, log_);
  const std::string errorDir = fs::Join(s_.moduleDir, "ERROR");
  std::optional<std::string> linked = LinkedReport(s_.moduleDir, name, stamp);

  if (result == 0) {
    // Delivered: receipts, then no report of an earlier failure, then the file.
    for (const Receipt& r : receipts) WriteMciReceipt(s_.moduleDir, log_, a.userName, r.line, r.subject, r.text);
    if (linked) {
      TextFile old(fs::Join(errorDir, *linked));
      modem::EraseTextFile(old, log_);
    }
    UnlinkReport(s_.moduleDir, name);
    modem::EraseTextFile(out, log_);
    report_ = nullptr;
    return true;
  }

  // Comes before the report is written, because it adds the closing line.
  ReportSendError(result);
  report_ = nullptr;
  // MCI Mail refused the message with an error code of its own: sending it
  // again changes nothing. Anything else (no answer, a garbled one, a bad
  // checksum, a dropped line) may pass at the next call.
  const bool refused = result != 1 && result != 2 && result != 10;
  fs::MakeDirectory(errorDir);
  // A message that failed before gets its earlier report replaced, so repeated failures leave one
  // report.
  std::optional<std::string> reportName = linked;
  // The name has to be free with the temporary ending as well, since WriteThroughTemporary uses
  // both.
  if (!reportName) reportName = UniqueName(errorDir, {"", modem::kTemporaryExtension}, NameTest::kExists, log_);
  if (reportName) {
    // The link first: a report is never left that a delivery could not find.
    LinkReport(s_.moduleDir, name, stamp, *reportName);
    const std::string path = fs::Join(errorDir, *reportName);
    log_.Debug("Creating text file: " + path);
    int rc = modem::WriteThroughTemporary(path, report);
    if (rc != 0) log_.Write("Error Opening file:" + path + " (" + modem::IoErrorText(rc) + ")");
  }
  if (refused) {
    core::SleepMilliseconds(500);
    // The message goes before its link: if the program ends in between, no message is left whose
    // report could not be found.
    modem::EraseTextFile(out, log_);
    UnlinkReport(s_.moduleDir, name);
  } else {
    failedThisCall_.insert(name);
    log_.Write("Message kept for the next call: " + fs::NativePath(out.Path()));
  }
  // Ends the sending for this try, the failure flag being set.
  return false;
}

}  // namespace qor::connectors::mcilink
