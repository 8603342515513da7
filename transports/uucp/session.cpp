/*
 * Runs one UUCP call from dial-up to delivery. RunSession clears leftovers, lists the queued pairs
 * in OutDir, logs on and then takes turns with the host: MasterPhase sends jobs, RequestHangUp
 * offers to end, and SlaveLoop receives until the host offers the same. Commands and file data go
 * through protocol_, which exists only once the handshake has settled on protocol t. Received
 * files collect in InDir, and after the final handshake ExecuteReceivedJobs turns them into pairs
 * of envelope and data. A queued pair is deleted only after the host has accepted both files made
 * from it.
 */
#include "transports/uucp/session.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fs/fs.h"
#include "transports/common/gmt_date.h"
#include "transports/common/pairs.h"
#include "transports/common/ras_share.h"
#include "platform/text/text.h"

namespace qor::transports::uucp {

namespace fs = platform::fs;

namespace {


// '<' first and '>' last become blanks, then the text is trimmed again.
std::string StripAngles(std::string text) {
  text = std::string(platform::text::TrimBlanks(text));
  // front() and back() need a character. "<>" passes here and ends as "", so an empty TO adds no
  // recipient and an empty FROM fails for want of an '@'.
  if (text.empty()) return text;
  if (text.front() == '<') text.front() = ' ';
  if (text.back() == '>') text.back() = ' ';
  return std::string(platform::text::TrimBlanks(text));
}

std::string WithExtension(std::string_view path, std::string_view ext) {
  std::string base = PairBaseName(path);
  return base + "." + std::string(ext);
}

}  // namespace

// The id is up to 8 characters of the node name plus the queued name without its first four: node
// "nimbus" and QOR00001.DAT give "nimbus0001". QOR10001.DAT gives the same id, which is why
// MasterPhase keeps a set of those used. A name of four characters or fewer adds nothing.
std::string MakeJobId(std::string_view nodeName, std::string_view queuedName) {
  std::string name = PairBaseName(fs::BaseName(queuedName));
  std::string rest = name.size() > 4 ? name.substr(4) : std::string();
  return std::string(nodeName.substr(0, 8)) + rest;
}

// Keywords match in any case, while the address is cut from the original line and keeps its own. A
// FROM without '@' fails the whole envelope and leaves *out untouched. A missing FROM still
// returns true with empty fields, which MasterPhase then refuses.
bool ReadRcpFile(std::string_view path, QueuedEnvelope* out) {
  std::string text;
  if (fs::ReadFile(path, &text) != fs::kOk) return false;
  QueuedEnvelope env;
  for (const std::string& line : SplitPairLines(text)) {
    std::string upper = platform::text::UpperAscii(line);
    if (upper.starts_with("FROM:")) {
      std::string address = StripAngles(line.substr(5));
      std::size_t at = address.find('@');
      if (at == std::string::npos) return false;
      env.senderAddress = address;
      env.userName = address.substr(0, at);
    } else if (upper.starts_with("TO:")) {
      std::string address = StripAngles(line.substr(3));
      if (!address.empty()) env.recipients.push_back(address);
    }
  }
  *out = std::move(env);
  return true;
}

bool AnyRecipient(const std::vector<std::string>& recipients) {
  for (const std::string& r : recipients)
    if (!platform::text::TrimBlanks(r).empty()) return true;
  return false;
}

std::string BuildExecuteFile(std::string_view userName, std::string_view nodeName,
                             std::string_view jobId, const std::vector<std::string>& recipients) {
  std::string user(userName), node(nodeName), id(jobId);
  std::string text = "R " + user + " " + node + "\nU " + user + " " + node + "\nF D." + id +
                     "r\nI D." + id + "r\nZ\nC rmail";
  for (const std::string& r : recipients) text += " " + r;
  text += "\n";
  return text;
}

// The date is cut or padded on the left to exactly 40 characters, so the line's length depends on
// the address alone: 5 + 11 + 1 + 40 + 1 = 58 bytes for an 11-character address. A restart offset
// counts this line too, and so still meets the same file byte in a later call with another date.
std::string BuildFromLine(std::string_view senderAddress, std::string_view date) {
  std::string d(date.substr(0, 40));
  if (d.size() < 40) d.insert(0, 40 - d.size(), ' ');
  return "From " + std::string(senderAddress) + " " + d + "\n";
}

std::vector<std::string> SplitCommandWords(std::string_view command) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && platform::text::IsSpaceOrTab(command[i])) ++i;
    std::size_t b = i;
    while (i < command.size() && !platform::text::IsSpaceOrTab(command[i])) ++i;
    if (i > b) words.emplace_back(command.substr(b, i - b));
  }
  return words;
}

// "D.nimbus0001r" gives "nimbus0001r", and "X.nimbus0001r" gives the same name with execute set.
// Directories sent by the host are dropped first, so the result is a bare name for InDir.
bool StripFilePrefix(std::string_view hostName, HostFileName* out) {
  std::string name = fs::BaseName(hostName);
  HostFileName r;
  r.execute = !name.empty() && name[0] == 'X';
  if (name.size() >= 2 && name[1] == '.') name.erase(0, 2);
  // Tested after the prefix is gone, since "D..." only then turns into "..".
  if (name.empty() || name == "." || name == "..") return false;
  // The name reaches file names, the log and the window: no control bytes.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  r.name = name;
  *out = std::move(r);
  return true;
}

std::vector<std::string> ParseRmailRecipients(std::string_view text) {
  return SplitCommandWords(text);
}

// Base 0 takes the number as C would write it: "0x200" and "512" both give 512, and "010" gives 8.
// Empty text or text without a number gives 0, a start from the beginning. A negative value passes
// through and is raised to 0 by GetSendFileAnswer.
std::int64_t ParseOffset(std::string_view text) {
  std::string t(platform::text::TrimBlanks(text));
  if (t.empty()) return 0;
  return std::strtoll(t.c_str(), nullptr, 0);
}

// ---- CUUCPSession ------------------------------------------------------------------

CUUCPSession::CUUCPSession(const UucpSettings& settings, CDataLink& link, UucpLogger& log,
                           EndHooks hooks, RasShare* dialUp)
    : settings_(settings), link_(link), log_(log), hooks_(std::move(hooks)), dialUp_(dialUp) {}

CUUCPSession::~CUUCPSession() = default;

// On false RunSession skips the call itself but still goes through its end hooks, so a failed
// dial-up counts as a finished call.
bool CUUCPSession::DialUpForCall() {
  // No share: as one not initialised.
  RasShare none;
  RasShare& ras = dialUp_ != nullptr ? *dialUp_ : none;
  ras.TouchIdle();
  if (ras.IsConnected()) {
    log_.LogMessage(0, "Dailup ready.");
    return true;
  }
  log_.LogMessage(0, "Connecting to: %s", settings_.dialEntry.c_str());
  switch (ras.DialShared()) {
    case kRasUp:
      ras.TouchIdle();
      log_.LogMessage(0, "Dailup ready.");
      return true;
    case kRasNotInitialised:
      log_.LogMessage(0, "Connect error: Trouble with ras library");
      return false;
    case kRasNoDialMutex:
      log_.LogMessage(0, "Connect error: Internal mutex error");
      return false;
    default:
      log_.LogMessage(0, "Connect error: %s", ras.ErrorText().c_str());
      return false;
  }
}

void CUUCPSession::RunSession() {
  log_.LogMessage(0, "Starting new UUCP session.");
  // Done before anything can fail, so leftovers of an earlier call go away even when the line
  // cannot be dialled.
  SweepCutPublishes();
  if (!settings_.dialUp || DialUpForCall()) {
    BuildSendList();
    try {
      char letter = 0;
      // The order matters: no handshake without a logon, and letter is set by the handshake before
      // it is compared. With another letter than 't' the call ends without a final handshake.
      if (link_.Logon() && link_.InitialHandShake(&letter) && letter == 't') {
        protocol_ = std::make_unique<CProtocolT>(settings_, link_);
        bool over = false;
        bool failed = false;
        while (!over && !failed) {
          MasterPhase();
          switch (RequestHangUp()) {
            case HangUpResult::kSlave:
              switch (SlaveLoop()) {
                case SlaveResult::kFailed: failed = true; break;
                case SlaveResult::kGoOnMaster: break;
                case SlaveResult::kOver: over = true; break;
              }
              break;
            case HangUpResult::kOver:
            case HangUpResult::kFailed:
              over = true;
              break;
          }
        }
        // After a failed slave phase or a link error neither step runs. Execute files that have
        // arrived stay in InDir, where the next call that gets this far finds them.
        if (over) {
          link_.FinalHandShake();
          ExecuteReceivedJobs();
        }
      }
    } catch (const CDataLinkError& e) {
      log_.LogMessage(0, "The UUCP session was stopped by an error!");
      log_.LogText(0, e.ErrorText());
    }
  }
  // Reached after a failed dial-up, a refused logon and a link error alike; otherwise the owner
  // would go on counting the call as running. Either hook may be empty.
  if (hooks_.clearBusy) hooks_.clearBusy();
  log_.LogMessage(0, "UUCP session ready.");
  if (hooks_.markCallTime) hooks_.markCallTime();
}

bool CUUCPSession::BuildSendList() {
  log_.LogMessage(1, "Starting to look for file to send.");
  // Built afresh each time, because SlaveLoop calls this again during the call to find jobs queued
  // since.
  sendList_.clear();
  if (settings_.receiveOnly) return true;
  for (const fs::DirEntry& e : fs::FindFiles(settings_.OutDir(), "*.DAT")) {
    if (e.is_directory) continue;
    std::string dat = fs::Join(settings_.OutDir(), e.name);
    log_.LogText(3, "Found: " + dat);
    // A pair counts only when both files can be opened exclusively, so one without its envelope,
    // or with a file still held by its writer, waits for a later look.
    if (CanOpenExclusive(WithExtension(dat, "RCP")) && CanOpenExclusive(dat)) {
      log_.LogMessage(2, "Adding:%s: to send list.", e.name.c_str());
      sendList_.push_back(e.name);
    }
  }
  if (sendList_.empty()) {
    log_.LogMessage(1, "No Files to send.");
    return false;
  }
  return true;
}

bool CUUCPSession::Send(const std::string& command) { return protocol_->SendCommandLine(command) != 0; }

void CUUCPSession::MasterPhase() {
  log_.LogMessage(1, "Enter master mode.");
  while (!sendList_.empty()) {
    std::string name = sendList_.front();
    // Taken off before any check, so that each continue below moves on to the next job and the
    // loop ends.
    sendList_.erase(sendList_.begin());
    std::string dat = fs::Join(settings_.OutDir(), name);
    std::int64_t size = 0;
    fs::GetFileSize(dat, &size);
    log_.LogMessage(0, "Starting to send %s. Filesize=%d.", name.c_str(), static_cast<int>(size));
    QueuedEnvelope env;
    if (!ReadRcpFile(WithExtension(dat, "RCP"), &env)) {
      log_.LogMessage(0, "Could not read the RCP file %s. Cant send the file.", name.c_str());
      continue;
    }
    if (env.userName.empty()) {
      log_.LogMessage(0, "Invalid 'From Username' . Cant send the file:%s.", name.c_str());
      continue;
    }
    if (env.senderAddress.empty()) {
      log_.LogMessage(0, "Invalid 'From Address' . Cant send the file:%s.", name.c_str());
      continue;
    }
    if (!AnyRecipient(env.recipients)) {
      log_.LogMessage(0, "Invalid 'To Address' . Cant send the file:%s.", name.c_str());
      continue;
    }
    std::string jobId = MakeJobId(settings_.nodeName, name);
    // The id is entered before sending and stays after a failure. A job that failed is therefore
    // not tried again in this session, even when SlaveLoop lists it once more.
    if (!usedJobIds_.insert(jobId).second) {
      // Sending it now would overwrite the other job's files at the host.
      log_.LogMessage(0, "The job id %s is already used in this call, %s waits for the next call.",
                      jobId.c_str(), name.c_str());
      continue;
    }
    if (SendJob(name, env, jobId)) DeleteJobFiles(name);
  }
}

// True means the host wants the file, from *offset on: "SY" gives 0 and "SY 0x200" gives 512. A
// refusal such as "SN4", an unknown answer and a closed link all give false.
bool CUUCPSession::GetSendFileAnswer(std::int64_t* offset) {
  *offset = 0;
  std::string answer;
  if (!protocol_->ReceiveCommandLine(&answer)) return false;
  answer = platform::text::UpperAscii(answer);
  log_.LogMessage(1, "Received %s.", answer.c_str());
  if (answer.starts_with("SY")) {
    *offset = ParseOffset(answer.substr(2));
    if (*offset < 0) *offset = 0;
    return true;
  }
  if (answer.starts_with("SN")) return false;
  log_.LogMessage(3, "[GetSendFileAnswer]:unknow command:%s", answer.c_str());
  return false;
}

// receivedFormat is used as a printf format and must hold exactly one %s. The result of the read
// is not needed: a closed link leaves the verdict empty, which ends as an unknown command and
// false.
bool CUUCPSession::ReadVerdict(const char* receivedFormat) {
  std::string verdict;
  protocol_->ReceiveCommandLine(&verdict);
  log_.LogMessage(1, receivedFormat, verdict.c_str());
  std::string upper = platform::text::UpperAscii(verdict);
  if (upper == "CY" || upper == "CYM") {
    log_.LogMessage(1, "The receiving side sad, that the file was ok.");
    return true;
  }
  if (upper == "CN5") {
    log_.LogMessage(1, "The receiving side sad, that the file was not recived ok.");
    return false;
  }
  log_.LogMessage(1, "The unknown command from receiver:%s", verdict.c_str());
  return false;
}

// Sends two files: the From line and the data as D.<id>r, then the generated execute file as
// X.<id>r. The execute file goes second, and only after the host has confirmed the data, because
// it is what makes the host run rmail on that data. False at any step leaves the pair in OutDir
// for a later call.
bool CUUCPSession::SendJob(const std::string& name, const QueuedEnvelope& env,
                           const std::string& jobId) {
  fs::File dat;
  if (fs::Open(fs::Join(settings_.OutDir(), name), fs::Access::kRead, fs::Share::kDenyWrite,
               fs::Disposition::kOpenExisting, &dat) != fs::kOk)
    return false;
  if (!Send("S D." + jobId + "d D." + jobId + "r QO - D." + jobId + "d 0666")) return false;
  std::int64_t offset = 0;
  if (!GetSendFileAnswer(&offset)) return false;
  if (offset != 0) log_.LogMessage(1, "Doing restart on the file.");
  std::string from = BuildFromLine(env.senderAddress, FormatGmtDateNoComma());
  // When the host breaks the transfer off, SendFile has already read its command. Reading a
  // verdict here as well would wait for an answer that has been used up.
  if (!protocol_->SendFile(offset, &dat, from)) return false;
  dat.Close();
  log_.LogMessage(1, "The file was send.");
  if (!ReadVerdict("Recived:%s")) return false;

  // The execute file exists only in memory, so it is sent as a prefix without a file.
  std::string execute = BuildExecuteFile(env.userName, settings_.nodeName, jobId, env.recipients);
  if (!Send("S D." + jobId + "e X." + jobId + "r QO - D." + jobId + "e 0666")) return false;
  if (!GetSendFileAnswer(&offset)) return false;
  protocol_->SendFile(offset, nullptr, execute);
  log_.LogMessage(1, "The file was send.");
  return ReadVerdict("Received:%s");
}

void CUUCPSession::DeleteJobFiles(const std::string& name) {
  std::string dat = fs::Join(settings_.OutDir(), name);
  for (const std::string& path : {dat, WithExtension(dat, "RCP")}) {
    if (fs::Remove(path) == fs::kOk) continue;
    // Fetched before logging, since writing the log can change errno.
    int err = fs::LastErrno();
    log_.LogMessage(0, "Could not delete file, %s. Got following error", path.c_str());
    log_.LogMessage(0, "Error=%d: %s.", err, fs::ErrnoText(err).c_str());
  }
}

// HY from the host is confirmed with a second HY and ends the turns; HN means that the host has
// files of its own, so the roles change. A closed link leaves the answer empty and counts as
// failed.
CUUCPSession::HangUpResult CUUCPSession::RequestHangUp() {
  Send("H");
  std::string answer;
  protocol_->ReceiveCommandLine(&answer);
  if (answer == "HY") {
    Send("HY");
    return HangUpResult::kOver;
  }
  if (answer == "HN") return HangUpResult::kSlave;
  log_.LogMessage(0, "Unknowed command when trying to hangup.%s.", answer.c_str());
  return HangUpResult::kFailed;
}

CUUCPSession::SlaveResult CUUCPSession::SlaveLoop() {
  log_.LogMessage(1, "Enter slave mode.");
  for (;;) {
    std::string command;
    if (!protocol_->ReceiveCommandLine(&command)) return SlaveResult::kFailed;
    if (command.empty()) continue;
    switch (command[0]) {
      case 'E':
        if (!Send("EN2")) return SlaveResult::kFailed;
        break;
      case 'R':
        if (!Send("RN2")) return SlaveResult::kFailed;
        break;
      case 'X':
        if (!Send("XN")) return SlaveResult::kFailed;
        break;
      case 'H':
        // The host has nothing more to send. Jobs queued during the call are found here and sent
        // over the same connection: HN keeps it open and makes this side master again.
        if (BuildSendList()) {
          if (!Send("HN")) return SlaveResult::kFailed;
          return SlaveResult::kGoOnMaster;
        }
        if (!Send("HY")) return SlaveResult::kFailed;
        return SlaveResult::kOver;
      case 'S': {
        // After the letter S, word 0 is the host's own name for the file and word 1 the name
        // wanted here, so fewer than two words cannot be used.
        std::vector<std::string> words = SplitCommandWords(std::string_view(command).substr(1));
        HostFileName target;
        if (words.size() < 2 || !StripFilePrefix(words[1], &target)) {
          log_.LogMessage(0, "Refused a file with an unusable name: %s", command.c_str());
          if (!Send("SN2")) return SlaveResult::kFailed;
          break;
        }
        std::string base = fs::Join(settings_.InDir(), target.name);
        // X.nimbus0001r and D.nimbus0001r share one base name here, and only the extensions keep
        // them apart.
        bool ok = target.execute ? ReceiveOneFile(base, "ECD", "EDL")
                                 : ReceiveOneFile(base, "DCD", "DDL");
        // On false ReceiveOneFile has sent its own refusal where one is due, so a second answer
        // would put the conversation out of step.
        if (ok && !Send("CY")) return SlaveResult::kFailed;
        break;
      }
      default:
        break;
    }
  }
}

// The file grows under tempExt and gets finalExt only when complete, so ExecuteReceivedJobs, which
// looks for *.EDL, never meets half a file. An existing final file is one not yet processed; SN4
// refuses the new one instead of overwriting it.
bool CUUCPSession::ReceiveOneFile(const std::string& base, const char* tempExt,
                                  const char* finalExt) {
  std::string finalPath = base + "." + finalExt;
  std::string tempPath = base + "." + tempExt;
  log_.LogMessage(0, "Receiving file:%s", base.c_str());
  if (fs::Exists(finalPath)) {
    Send("SN4");
    return false;
  }
  fs::File file;
  // kOpenAlways keeps the bytes of an earlier cut transfer, which the restart branch continues and
  // the other branch throws away.
  if (fs::Open(tempPath, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenAlways,
               &file) != fs::kOk) {
    Send("SN4");   // cannot be created here
    return false;
  }
  if (link_.RestartFlag()) {
    std::int64_t size = 0;
    // SeekEnd makes ReceiveFile append, which must agree with the offset announced next: 1536
    // bytes held give "SY 0x600", and a new file gives "SY 0x0".
    if (file.Size(&size) != fs::kOk || file.SeekEnd() != fs::kOk) {
      Send("SN4");
      return false;
    }
    if (size != 0) log_.LogMessage(1, "Doing restart on file.");
    char answer[64];
    std::snprintf(answer, sizeof answer, "SY 0x%llx", static_cast<unsigned long long>(size));
    if (!Send(answer)) return false;
  } else {
    if (file.Truncate(0) != fs::kOk || file.Seek(0) != fs::kOk) {
      Send("SN4");
      return false;
    }
    if (!Send("SY")) return false;
  }
  int received = 0;
  try {
    received = protocol_->ReceiveFile(file);
  } catch (const CDataLinkError& e) {
    if (e.Code() == kLinkFileTooLarge) {
      // Kept, it would only be continued past the bound by the next call.
      file.Close();
      // Other link errors leave the temporary file in place, to be continued by a later call.
      fs::Remove(tempPath);
    }
    throw;
  }
  file.Close();
  if (!received) {
    // A short file keeps its temporary name for a restart; a file that came
    // whole but could not be written is refused so that the host keeps it.
    if (protocol_->WriteFailed()) {
      log_.LogMessage(0, "Could not write the file %s.", tempPath.c_str());
      Send("CN5");
    }
    return false;
  }
  if (fs::RenameNoReplace(tempPath, finalPath) != fs::kOk) {
    log_.LogMessage(0, "Could not move file from %s to %s.", tempPath.c_str(), finalPath.c_str());
    Send("CN5");
    return false;
  }
  return true;
}

// Also picks up jobs left by earlier calls. The list is complete before the first job runs,
// because ExecuteJob deletes .EDL files and creates new ones in the same directory.
void CUUCPSession::ExecuteReceivedJobs() {
  log_.LogMessage(2, "Starting to look, for files to execute.");
  std::vector<std::string> jobs;
  for (const fs::DirEntry& e : fs::FindFiles(settings_.InDir(), "*.EDL")) {
    if (e.is_directory) continue;
    std::string path = fs::Join(settings_.InDir(), e.name);
    log_.LogText(3, "Found: " + path);
    if (CanOpenExclusive(path)) {
      log_.LogMessage(2, "Adding:%s: to execute list.", path.c_str());
      jobs.push_back(path);
    }
  }
  log_.LogMessage(2, "Starting to execute files.");
  for (const std::string& path : jobs) {
    log_.LogMessage(2, "Executing file:%s", path.c_str());
    ExecuteJob(path);
  }
}

// MakeInboundPair puts the .RCP in place before ExecuteJob moves the .DAT next to it. A run cut
// between the two leaves an envelope without data, which is removed here; the .EDL and .DDL are
// still there, so the job can be done again. The five question marks match the five digits of
// QOR%05u.
int CUUCPSession::SweepCutPublishes() {
  const std::string& in = settings_.InDir();
  int removed = 0;
  auto remove = [&](const std::string& path) {
    if (fs::Remove(path) != fs::kOk) return;
    log_.LogMessage(1, "Removed the envelope of a cut publish: %s", path.c_str());
    ++removed;
  };
  for (const fs::DirEntry& e : fs::FindFiles(in, "QOR?????.RCP")) {
    if (e.is_directory) continue;
    std::string base = e.name.substr(0, e.name.size() - 4);
    if (!fs::Exists(fs::Join(in, base + ".DAT"))) remove(fs::Join(in, e.name));
  }
  if (fs::Exists(fs::Join(in, "QORENV.TMP"))) remove(fs::Join(in, "QORENV.TMP"));
  return removed;
}

std::string CUUCPSession::MakeInboundPair(const std::string& envelopeText, std::string* datName) {
  // The envelope is written under a name of its own and then moved to the
  // first free QORn.RCP, never over an existing file.
  std::string temp = fs::Join(settings_.InDir(), "QORENV.TMP");
  {
    fs::File f;
    if (fs::Open(temp, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateAlways, &f) !=
            fs::kOk ||
        f.Write(envelopeText) != fs::kOk || f.Close() != fs::kOk) {
      fs::Remove(temp);
      return {};
    }
  }
  for (unsigned n = 1; n < 100000; ++n) {
    char base[16];
    std::snprintf(base, sizeof base, "QOR%05u", n);
    std::string rcp = fs::Join(settings_.InDir(), std::string(base) + ".RCP");
    std::string dat = fs::Join(settings_.InDir(), std::string(base) + ".DAT");
    // Either file takes the number, so a lone .DAT is not paired with a foreign envelope.
    if (fs::Exists(rcp) || fs::Exists(dat)) continue;
    int rc = fs::RenameNoReplace(temp, rcp);
    // The name was taken after the check above, so the next number is tried; a different error
    // ends the search.
    if (rc == fs::kFileExists) continue;
    if (rc != fs::kOk) break;
    *datName = dat;
    return rcp;
  }
  // Reached when all 99999 numbers are taken or the rename failed. The empty result makes
  // ExecuteJob leave the job as it is.
  fs::Remove(temp);
  return {};
}

void CUUCPSession::ExecuteJob(const std::string& edlPath) {
  log_.LogMessage(1, "Running scriptfile:%s.", edlPath.c_str());
  std::string text;
  if (fs::ReadFile(edlPath, &text) != fs::kOk) return;
  std::vector<std::string> recipients;
  bool rmail = false, input = false;
  std::string inputPath;
  for (const std::string& raw : SplitPairLines(text)) {
    std::string line(platform::text::TrimBlanks(raw));
    if (line.empty()) continue;
    if (line[0] == 'C') {
      // The first 7 characters are "C rmail" in any case, and the rest of the line is the
      // recipients. A later C line with another command cancels the job again.
      if (platform::text::UpperAscii(line.substr(0, 7)) == "C RMAIL") {
        recipients = ParseRmailRecipients(std::string_view(line).substr(7));
        rmail = true;
      } else {
        rmail = false;
        log_.LogMessage(0, "Error in script file%s, no rmail command", edlPath.c_str());
      }
    } else if (line[0] == 'I') {
      std::vector<std::string> words = SplitCommandWords(std::string_view(line).substr(1));
      HostFileName name;
      if (!words.empty() && StripFilePrefix(words[0], &name)) {
        // The same name that ReceiveOneFile gave the data: "I D.nimbus0001r" leads to
        // nimbus0001r.DDL.
        std::string path = fs::Join(settings_.InDir(), name.name + ".DDL");
        if (CanOpenExclusive(path)) {
          inputPath = path;
          input = true;
        }
      }
    }
  }
  // The .EDL stays, so a job whose data has not arrived yet is looked at again after a later call.
  if (recipients.empty() || !rmail || !input) return;

  std::string envelope = "From: <uucp>\r\n";
  for (const std::string& r : recipients) envelope += "To: <" + r + ">\r\n";
  std::string datName;
  std::string rcpName = MakeInboundPair(envelope, &datName);
  if (rcpName.empty()) return;
  log_.LogMessage(2, "Rcpfile name:%s", rcpName.c_str());
  log_.LogMessage(2, "Datfile name:%s", datName.c_str());
  // mover_ can stand in for the rename and has to return fs::kOk on success, like RenameNoReplace.
  int moved = mover_ ? mover_(inputPath, datName) : fs::RenameNoReplace(inputPath, datName);
  if (moved != fs::kOk) {
    log_.LogMessage(0, "Could not move Dat file from%s to %s.\n", inputPath.c_str(),
                    datName.c_str());
    // No envelope without its data: the job is done again after the next call.
    fs::Remove(rcpName);
    return;
  }
  // Deleted last. If the run is cut just before this, the .DDL has already been moved, so the next
  // look finds no input and does not deliver the mail twice.
  fs::Remove(edlPath);
}

}  // namespace qor::transports::uucp
