// One call of mcilink: every active account of the settings copy is dialled
// over its connection alternatives, logged in to MCI Mail in batch mode, its
// outbound files are sent, its new mail is received, and the line is hung
// up through the dial script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connectors/modem/common/modem_line.h"
#include "connectors/modem/common/port_opener.h"
#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/common/schedule.h"
#include "connectors/modem/common/text_file.h"
#include "connectors/modem/mcilink/mci_settings.h"
#include "platform/serial/serial.h"

namespace qor::connectors::mcilink {

// The n-th "/"-separated field of a list (n from 1); "NONE" counts as empty.
std::string AlternativeField(const std::string& list, int n);

struct MciAccount {
  std::string text;     // the header between "[MCI:" and "]"
  int number = 0;
  bool receive = true;
  std::string userName, password, prefUser;
  std::string type = "INACTIVE";
};

// The accounts of a settings copy, in order.
std::vector<MciAccount> ReadMciAccounts(const std::vector<std::string>& copy);

// A message being received and the files it has made so far.
struct ReceivedMessage;

class MciCall {
 public:
  using PortOpener = modem::PortOpener;

  MciCall(const MciSettings& settings, modem::ModemLog& log, modem::ModemLine& line, modem::Schedule& schedule,
          PortOpener opener);

  // The account loop. False when the program must end (a missing dial script).
  bool RunAccounts();
  void CallMciAccount(const MciAccount& account);

  // The batch protocol, for the call and its tests.
  int AwaitMciReply(const std::string& expected, int seconds);
  bool CheckLineChecksum(const std::string& line);
  void SendOutboundFiles(const std::string& pattern, const MciAccount& account);
  void ReportSendError(int result);
  // Leaves the last command line read in *command.
  void ReceiveMciMessages(const MciAccount& account, std::string* command);
  void ReportReceiveError(int kind, int step);

  // For tests that drive the protocol without dialling: the error report
  // text the failure lines are added to.
  void SetErrorReport(std::string* report) { report_ = report; }

 private:
  void OneTry(const MciAccount& account, int alternative, int* tries);
  bool ReadNonEmpty(std::string* line);
  // One line of a received message, within the answer bound.
  std::string ReadReceivedLine(bool* cut = nullptr);
  void Dialogue(const MciAccount& account);
  // Reads lines (each shown as the debug flag or always says) until one
  // holds until; false when a wait failed first.
  bool ReadLinesUntil(std::string_view until, bool always);
  // A line of a wait shown in the log; a flood shows only its first lines.
  void ShowLine(const std::string& text, bool always, int* shown);
  // The steps of one received message. Each reads on to the next command
  // (into *command) and gives the error (kind, step) that ends the
  // reception, or none.
  struct ReceiveFault {
    int kind;
    int step;
  };
  bool CreateInboundFile(const MciAccount& account, const std::string& inDir, ReceivedMessage& m);
  std::optional<ReceiveFault> ReceiveEnvelope(ReceivedMessage& m, std::string* command);
  std::optional<ReceiveFault> ReceiveTextPart(ReceivedMessage& m, std::string* command);
  std::optional<ReceiveFault> ReceiveAttachment(const std::string& inDir, ReceivedMessage& m, std::string* command);
  // The message under its final name, its attachments first.
  std::optional<ReceiveFault> FileReceivedMessage(const std::string& inDir, const std::string& command,
                                                  ReceivedMessage& m);
  // Counts a line received for a part; true (and logged) when the part is
  // over its limit.
  bool PartTooLarge(ReceivedMessage& m, const std::string& received);
  // One outbound file; false when the try must end.
  bool SendOutboundFile(const std::string& name, const MciAccount& account, int count);

  const MciSettings& s_;
  modem::ModemLog& log_;
  modem::ModemLine& line_;
  modem::Schedule& schedule_;
  PortOpener opener_;
  std::string* report_ = nullptr;
  bool endProgram_ = false;
  // Outbound files whose delivery failed in this call: the next try goes on
  // with the others, the next call tries them again.
  std::set<std::string> failedThisCall_;
};

using modem::OpenSerialPort;

}  // namespace qor::connectors::mcilink
