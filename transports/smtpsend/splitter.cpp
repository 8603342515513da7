#include "transports/smtpsend/splitter.h"

#include <cctype>

#include "platform/clock/clock.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"
#include "platform/text/text.h"

namespace qor::transports::smtpsend {

namespace fs = platform::fs;
namespace net = platform::net;

namespace {

constexpr std::int64_t kMxWaitMs = 60000;

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string AfterAt(std::string_view line) {
  std::size_t at = line.find('@');
  return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 1));
}

bool ReadEnvelopeLines(fs::File& file, std::vector<std::string>* lines) {
  std::string text;
  if (file.Seek(0) != fs::kOk || file.ReadAll(&text) != fs::kOk) return false;
  *lines = ReadTextLines(text, 99);
  return true;
}

}  // namespace

std::string RecipientDomain(std::string_view line) {
  std::size_t at = line.find('@');
  if (at == std::string_view::npos) return std::string();
  std::string d(line.substr(at + 1));
  while (!d.empty() && !IsAlnum(d.back())) d.pop_back();
  return d;
}

bool SameDomain(std::string_view text, std::string_view domain) {
  std::size_t i = 0;
  for (;; ++i) {
    bool endA = i >= text.size() || text[i] == '>';
    bool endB = i >= domain.size() || domain[i] == '>';
    if (endA || endB) return endA && endB;
    if (text[i] != domain[i]) return false;
  }
}

std::vector<std::string> ReadTextLines(std::string_view text, std::size_t max) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string line;
    while (i < text.size()) {
      char c = text[i++];
      if (c == '\n') break;
      if (c == '\r') {
        if (i < text.size() && text[i] == '\n') ++i;
        break;
      }
      if (line.size() == max) break;   // this character is lost
      line.push_back(c);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void LookupMx(SenderContext& ctx, const std::string& nameServer, const std::string& domain,
              int index, std::vector<MxNode>* nodes) {
  nodes->clear();
  int err = 0;
  net::Socket udp = net::OpenUdp(&err);
  if (!udp.IsOpen()) {
    ctx.log.PrintF(index, 0, "Error while creating socket: %d", err);
    ExitOnError(index, 1);
  }
  std::optional<std::uint32_t> ip;
  if (IsDottedAddressEntry(nameServer)) {
    ip = net::ParseIPv4(nameServer);
  } else {
    ip = ResolveHost(ctx, nameServer, nullptr);
  }
  if (!ip) {
    ctx.log.PrintF(index, 0, "Bad nameserver specified: %s", nameServer.c_str());
    return;
  }
  net::Address server{*ip, ctx.dnsPort};
  // Connected, only the server we asked can answer.
  err = net::ConnectDatagram(udp, server);
  if (err != 0) {
    ctx.log.PrintF(index, 0, "Error connecting to name server: %d", err);
    return;
  }
  ctx.log.PrintF(index, 3, "Connected to nameserver");
  std::vector<std::uint8_t> query = BuildMxQuery(domain);
  if (query.empty()) {
    ctx.log.PrintF(index, 0, "Bad domain name, no MX lookup: %s", domain.c_str());
    return;
  }
  err = udp.SendBytes(query.data(), query.size());
  if (err != 0) {
    ctx.log.PrintF(index, 0, "Error sending UDP packet: %d", err);
    ExitOnError(index, 1);
  }
  ctx.log.PrintF(index, 3, "Sent query");
  std::int64_t deadline = platform::clock::MonotonicMillis() + kMxWaitMs;
  for (;;) {
    std::int64_t left = deadline - platform::clock::MonotonicMillis();
    if (left <= 0) {
      ctx.log.PrintF(index, 0, "MX Lookup timeout");
      return;
    }
    std::uint8_t answer[kMaxAnswerBytes];
    net::Address from;
    bool timedOut = false;
    long n = net::ReceiveFrom(udp, answer, sizeof answer, &from, left, &timedOut);
    if (n == 0 && timedOut) {
      ctx.log.PrintF(index, 0, "MX Lookup timeout");
      return;
    }
    if (n < 0) {
      ctx.log.PrintF(index, 0, "Error receiving nsl data: %d", net::LastError());
      ExitOnError(index, 1);
    }
    // Only the server we asked may answer.
    if (from.ip != server.ip || from.port != server.port) continue;
    ctx.log.PrintF(index, 3, "Received responce");
    int rcode = 0;
    switch (ParseMxAnswer(answer, static_cast<std::size_t>(n), nodes, &rcode)) {
      case AnswerStatus::kOk:
        return;
      case AnswerStatus::kWrongId:
        ctx.log.PrintF(index, 0, "Wrong id in answer");
        continue;   // not ours: wait on for the real answer
      case AnswerStatus::kRcodeError:
        ctx.log.PrintF(index, 0, "Response error, type:");
        if (*RcodeText(rcode)) ctx.log.PrintF(index, 0, "%s", RcodeText(rcode));
        nodes->clear();
        return;
      case AnswerStatus::kBadHeader:
        ctx.log.PrintF(index, 0, "Error in vars in response header");
        nodes->clear();
        return;
      case AnswerStatus::kMalformed:
        ctx.log.PrintF(index, 0, "Malformed answer from name server for %s", domain.c_str());
        nodes->clear();
        return;
    }
  }
}

namespace {

// One envelope being split: its path, base name, open handle and lines.
struct Envelope {
  std::string path;
  std::string base;
  fs::File file;
  std::vector<std::string> lines;   // line 1 the engine's ConnectLine, line 2 the sender
  std::size_t next = 2;             // the first line not yet taken
};

// Without a name server the envelope goes whole, under the engine's own
// ConnectLine, to <base>.R01.
void MoveEnvelopeWhole(ServiceLog& log, Envelope& env, const FolderNames* listed, int index,
                       std::vector<std::string>* created) {
  std::string r01 = DomainEnvelopeFileName(env.base, 1);
  // With the pass's listing at hand, a name it lacks needs no search.
  bool knownMissing = listed != nullptr && !listed->contains(platform::text::UpperAscii(fs::BaseName(r01)));
  if (!knownMissing) fs::Remove(r01);
  env.file.Close();
  int rc = knownMissing ? fs::RenameNoReplaceExact(env.path, r01) : fs::RenameNoReplace(env.path, r01);
  if (rc != fs::kOk) {
    LogSystemError(log, index, 0);
    log.PrintF(index, 0, "Cannot rename file %s to .R01", env.path.c_str());
    return;
  }
  if (created != nullptr) created->push_back(r01);
}

// The next recipient line; lines that are not "to:" lines are logged and
// dropped. False at the end of the envelope.
bool NextRecipient(ServiceLog& log, Envelope& env, int index, std::string* line) {
  while (env.next < env.lines.size()) {
    const std::string& candidate = env.lines[env.next++];
    if (IsOutboundRecipientLine(candidate)) {
      *line = candidate;
      return true;
    }
    log.PrintF(index, 0, "Bad \"To:\" line, skipping: %s", candidate.c_str());
  }
  return false;
}

// Line 1 of a domain's file: the mail server alone for a local recipient,
// a literal address first, else the MX hosts (then the mail server).
std::string DomainConnectLine(SenderContext& ctx, const std::string& domain, int index) {
  const std::string& mailServer = ctx.settings.mailServIp;
  if (domain.empty()) return "Connect: " + mailServer;
  if (IsDottedAddressEntry(domain)) return "Connect: " + domain + " " + mailServer;
  ctx.log.PrintF(index, 0, "MX lookup for domain %s", domain.c_str());
  std::vector<MxNode> nodes;
  LookupMx(ctx, ctx.settings.nameServer, domain, index, &nodes);
  return BuildMxConnectLine(mailServer, domain, &nodes);
}

// Writes the domain's file and the rest (.MEL) from the lines after the
// first recipient. The domain's file is written in one piece once its
// ConnectLine is known, so a stop during the lookup leaves no domain file
// without one. False with every file of this step removed.
bool WriteDomainFiles(SenderContext& ctx, Envelope& env, const std::string& first, int index,
                      std::string* rnnPath) {
  const std::string& sender = env.lines[1];
  std::string domain = RecipientDomain(first);
  std::string rnnText = DomainConnectLine(ctx, domain, index) + "\r\n" + sender + "\r\n" + first + "\r\n";
  std::string melText = "Connect: " + ctx.settings.mailServIp + "\r\n" + sender + "\r\n";
  for (std::size_t i = env.next; i < env.lines.size(); ++i) {
    std::string& target = SameDomain(AfterAt(env.lines[i]), domain) ? rnnText : melText;
    target += env.lines[i];
    target += "\r\n";
  }

  std::string melPath = env.base + ".MEL";
  fs::Remove(melPath);
  fs::File mel;
  if (fs::Open(melPath, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew,
               &mel) != fs::kOk) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Trouble creating temporary file %s", melPath.c_str());
    return false;
  }
  fs::File rnn;
  int rc = CreateDomainEnvelopeFile(env.base, &rnn, rnnPath);
  if (rc != fs::kOk) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Could not create file: %s",
             rc == fs::kFileExists ? DomainEnvelopeFileName(env.base, kMaxDomainEnvelopes).c_str()
                                   : env.base.c_str());
    mel.Close();
    fs::Remove(melPath);
    return false;
  }
  std::string failedFile;
  if (rnn.Write(rnnText) != fs::kOk || rnn.Close() != fs::kOk) {
    failedFile = *rnnPath;
  } else if (mel.Write(melText) != fs::kOk || mel.Close() != fs::kOk) {
    failedFile = melPath;
  }
  if (!failedFile.empty()) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Could not write to file: %s", failedFile.c_str());
    rnn.Close();
    mel.Close();
    fs::Remove(melPath);
    fs::Remove(*rnnPath);
    return false;
  }
  return true;
}

// The rest takes the envelope's place in one step (removed first, a crash in
// between would lose the recipients that are left), and is read again.
// False when the envelope is to wait for a later pass.
bool ReplaceEnvelopeByRest(ServiceLog& log, Envelope& env, const std::string& rnnPath, int index) {
  std::string melPath = env.base + ".MEL";
  env.file.Close();
  if (fs::RenameReplace(melPath, env.path) != fs::kOk) {
    LogSystemError(log, index, 0);
    log.PrintF(index, 0, "Could not rename file: %s to %s", melPath.c_str(), env.path.c_str());
    // The envelope still names every recipient: without its domain file
    // the next pass splits it again and nobody gets the mail twice.
    fs::Remove(melPath);
    fs::Remove(rnnPath);
    return false;
  }
  if (fs::Open(env.path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
               &env.file) != fs::kOk) {
    LogSystemError(log, index, 0);
    log.PrintF(index, 0, "Could not open file: %s ", env.path.c_str());
    return false;
  }
  if (!ReadEnvelopeLines(env.file, &env.lines) || env.lines.size() < 2) {
    LogSystemError(log, index, 0);
    log.PrintF(index, 0, "Could not read file: %s ", env.path.c_str());
    return false;   // the rest waits for a later pass, as an unreadable envelope does
  }
  env.next = 2;
  return true;
}

}  // namespace

void SplitRcpByDomain(SenderContext& ctx, const std::string& path, int index,
                      std::vector<std::string>* created, const FolderNames* listed) {
  Envelope env;
  env.path = path;
  env.base = PairBaseName(path);
  std::string dataPath = DataFileName(env.base);
  if (listed != nullptr) {
    auto it = listed->find(platform::text::UpperAscii(fs::BaseName(dataPath)));
    if (it == listed->end()) return;   // the envelope waits for its data file
    dataPath = fs::Join(fs::DirName(path), it->second);
  }
  fs::File data;
  if (fs::Open(dataPath, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting,
               &data) != fs::kOk) {
    return;   // the envelope waits for its data file
  }
  if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
               &env.file) != fs::kOk) {
    return;
  }
  if (ctx.settings.nameServer.empty()) {
    MoveEnvelopeWhole(ctx.log, env, listed, index, created);
    return;
  }
  // The engine's ConnectLine is dropped: the mail server stands in its place.
  if (!ReadEnvelopeLines(env.file, &env.lines) || env.lines.size() < 2) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Trouble reading RCP file %s", path.c_str());
    return;
  }
  std::string first;
  while (NextRecipient(ctx.log, env, index, &first)) {
    std::string rnnPath;
    if (!WriteDomainFiles(ctx, env, first, index, &rnnPath)) return;
    if (created != nullptr) created->push_back(rnnPath);
    if (!ReplaceEnvelopeByRest(ctx.log, env, rnnPath, index)) {
      if (created != nullptr && !fs::Exists(rnnPath)) created->pop_back();
      return;
    }
  }
  env.file.Close();
  if (fs::Remove(path) != fs::kOk) {
    LogSystemError(ctx.log, index, 0);
    ctx.log.PrintF(index, 0, "Could not delete file: %s ", path.c_str());
  }
}

}  // namespace qor::transports::smtpsend
