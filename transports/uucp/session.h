// One UUCP call: dial when configured, list the queued pairs, log on, send
// each as a data file and an execute file asking the host to run rmail,
// take what the host sends, and turn received jobs into inbound pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "transports/common/ras_share.h"
#include "transports/uucp/data_link.h"
#include "transports/uucp/protocol_t.h"
#include "transports/uucp/settings.h"
#include "transports/uucp/uucp_log.h"

namespace qor::transports::uucp {

// JobId: the first 8 characters of the node name and the queued file's name
// without its extension and without its first 4 characters.
std::string MakeJobId(std::string_view nodeName, std::string_view queuedName);

// The envelope of a queued pair, as the session needs it.
struct QueuedEnvelope {
  std::string userName;      // the part of the sender before the at sign
  std::string senderAddress;
  std::vector<std::string> recipients;
};
// False when the file cannot be read or its sender has no at sign.
bool ReadRcpFile(std::string_view path, QueuedEnvelope* out);
bool AnyRecipient(const std::vector<std::string>& recipients);

// The execute file of one job (its text is used literally).
std::string BuildExecuteFile(std::string_view userName, std::string_view nodeName,
                             std::string_view jobId, const std::vector<std::string>& recipients);
// "From %s %40.40s\n" with the sender and the date.
std::string BuildFromLine(std::string_view senderAddress, std::string_view date);

// The words of an S command after its letter: from-name, to-name, user...
std::vector<std::string> SplitCommandWords(std::string_view command);
// The host's name of a file reduced to a plain name in DIR\IN: only its
// file-name part, without a "D." or "X." prefix, control bytes replaced by
// '_'. False when nothing usable is left ("", "." or "..").
struct HostFileName {
  std::string name;
  bool execute = false;
};
bool StripFilePrefix(std::string_view hostName, HostFileName* out);
std::vector<std::string> ParseRmailRecipients(std::string_view text);
// "0x200", "0777", "12", "" -> C integer literal value (0 when not a number).
std::int64_t ParseOffset(std::string_view text);

class CUUCPSession {
 public:
  // Run at the very end of RunSession: clearBusy just before "UUCP session
  // ready." is logged, markCallTime just after it.
  struct EndHooks {
    std::function<void()> clearBusy;
    std::function<void()> markCallTime;
  };
  // dialUp: the program's share of the dial-up line (settings dialUp).
  CUUCPSession(const UucpSettings& settings, CDataLink& link, UucpLogger& log, EndHooks hooks,
               RasShare* dialUp = nullptr);
  ~CUUCPSession();

  void RunSession();

  // The steps, public for tests.
  bool BuildSendList();   // true when jobs are queued
  const std::vector<std::string>& SendList() const { return sendList_; }
  void ExecuteReceivedJobs();
  void ExecuteJob(const std::string& edlPath);
  // Removes what a publish cut short left in the inbound directory: an
  // envelope whose data file never came, and the envelope's temporary file.
  // The job itself is still there and runs again. Returns the files removed.
  int SweepCutPublishes();
  // How a received data file is moved beside its envelope (tests make it fail).
  using Mover = std::function<int(const std::string& from, const std::string& to)>;
  void SetMover(Mover mover) { mover_ = std::move(mover); }

 private:
  enum class SlaveResult { kFailed, kGoOnMaster, kOver };
  enum class HangUpResult { kFailed, kOver, kSlave };

  bool DialUpForCall();
  void MasterPhase();
  bool SendJob(const std::string& name, const QueuedEnvelope& env, const std::string& jobId);
  bool GetSendFileAnswer(std::int64_t* offset);
  bool ReadVerdict(const char* receivedFormat);
  void DeleteJobFiles(const std::string& name);
  HangUpResult RequestHangUp();
  SlaveResult SlaveLoop();
  bool ReceiveOneFile(const std::string& base, const char* tempExt, const char* finalExt);
  std::string MakeInboundPair(const std::string& envelopeText, std::string* datName);
  bool Send(const std::string& command);

  const UucpSettings& settings_;
  CDataLink& link_;
  UucpLogger& log_;
  EndHooks hooks_;
  RasShare* dialUp_;
  std::unique_ptr<CProtocolT> protocol_;
  std::vector<std::string> sendList_;
  std::set<std::string> usedJobIds_;   // job ids offered to the host in this call
  Mover mover_;
};

}  // namespace qor::transports::uucp
