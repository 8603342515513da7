#include "connectors/modem/pagelink/paging_session.h"

#include "connectors/modem/common/dial_script.h"
#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/common/settings_keys.h"
#include "connectors/modem/common/text_file.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"

#include <cstring>

namespace qor::connectors::pagelink {

namespace fs = platform::fs;
namespace serial = platform::serial;
using modem::TextFile;

namespace {

constexpr int kFirstOverflow = 10001;
constexpr int kLastOverflow = 99999;
// Test opens failing for another reason than "not found" (no folder, no
// rights) will not get better by trying further numbers.
constexpr int kMaxOtherFailures = 20;

const char kOriginal[] = "Original message:--------------------";
// Each recipient's outcome is added to the set's progress file (base +
// ".PRG" in OUT) as soon as it is known, so that a call that is ended (a
// kill) pages nobody twice but the one in flight. Its last line, once the
// set is done with, says how it ends: "End " + set name + " " + overflow
// number (0: none) + " " + the number of recipients not attempted.
const char kProgressExtension[] = ".PRG";
const char kEndMark[] = "End ";

// The complete lines of a progress file (a line cut by a kill is not one).
std::vector<std::string> ProgressLines(const std::string& path) {
  std::string text;
  std::vector<std::string> lines;
  if (fs::ReadFile(path, &text) != fs::kOk) return lines;
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    lines.push_back(text.substr(pos, end - pos));
  return lines;
}

bool AppendProgress(const std::string& path, const std::string& line) {
  fs::File file;
  if (fs::Open(path, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenAlways, &file) != fs::kOk)
    return false;
  bool ok = file.SeekEnd() == fs::kOk && file.Write(line + "\r\n") == fs::kOk;
  return file.Close() == fs::kOk && ok;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::string text;
  std::vector<std::string> lines;
  if (fs::ReadFile(path, &text) != fs::kOk) return lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

// The base name of a queue file: its name without the extension, eight
// characters at most.
std::string BaseName(const std::string& name) {
  std::string base = name.substr(0, name.rfind('.'));
  if (base.size() > 8) base.resize(8);
  return base;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace

bool PagingCopyFile(const std::string& source, const std::string& target, modem::ModemLog& log) {
  fs::File in, out;
  if (fs::Open(source, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &in) != fs::kOk) {
    log.Write("CopyFile: Error opening " + source);
    return false;
  }
  int rc = fs::Open(target, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kCreateAlways, &out);
  if (rc != fs::kOk) {
    log.Write("CopyFile: Error opening " + target + " " + std::to_string(rc));
    return false;
  }
  char block[2048];
  for (;;) {
    std::size_t got = 0;
    rc = in.Read(block, sizeof block, &got);
    if (rc == fs::kOk && got > 0) rc = out.Write(block, got);
    if (rc != fs::kOk) {
      log.Write("CopyFile: Error writing " + target + " " + std::to_string(rc));
      out.Close();
      fs::Remove(target);
      return false;
    }
    if (got == 0) break;
  }
  if (out.Close() != fs::kOk) {
    fs::Remove(target);
    return false;
  }
  return true;
}

std::optional<int> OverflowNumber(const std::string& outDir, modem::ModemLog& log) {
  int otherFailures = 0;
  for (int n = kFirstOverflow; n <= kLastOverflow && otherFailures < kMaxOtherFailures; ++n) {
    fs::File probe;
    int rc = fs::Open(fs::Join(outDir, "QOR" + std::to_string(n) + ".DAT"), fs::Access::kRead, fs::Share::kDenyNone,
                      fs::Disposition::kOpenExisting, &probe);
    if (rc == fs::kFileNotFound) return n;
    if (rc == fs::kOk || rc == fs::kAccessDenied)
      otherFailures = 0;   // the name is taken
    else
      ++otherFailures;
  }
  log.Write("No free overflow name in " + platform::display::DisplayPath(outDir));
  return std::nullopt;
}

PagingSession::PagingSession(const PagingSettings& settings, modem::ModemLog& log, modem::ModemLine& line,
                             modem::PortOpener opener)
    : s_(settings),
      log_(log),
      line_(line),
      opener_(std::move(opener)),
      protocols_(line, log),
      outDir_(fs::Join(settings.moduleDir, "OUT")),
      inDir_(fs::Join(settings.moduleDir, "IN")) {}

void PagingSession::FinishInterruptedSets() {
  for (const fs::DirEntry& e : fs::FindFiles(outDir_, std::string("*") + kProgressExtension)) {
    if (e.is_directory) continue;
    const std::string progressPath = fs::Join(outDir_, e.name);
    std::vector<std::string> lines = ProgressLines(progressPath);
    if (lines.empty() || lines.back().rfind(kEndMark, 0) != 0) continue;   // resumed when its set is served
    // "End <set> <overflow> <rest>"
    std::string mark = lines.back().substr(std::strlen(kEndMark));
    lines.pop_back();
    std::size_t a = mark.find(' '), b = a == std::string::npos ? a : mark.find(' ', a + 1);
    int overflow = 0, restCount = 0;
    if (b == std::string::npos || !modem::ParseWholeNumber(mark.substr(a + 1, b - a - 1), &overflow) ||
        !modem::ParseWholeNumber(mark.substr(b + 1), &restCount) || restCount < 0)
      continue;
    const std::string setName = mark.substr(0, a);
    if (setName.find_first_of("/\\") != std::string::npos || BaseName(setName) + kProgressExtension != e.name) continue;
    // Gone already: the ended call had got past its report.
    if (!fs::Exists(fs::Join(outDir_, setName))) {
      fs::Remove(progressPath);
      continue;
    }
    log_.Write("Finishing queue set " + setName + " of an earlier call");
    std::vector<std::string> all = ReadLines(fs::Join(outDir_, setName));
    std::vector<std::string> rest;
    if (static_cast<int>(all.size()) >= restCount)
      rest.assign(all.end() - restCount, all.end());
    FinishSet(setName, lines, rest, overflow, true);
  }
}

void PagingSession::Run() {
  line_.ClearFailure();
  FinishInterruptedSets();
  for (const Provider& p : ReadProviders(s_.copy)) {
    // Abort ends the whole call, the providers still to come included.
    if (line_.Aborted()) break;
    std::vector<std::string> sets;
    for (const fs::DirEntry& e : fs::FindFiles(outDir_, "*." + p.ext))
      if (!e.is_directory) sets.push_back(e.name);
    if (sets.empty()) continue;
    CallProvider(p, sets);
  }
}

std::vector<std::string> PagingSession::TextLines(const std::string& path) {
  std::vector<std::string> lines;
  TextFile file(path);
  if (modem::OpenTextFile(file, log_) != 0) return lines;
  std::string line;
  while (file.ReadLine(&line)) lines.push_back(line);
  modem::CloseTextFile(file, log_);
  return lines;
}

void PagingSession::CallProvider(const Provider& p, const std::vector<std::string>& sets) {
  log_.Write("Calling " + p.name);
  if (log_.DebugOn()) {
    log_.Write("Prot              : " + p.letter);
    log_.Write("Port              : " + p.port);
    log_.Write("Baudrate          : " + p.baud);
  }
  // A letter without a protocol would dial and serve nobody; its sets wait
  // for a setting that names one.
  if (!PagingProtocols::Known(p.letter)) {
    log_.Write("Protocol " + p.letter + " unknown: " + p.name + " is not called");
    return;
  }
  line_.ClearFailure();
  serial::LineSettings ls;
  ls.baud = 0;
  modem::ParseWholeNumber(p.baud, &ls.baud);
  const bool sevenBitLine = p.letter == "N" || p.letter == "V";
  ls.dataBits = sevenBitLine ? 7 : 8;
  ls.parity = sevenBitLine ? serial::Parity::kEven : serial::Parity::kNone;
  ls.stopBits = 1;
  ls.flow = serial::Flow::kRtsCts;
  log_.Write("Telephone #  : " + p.tel);
  // The trace holds every byte of the call: only in debug mode.
  std::unique_ptr<serial::Line> device = opener_(
      modem::ComNumberOf(p.port), ls, log_.DebugOn() ? fs::NativePath(fs::Join(s_.programDir, "APD.LOG")) : std::string());
  if (!device) {
    log_.Write("Error opening com port");
    return;
  }
  line_.Attach(device.get());
  line_.SetCallLimit(s_.callLimit);
  device->SetDtr(false);
  line_.Delay(1000, false);
  device->SetDtr(true);

  modem::DialScript script(modem::Dialect::kPagelink, line_, log_);
  bool opened = !p.init.empty() && script.Open(fs::Join(s_.programDir, p.init)) == 0;
  // A missing DEFAULT.SCR leaves an empty script.
  if (!opened) script.Open(fs::Join(s_.programDir, "DEFAULT.SCR"));
  line_.SetSevenBit(p.letter == "N");
  line_.SetStepLimit(s_.initLimit, "Initializing modem");
  modem::DialScript::Connect connect = script.RunConnectPart(s_.prefix + p.tel);
  line_.ClearStepLimit();
  script.Close();
  PagingProtocols::Context context;
  context.letter = p.letter;
  context.ext = p.ext;
  context.id = p.id;
  context.pw = p.pw;
  if (script.MLine().size() > 2) context.dialogue = script.MLine().substr(2);

  if (connect == modem::DialScript::Connect::kReachedM && !line_.Failure()) {
    log_.Write("Connected");
    line_.SetSevenBit(false);
    bool loggedIn = true;
    if (p.letter == "E") {
      line_.SetStepLimit(s_.answerLimit, "The answer of " + p.name);
      loggedIn = protocols_.CimdLogin(p.id, p.pw) != PagingProtocols::Login::kRefused;
      line_.ClearStepLimit();
    }
    if (p.letter == "N") line_.SetSevenBit(true);
    line_.ClearFailure();
    // A refused login serves nobody: every set stays as it was.
    if (loggedIn) {
      for (const std::string& set : sets)
        if (!ServeSet(p, context, set)) break;
    }
  }
  line_.SetSevenBit(false);
  // The hang-up has a bound of its own, even after the call's ran out.
  line_.SetCallLimit(0);
  line_.SetStepLimit(s_.initLimit, "Disconnecting");
  script.RunDisconnectPart();
  line_.ClearStepLimit();
  line_.Attach(nullptr);
  device.reset();
}

bool PagingSession::ServeSet(const Provider& p, PagingProtocols::Context& context, const std::string& setName) {
  const std::string base = BaseName(setName);
  const std::string recipientsPath = fs::Join(outDir_, setName);
  const std::string textPath = fs::Join(outDir_, base + ".DAT");
  const std::string progressPath = fs::Join(outDir_, base + kProgressExtension);
  // Without its text a set would page nothing as if it were a message.
  if (!fs::Exists(textPath)) {
    log_.Write("No text file " + fs::NativePath(textPath) + ": the queue set waits");
    return true;
  }
  TextFile recipients(recipientsPath);
  // Exclusively: a set the engine still writes waits for the next call.
  if (modem::OpenTextFile(recipients, log_, fs::Share::kDenyAll) != 0) return true;
  std::vector<std::string> all;
  std::string line;
  while (recipients.ReadLine(&line)) all.push_back(line);

  // The recipients an earlier call already served are not paged again.
  std::vector<std::string> outcomes = ProgressLines(progressPath);
  if (!outcomes.empty() && outcomes.back().rfind(kEndMark, 0) == 0) outcomes.pop_back();
  std::size_t next = outcomes.size() < all.size() ? outcomes.size() : all.size();
  if (next > 0) log_.Write("Queue set " + setName + ": " + std::to_string(next) + " recipients served before");

  int timeouts = 0;
  while (next < all.size() && context.counter < p.maxMsg && !line_.Aborted() &&
         !(p.letter == "V" && line_.Failure()) && timeouts < 2) {
    const std::string& recipient = all[next];
    std::string number;
    bool sent = false;
    if (!ValidNumber(p.letter, PagingProtocols::DialledNumber(context, recipient))) {
      // Refused before the line: it costs no place in the call.
      sent = protocols_.Serve(context, recipient, {}, &number);
    } else {
      ++context.counter;
      // One time-out does not fail the recipients after it.
      if (p.letter != "V") line_.ClearFailure();
      line_.SetStepLimit(s_.answerLimit, "The answer of " + p.name);
      sent = protocols_.Serve(context, recipient, TextLines(textPath), &number);
      line_.ClearStepLimit();
      timeouts = !sent && line_.Failure() && !line_.Aborted() ? timeouts + 1 : 0;
    }
    outcomes.push_back((sent ? "Message was sent to    : " : "Message was NOT sent to: ") + number);
    if (!AppendProgress(progressPath, outcomes.back()))
      log_.Write("Error writing file:" + fs::NativePath(progressPath));
    ++next;
  }
  const bool silent = timeouts >= 2;
  // A provider that stopped answering ends the call: the recipients not
  // tried yet wait for the next one.
  if (silent) log_.Write("No answer from " + p.name + " twice in a row: the call ends");
  modem::CloseTextFile(recipients, log_);

  std::vector<std::string> rest(all.begin() + static_cast<std::ptrdiff_t>(next), all.end());
  int overflow = 0;
  if (!rest.empty()) {
    if (std::optional<int> n = OverflowNumber(outDir_, log_)) overflow = *n;
  }
  // From here the set is done with; a kill from now on is finished at the
  // start of the next call, without paging anyone.
  AppendProgress(progressPath, kEndMark + setName + " " + std::to_string(overflow) + " " +
                                   std::to_string(rest.size()));
  FinishSet(setName, outcomes, rest, overflow, false);
  return context.counter < p.maxMsg && !line_.Aborted() && !silent;
}

void PagingSession::FinishSet(const std::string& setName, const std::vector<std::string>& outcomes,
                              const std::vector<std::string>& rest, int overflow, bool recovering) {
  const std::string base = BaseName(setName);
  const std::string ext = setName.substr(setName.rfind('.') + 1);
  const std::string recipientsPath = fs::Join(outDir_, setName);
  const std::string textPath = fs::Join(outDir_, base + ".DAT");
  // The recipients not attempted go to an overflow set; when that cannot be
  // made they stay in this one.
  bool keepSet = false;
  if (!rest.empty()) {
    keepSet = true;
    if (overflow > 0) {
      const std::string name = "QOR" + std::to_string(overflow);
      const std::string dat = fs::Join(outDir_, name + ".DAT");
      const std::string snd = fs::Join(inDir_, name + ".SND");
      const std::string overflowPath = fs::Join(outDir_, name + "." + ext);
      if (recovering && fs::Exists(overflowPath)) {
        keepSet = false;   // made before the call was ended
      } else if (PagingCopyFile(textPath, dat, log_)) {
        if (PagingCopyFile(fs::Join(inDir_, base + ".SND"), snd, log_)) {
          // The recipients file makes the set visible: written whole, last.
          int rc = modem::WriteThroughTemporary(overflowPath, Joined(rest));
          if (rc == fs::kOk) {
            keepSet = false;
          } else {
            log_.Write("Error Opening file:" + overflowPath + " (" + modem::IoErrorText(rc) + ")");
            fs::Remove(snd);
          }
        }
        if (keepSet) fs::Remove(dat);
      }
    }
  }

  std::string report;
  for (const std::string& o : outcomes) report += o + "\r\n";
  report += std::string(kOriginal) + "\r\n";
  for (const std::string& l : TextLines(textPath)) report += l + "\r\n";
  const std::string reportPath = fs::Join(inDir_, base + ".CHK");
  log_.Debug("Creating text file: " + reportPath);
  int rc = modem::WriteThroughTemporary(reportPath, report);
  if (rc != fs::kOk) log_.Write("Error Opening file:" + reportPath + " (" + modem::IoErrorText(rc) + ")");

  if (keepSet) {
    // Already cut to the rest when an ended call got this far.
    if (ReadLines(recipientsPath).size() != rest.size()) {
      rc = modem::WriteThroughTemporary(recipientsPath, Joined(rest));
      if (rc != fs::kOk)
        log_.Write("Error Opening file:" + recipientsPath + " (" + modem::IoErrorText(rc) + ")");
    }
  } else {
    TextFile rcp(recipientsPath), dat(textPath);
    if (fs::Exists(recipientsPath)) modem::EraseTextFile(rcp, log_);
    if (fs::Exists(textPath)) modem::EraseTextFile(dat, log_);
  }
  fs::Remove(fs::Join(outDir_, base + kProgressExtension));
}

}  // namespace qor::connectors::pagelink
