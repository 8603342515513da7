// The reception of an account's new mail after the line was turned around:
// every "/CREATE" becomes one inbound file in IN, written under a temporary
// name and given its final name only when the message is complete; so do its
// attachment files.
#include <optional>

#include "connectors/modem/common/codings.h"
#include "connectors/modem/common/queue_files.h"
#include "connectors/modem/mcilink/mci_call.h"
#include "connectors/modem/mcilink/mci_files.h"
#include "platform/fs/fs.h"

namespace qor::connectors::mcilink {

namespace fs = platform::fs;
using modem::TextFile;

namespace {

// The part type of a "/TEXT" command: the word after "/TEXT" and one blank,
// up to a blank or ":".
std::string PartType(const std::string& command) {
  std::string rest = command.size() > 6 ? command.substr(6) : std::string();
  return rest.substr(0, rest.find_first_of(" :"));
}

bool IsTextPart(const std::string& type) {
  return type.empty() || type == "ENV" || type == "ASCII" || type == "PRINTABLE";
}

constexpr const char* kTemporary = modem::kTemporaryExtension;

// A line of the inbound file holds no line end, whatever a sender encoded.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

struct ReceivedMessage {
  struct Attachment {
    std::string temporary, final;
    bool named = false;
  };
  std::string base;
  TextFile inbound;
  TextFile attachment;
  std::vector<Attachment> attachments;
  std::size_t bytes = 0;      // the bytes the log reports for a part
  long long partBytes = 0;    // every line received for a part counts against its limit, "/" lines too

  // Everything of the message goes: the engine never sees a part of it.
  void Remove(modem::ModemLog& log) {
    if (attachment.IsOpen()) modem::CloseTextFile(attachment, log);
    for (const Attachment& a : attachments) fs::Remove(a.named ? a.final : a.temporary);
    attachments.clear();
    if (inbound.IsOpen()) modem::CloseTextFile(inbound, log);
    if (!inbound.Path().empty()) modem::EraseTextFile(inbound, log);
  }
  // The attachments under their final names, before the message that names them.
  bool NameAttachments() {
    for (Attachment& a : attachments) {
      if (a.named) continue;
      if (fs::RenameNoReplace(a.temporary, a.final) != fs::kOk) return false;
      a.named = true;
    }
    return true;
  }
};

std::string MciCall::ReadReceivedLine(bool* cut) {
  // However slowly the far end sends, each line of a message comes within
  // the answer bound.
  line_.SetStepLimit(s_.answerLimit, "A line of MCI Mail");
  std::string l = line_.ReadModemLine(s_.timeout, cut);
  line_.ClearStepLimit();
  return l;
}

void MciCall::ReportReceiveError(int kind, int step) {
  if (kind == 1)
    log_.Write("Timeout :" + std::to_string(step));
  else if (kind == 2)
    log_.Write("Checksum :" + std::to_string(step));
  else
    log_.Write("Error :" + std::to_string(kind) + "," + std::to_string(step));
  line_.SetFailure();
}

void MciCall::ReceiveMciMessages(const MciAccount& a, std::string* command) {
  std::string& cmd = *command;
  if (!ReadNonEmpty(&cmd)) return;
  const std::string inDir = fs::Join(s_.moduleDir, "IN");
  int count = 0;
  while (cmd.rfind("/CREATE", 0) == 0) {
    if (!CheckLineChecksum(cmd)) return;
    ReceivedMessage m;
    // Without a file to write into, the message is not taken: it stays at MCI Mail.
    if (!CreateInboundFile(a, inDir, m)) return ReportReceiveError(3, 2000);
    log_.Write("Receiving  message " + std::to_string(++count));
    line_.SendModemLine("/REPLY CREATE 100");
    line_.SendModemLine("/END REPLY*ZZZZ");

    std::optional<ReceiveFault> fault = ReceiveEnvelope(m, &cmd);
    while (!fault && cmd.rfind("/TEXT", 0) == 0) {
      m.partBytes = 0;
      fault = IsTextPart(PartType(cmd)) ? ReceiveTextPart(m, &cmd) : ReceiveAttachment(inDir, m, &cmd);
    }
    if (!fault && cmd.rfind("/SEND*", 0) != 0) {
      log_.Write("Unknown Command: " + cmd);
      ReportReceiveError(999, 2120);
      m.Remove(log_);
      return;
    }
    if (!fault) fault = FileReceivedMessage(inDir, cmd, m);
    if (fault) {
      m.Remove(log_);
      return ReportReceiveError(fault->kind, fault->step);
    }
    line_.SendModemLine("/REPLY SEND 100");
    line_.SendModemLine("/END REPLY*ZZZZ");
    if (!ReadNonEmpty(&cmd)) return ReportReceiveError(1, 2090);
  }
}

bool MciCall::CreateInboundFile(const MciAccount& a, const std::string& inDir, ReceivedMessage& m) {
  std::optional<std::string> base = UniqueName(inDir, {".TXT", kTemporary}, NameTest::kOpens, log_);
  if (base) {
    m.base = *base;
    m.inbound.Bind(fs::Join(inDir, m.base + kTemporary));
  }
  if (!base || modem::CreateTextFile(m.inbound, log_) != 0) {
    m.inbound.Bind({});
    return false;
  }
  m.inbound.WriteLine("801 " + OneLine(a.prefUser));
  return true;
}

bool MciCall::PartTooLarge(ReceivedMessage& m, const std::string& received) {
  m.partBytes += static_cast<long long>(received.size()) + 2;
  if (m.partBytes <= s_.partLimit) return false;
  log_.Write("Part larger than " + std::to_string(s_.partLimit) + " bytes: message not taken");
  return true;
}

std::optional<MciCall::ReceiveFault> MciCall::ReceiveEnvelope(ReceivedMessage& m, std::string* command) {
  std::string l;
  if (!ReadNonEmpty(&l)) return ReceiveFault{1, 2010};
  while (l.rfind("/END ENV*", 0) != 0) {
    if (PartTooLarge(m, l)) return ReceiveFault{3, 2020};
    if (l.empty() || l[0] != '/') {
      // An encoded line end must not start an envelope line of its own.
      std::string d = OneLine(modem::DecodePercentEscapes(l));
      log_.Debug(d);
      m.bytes += d.size();
      m.inbound.WriteLine("900 " + d);
    }
    l = ReadReceivedLine();
    if (line_.Failure()) return ReceiveFault{1, 2020};
  }
  log_.Debug(l + ":" + std::to_string(line_.RunningSum()));
  line_.SetRunningSum(0);
  line_.SendModemLine("/REPLY ENV 100");
  line_.SendModemLine("/END REPLY*ZZZZ");
  m.bytes = 0;
  if (!ReadNonEmpty(command)) return ReceiveFault{1, 2030};
  return std::nullopt;
}

std::optional<MciCall::ReceiveFault> MciCall::ReceiveTextPart(ReceivedMessage& m, std::string* command) {
  std::string l = ReadReceivedLine();
  if (line_.Failure()) return ReceiveFault{1, 2040};
  while (l.rfind("/END TEXT*", 0) != 0) {
    if (PartTooLarge(m, l)) return ReceiveFault{3, 2050};
    if (l.empty() || l[0] != '/') {
      std::string d = modem::DecodePercentEscapes(l);
      m.bytes += d.size();
      for (char& c : d)
        if (c == '\r' || c == '\n' || c == 26) c = ' ';
      m.inbound.WriteLine("901 " + d);
    }
    l = ReadReceivedLine();
    if (line_.Failure()) return ReceiveFault{1, 2050};
  }
  if (!CheckLineChecksum(l)) return ReceiveFault{2, 2055};
  log_.Write("Text: " + std::to_string(m.bytes) + " bytes received");
  line_.SendModemLine("/REPLY TEXT 100");
  line_.SendModemLine("/END REPLY*ZZZZ");
  if (!ReadNonEmpty(command)) return ReceiveFault{1, 2056};
  return std::nullopt;
}

std::optional<MciCall::ReceiveFault> MciCall::ReceiveAttachment(const std::string& inDir, ReceivedMessage& m,
                                                                std::string* command) {
  const std::string& cmd = *command;
  m.bytes = 0;
  std::size_t colon = cmd.find(':');
  std::string description = OneLine(colon == std::string::npos ? std::string() : cmd.substr(colon + 1));
  std::optional<std::string> name = UniqueName(inDir, {".ATT", kTemporary}, NameTest::kOpens, log_);
  if (name) m.attachment.Bind(fs::Join(inDir, *name + kTemporary));
  if (!name || modem::CreateTextFile(m.attachment, log_) != 0) return ReceiveFault{3, 2060};
  m.attachments.push_back({m.attachment.Path(), fs::Join(inDir, *name + ".ATT")});
  m.inbound.WriteLine("902 Attachment:" + *name + ".ATT : " + description);
  log_.Write("Attachment: " + description);
  bool cut = false;
  std::string l = ReadReceivedLine(&cut);
  if (line_.Failure()) return ReceiveFault{1, 2060};
  while (l.rfind("/END TEXT*", 0) != 0) {
    if (PartTooLarge(m, l)) return ReceiveFault{3, 2070};
    // A line the reader cut is one line of data with its rest: the rest is
    // joined on before decoding, and no line end comes between.
    while (cut) {
      std::string rest = ReadReceivedLine(&cut);
      if (line_.Failure()) return ReceiveFault{1, 2070};
      if (PartTooLarge(m, rest)) return ReceiveFault{3, 2070};
      l += rest;
    }
    if (l.empty() || l[0] != '/') {
      std::string d = modem::DecodePercentEscapes(l);
      if (l.empty() || l.back() != '%') d += "\r\n";
      m.bytes += d.size();
      m.attachment.Write(d);
    }
    l = ReadReceivedLine(&cut);
    if (line_.Failure()) return ReceiveFault{1, 2070};
  }
  if (!CheckLineChecksum(l)) return ReceiveFault{2, 2075};
  log_.Write("Attachment: " + std::to_string(m.bytes) + " bytes received");
  modem::CloseTextFile(m.attachment, log_);
  line_.SendModemLine("/REPLY TEXT 100");
  line_.SendModemLine("/END REPLY*ZZZZ");
  if (!ReadNonEmpty(command)) return ReceiveFault{1, 2080};
  return std::nullopt;
}

// The message gets its final name before MCI Mail is told it arrived.
std::optional<MciCall::ReceiveFault> MciCall::FileReceivedMessage(const std::string& inDir, const std::string& command,
                                                                  ReceivedMessage& m) {
  if (!CheckLineChecksum(command)) return ReceiveFault{2, 2085};
  modem::CloseTextFile(m.inbound, log_);
  if (!m.NameAttachments()) return ReceiveFault{3, 2085};
  bool named = false;
  for (int attempt = 0; attempt < 3 && !named; ++attempt) {
    named = fs::RenameNoReplace(m.inbound.Path(), fs::Join(inDir, m.base + ".TXT")) == fs::kOk;
    if (!named) {
      std::optional<std::string> other = UniqueName(inDir, {".TXT", kTemporary}, NameTest::kOpens, log_);
      if (!other) break;
      m.base = *other;
    }
  }
  if (!named) return ReceiveFault{3, 2085};
  return std::nullopt;
}

}  // namespace qor::connectors::mcilink
