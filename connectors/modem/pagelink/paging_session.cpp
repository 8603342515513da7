#include "connectors/modem/pagelink/paging_session.h"

#include "connectors/modem/common/dial_script.h"
#include "connectors/modem/common/settings_keys.h"
#include "connectors/modem/common/text_file.h"
#include "platform/fs/fs.h"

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
  log.Write("No free overflow name in " + outDir);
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

void PagingSession::Run() {
  line_.ClearFailure();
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
  device->SetDtr(false);
  line_.Delay(1000, false);
  device->SetDtr(true);

  modem::DialScript script(modem::Dialect::kPagelink, line_, log_);
  bool opened = !p.init.empty() && script.Open(fs::Join(s_.programDir, p.init)) == 0;
  // A missing DEFAULT.SCR leaves an empty script.
  if (!opened) script.Open(fs::Join(s_.programDir, "DEFAULT.SCR"));
  line_.SetSevenBit(p.letter == "N");
  modem::DialScript::Connect connect = script.RunConnectPart(s_.prefix + p.tel);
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
    if (p.letter == "E") loggedIn = protocols_.CimdLogin(p.id, p.pw) != PagingProtocols::Login::kRefused;
    if (p.letter == "N") line_.SetSevenBit(true);
    line_.ClearFailure();
    // A refused login serves nobody: every set stays as it was.
    if (loggedIn) {
      for (const std::string& set : sets)
        if (!ServeSet(p, context, set)) break;
    }
  }
  line_.SetSevenBit(false);
  script.RunDisconnectPart();
  line_.Attach(nullptr);
  device.reset();
}

bool PagingSession::ServeSet(const Provider& p, PagingProtocols::Context& context, const std::string& setName) {
  const std::string base = BaseName(setName);
  const std::string recipientsPath = fs::Join(outDir_, setName);
  const std::string textPath = fs::Join(outDir_, base + ".DAT");
  TextFile recipients(recipientsPath);
  // Exclusively: a set the engine still writes waits for the next call.
  if (modem::OpenTextFile(recipients, log_, fs::Share::kDenyAll) != 0) return true;

  std::string report;
  std::string line;
  while (context.counter < p.maxMsg && !line_.Aborted() && !(p.letter == "V" && line_.Failure()) &&
         recipients.ReadLine(&line)) {
    ++context.counter;
    // One time-out does not fail the recipients after it.
    if (p.letter != "V") line_.ClearFailure();
    std::string number;
    bool sent = protocols_.Serve(context, line, TextLines(textPath), &number);
    report += (sent ? "Message was sent to    : " : "Message was NOT sent to: ") + number + "\r\n";
  }
  std::vector<std::string> rest;
  while (recipients.ReadLine(&line)) rest.push_back(line);
  modem::CloseTextFile(recipients, log_);

  // The recipients not attempted go to an overflow set; when that cannot be
  // made they stay in this one.
  bool keepSet = false;
  if (!rest.empty()) {
    keepSet = true;
    if (std::optional<int> n = OverflowNumber(outDir_, log_)) {
      const std::string name = "QOR" + std::to_string(*n);
      const std::string dat = fs::Join(outDir_, name + ".DAT");
      const std::string snd = fs::Join(inDir_, name + ".SND");
      if (PagingCopyFile(textPath, dat, log_)) {
        if (PagingCopyFile(fs::Join(inDir_, base + ".SND"), snd, log_)) {
          // The recipients file makes the set visible: written whole, last.
          int rc = fs::WriteFileAtomic(fs::Join(outDir_, name + "." + p.ext), Joined(rest));
          if (rc == fs::kOk) {
            keepSet = false;
          } else {
            log_.Write("Error Opening file:" + fs::Join(outDir_, name + "." + p.ext) + " (" +
                       modem::IoErrorText(rc) + ")");
            fs::Remove(snd);
          }
        }
        if (keepSet) fs::Remove(dat);
      }
    }
  }

  report += std::string(kOriginal) + "\r\n";
  for (const std::string& l : TextLines(textPath)) report += l + "\r\n";
  const std::string reportPath = fs::Join(inDir_, base + ".CHK");
  log_.Debug("Creating text file: " + reportPath);
  int rc = fs::WriteFileAtomic(reportPath, report);
  if (rc != fs::kOk) log_.Write("Error Opening file:" + reportPath + " (" + modem::IoErrorText(rc) + ")");

  if (keepSet) {
    rc = fs::WriteFileAtomic(recipientsPath, Joined(rest));
    if (rc != fs::kOk)
      log_.Write("Error Opening file:" + recipientsPath + " (" + modem::IoErrorText(rc) + ")");
  } else {
    TextFile rcp(recipientsPath), dat(textPath);
    modem::EraseTextFile(rcp, log_);
    modem::EraseTextFile(dat, log_);
  }
  return context.counter < p.maxMsg && !line_.Aborted();
}

}  // namespace qor::connectors::pagelink
