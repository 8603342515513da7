#include "transports/smtpsend/splitter.h"

#include <cctype>

#include "platform/clock/clock.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"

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
    PrintLog(index, 0, "Error while creating socket: %d", err);
    ExitOnError(index, 1);
  }
  std::optional<std::uint32_t> ip;
  if (IsDottedAddressEntry(nameServer)) {
    ip = net::ParseIPv4(nameServer);
  } else {
    ip = ResolveHost(ctx, nameServer, nullptr);
  }
  if (!ip) {
    PrintLog(index, 0, "Bad nameserver specified: %s", nameServer.c_str());
    return;
  }
  net::Address server{*ip, ctx.dnsPort};
  // Connected, only the server we asked can answer.
  err = net::ConnectDatagram(udp, server);
  if (err != 0) {
    PrintLog(index, 0, "Error connecting to name server: %d", err);
    return;
  }
  PrintLog(index, 3, "Connected to nameserver");
  std::vector<std::uint8_t> query = BuildMxQuery(domain);
  if (query.empty()) {
    PrintLog(index, 0, "Bad domain name, no MX lookup: %s", domain.c_str());
    return;
  }
  err = udp.SendAll(query.data(), query.size());
  if (err != 0) {
    PrintLog(index, 0, "Error sending UDP packet: %d", err);
    ExitOnError(index, 1);
  }
  PrintLog(index, 3, "Sent query");
  std::int64_t deadline = platform::clock::MonotonicMillis() + kMxWaitMs;
  for (;;) {
    std::int64_t left = deadline - platform::clock::MonotonicMillis();
    if (left <= 0) {
      PrintLog(index, 0, "MX Lookup timeout");
      return;
    }
    std::uint8_t answer[kMaxAnswerBytes];
    net::Address from;
    bool timedOut = false;
    long n = net::ReceiveFrom(udp, answer, sizeof answer, &from, left, &timedOut);
    if (n == 0 && timedOut) {
      PrintLog(index, 0, "MX Lookup timeout");
      return;
    }
    if (n < 0) {
      PrintLog(index, 0, "Error receiving nsl data: %d", net::LastError());
      ExitOnError(index, 1);
    }
    // Only the server we asked may answer.
    if (from.ip != server.ip || from.port != server.port) continue;
    PrintLog(index, 3, "Received responce");
    int rcode = 0;
    switch (ParseMxAnswer(answer, static_cast<std::size_t>(n), nodes, &rcode)) {
      case AnswerStatus::kOk:
        return;
      case AnswerStatus::kWrongId:
        PrintLog(index, 0, "Wrong id in answer");
        continue;   // not ours: wait on for the real answer
      case AnswerStatus::kRcodeError:
        PrintLog(index, 0, "Response error, type:");
        if (*RcodeText(rcode)) PrintLog(index, 0, "%s", RcodeText(rcode));
        nodes->clear();
        return;
      case AnswerStatus::kBadHeader:
        PrintLog(index, 0, "Error in vars in response header");
        nodes->clear();
        return;
      case AnswerStatus::kMalformed:
        PrintLog(index, 0, "Malformed answer from name server for %s", domain.c_str());
        nodes->clear();
        return;
    }
  }
}

void SplitRcpByDomain(SenderContext& ctx, const std::string& path, int index) {
  const Settings& s = ctx.settings;
  const std::string& mailServer = s.mailServIp;
  std::string base = PairBaseName(path);
  fs::File data;
  if (fs::Open(DataFileName(base), fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting,
               &data) != fs::kOk) {
    return;   // the envelope waits for its data file
  }
  fs::File env;
  if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
               &env) != fs::kOk) {
    return;
  }
  if (s.nameServer.empty()) {
    std::string r01 = DomainEnvelopeFileName(base, 1);
    fs::Remove(r01);
    env.Close();
    if (fs::RenameNoReplace(path, r01) != fs::kOk) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Cannot rename file %s to .R01", path.c_str());
    }
    return;
  }

  std::vector<std::string> lines;
  if (!ReadEnvelopeLines(env, &lines) || lines.size() < 2) {
    LogSystemError(index, 0);
    PrintLog(index, 0, "Trouble reading RCP file %s", path.c_str());
    return;
  }
  std::string melPath = base + ".MEL";
  std::size_t next = 2;
  for (;;) {
    // The connect line is dropped: the mail server stands in its place.
    const std::string& sender = lines[1];
    while (next < lines.size() && !IsOutboundRecipientLine(lines[next])) {
      PrintLog(index, 0, "Bad \"To:\" line, skipping: %s", lines[next].c_str());
      ++next;
    }
    if (next >= lines.size()) {
      env.Close();
      if (fs::Remove(path) != fs::kOk) {
        LogSystemError(index, 0);
        PrintLog(index, 0, "Could not delete file: %s ", path.c_str());
      }
      return;
    }
    const std::string& first = lines[next++];

    fs::Remove(melPath);
    fs::File mel;
    if (fs::Open(melPath, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateNew,
                 &mel) != fs::kOk) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Trouble creating temporary file %s", melPath.c_str());
      return;
    }
    fs::File rnn;
    std::string rnnPath;
    int rc = CreateDomainEnvelopeFile(base, &rnn, &rnnPath);
    if (rc != fs::kOk) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Could not create file: %s",
               rc == fs::kFileExists ? DomainEnvelopeFileName(base, kMaxDomainEnvelopes).c_str()
                                     : base.c_str());
      mel.Close();
      fs::Remove(melPath);
      return;
    }

    std::string domain = RecipientDomain(first);
    std::string rnnText;
    std::string melText;
    if (domain.empty()) {
      rnnText = "Connect: " + mailServer;
    } else if (IsDottedAddressEntry(domain)) {
      rnnText = "Connect: " + domain + " " + mailServer;
    } else {
      PrintLog(index, 0, "MX lookup for domain %s", domain.c_str());
      std::vector<MxNode> nodes;
      try {
        LookupMx(ctx, s.nameServer, domain, index, &nodes);
      } catch (const ServiceExit&) {
        // The queue thread restarts and splits the envelope again; an empty
        // domain file left behind would be dispatched for ever.
        rnn.Close();
        mel.Close();
        fs::Remove(rnnPath);
        fs::Remove(melPath);
        throw;
      }
      rnnText = BuildMxConnectLine(mailServer, domain, &nodes);
    }
    rnnText += "\r\n";
    bool written = rnn.Write(rnnText) == fs::kOk;
    rnnText = sender + "\r\n" + first + "\r\n";
    melText = "Connect: " + mailServer + "\r\n" + sender + "\r\n";
    for (; next < lines.size(); ++next) {
      std::string& target = SameDomain(AfterAt(lines[next]), domain) ? rnnText : melText;
      target += lines[next];
      target += "\r\n";
    }
    std::string failedFile;
    if (!written || rnn.Write(rnnText) != fs::kOk) {
      failedFile = rnnPath;
    } else if (mel.Write(melText) != fs::kOk) {
      failedFile = melPath;
    }
    if (failedFile.empty() && rnn.Close() != fs::kOk) failedFile = rnnPath;
    if (failedFile.empty() && mel.Close() != fs::kOk) failedFile = melPath;
    if (!failedFile.empty()) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Could not write to file: %s", failedFile.c_str());
      rnn.Close();
      mel.Close();
      fs::Remove(melPath);
      fs::Remove(rnnPath);
      return;
    }
    env.Close();
    // The rest takes the envelope's place in one step: removed first, a
    // crash in between would lose the recipients that are left.
    if (fs::RenameReplace(melPath, path) != fs::kOk) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Could not rename file: %s to %s", melPath.c_str(), path.c_str());
      // The envelope still names every recipient: without its domain file
      // the next pass splits it again and nobody gets the mail twice.
      fs::Remove(melPath);
      fs::Remove(rnnPath);
      return;
    }
    if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
                 &env) != fs::kOk) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Could not open file: %s ", path.c_str());
      return;
    }
    if (!ReadEnvelopeLines(env, &lines) || lines.size() < 2) {
      LogSystemError(index, 0);
      PrintLog(index, 0, "Could not read file: %s ", path.c_str());
      return;   // the rest waits for a later pass, as an unreadable envelope does
    }
    next = 2;
  }
}

}  // namespace qor::transports::smtpsend
