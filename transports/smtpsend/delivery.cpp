#include "transports/smtpsend/delivery.h"

#include <cstdio>
#include <random>

#include "transports/common/pairs.h"
#include "transports/common/service.h"
#include "platform/display/display_path.h"
#include "platform/text/text.h"
#include "transports/smtpsend/conversation.h"
#include "transports/smtpsend/splitter.h"

namespace qor::transports::smtpsend {

namespace fs = platform::fs;
namespace net = platform::net;

namespace {

constexpr std::int64_t kRetryWaitMs = 300000;

// How reading the envelope at the start of an attempt went.
enum class EnvelopeRead { kOk, kEmpty, kError };

// Reads the envelope afresh (an attempt starts from the top of the file).
// Lines are taken whole: a ConnectLine of many MX hosts runs past 999
// characters, and cut there the mail server at its end would never be tried.
EnvelopeRead LoadEnvelope(SenderSlot& slot) {
  std::string text;
  if (slot.envelope.Seek(0) != fs::kOk || slot.envelope.ReadAll(&text) != fs::kOk) {
    return EnvelopeRead::kError;
  }
  slot.envelopeLines = ReadTextLines(text, std::string::npos);
  return slot.envelopeLines.empty() ? EnvelopeRead::kEmpty : EnvelopeRead::kOk;
}

unsigned BounceRandom() {
  static std::mutex mu;
  static std::mt19937 gen(std::random_device{}());
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<unsigned>(gen() % 10000);
}

// Copies the rest of the data file line by line. The file is read in pieces
// of at most 4096 bytes, and a piece may end between the CR and the LF of
// one line end: written apart, the LF would get a CR of its own. A CR that
// ends a piece is therefore held back and written with the next piece.
void CopyBounceBody(ServiceLog& log, int index, std::string held, fs::File& data, fs::File& out) {
  std::string piece;
  while (FileReadLine(log, index, piece, 4096, data) == 1) {
    std::string text = held + piece;
    held.clear();
    if (text.back() == '\r') {
      held = "\r";
      text.pop_back();
      if (text.empty()) continue;
    }
    FileWriteLine(log, index, text, out);
  }
  if (!held.empty()) FileWriteLine(log, index, held, out);
}

void Finish(SenderContext& ctx, SenderSlot& slot, bool remove) {
  slot.socket.Close();
  // Removed while still held exclusively: closed first, the file could be
  // taken by the next queue pass in between and sent a second time.
  if (remove && fs::Remove(slot.envelopePath) != fs::kOk) {
    ctx.log.PrintF(slot.number, 0, "Could not remove file: %s", platform::display::DisplayPath(slot.envelopePath).c_str());
  }
  slot.CloseFiles();
  if (remove) ctx.log.PrintF(slot.number, 3, "Finished sending mail");
  ctx.FreeSlot(slot.number);
}

}  // namespace

bool IsNullSender(std::string_view senderLine) {
  std::string address = OutboundSenderAddress(senderLine);
  RemoveBlanks(address);
  return address == "<>";
}

int NextMailHost(SenderContext& ctx, SenderSlot& slot, std::string_view line, int* hostIndex,
                 net::Address* address, int index) {
  if (slot.passes >= ctx.settings.sendRetries) return 3;
  if (ctx.Stopping()) return 2;
  for (;;) {
    std::size_t p = line.find(' ');
    if (p == std::string_view::npos) {
      ctx.log.PrintF(index, 0, "No mail server specified");
      return 3;
    }
    // Skip the entries before the host index.
    int skip = *hostIndex;
    std::string host;
    for (int i = 0; i <= skip; ++i) {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      std::size_t start = p;
      while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
      if (start == p) {
        ++slot.passes;
        return 2;
      }
      if (i == skip) host = std::string(line.substr(start, p - start));
    }
    if (*hostIndex < 0) {
      *hostIndex = 0;
      continue;
    }
    address->port = static_cast<std::uint16_t>(ctx.settings.sndIpPort);
    if (IsDottedAddressEntry(host)) {
      if (auto ip = net::ParseIPv4(host)) {
        address->ip = *ip;
        ctx.log.PrintF(index, 0, "Trying to connect to server %s", host.c_str());
        return 1;
      }
      ctx.log.PrintF(index, 0, "Unable to parse IP address %s", host.c_str());
    } else {
      int err = 0;
      if (auto ip = ResolveHost(ctx, host, &err)) {
        address->ip = *ip;
        ctx.log.PrintF(index, 0, "Trying to connect to server %s", host.c_str());
        return 1;
      }
      if (NoSuchHost(err)) {
        ctx.log.PrintF(index, 0, "No IP address found for host %s", host.c_str());
      } else {
        ctx.log.PrintF(index, 0, "Getting host %s by name error: %d", host.c_str(), err);
      }
    }
    ++*hostIndex;
  }
}

std::string BounceDateLine(const platform::clock::LocalTime& t) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[96];
  std::snprintf(buf, sizeof buf, "Date: %s, %d %s %d %02d:%02d:%02d", kDays[(t.weekday % 7 + 7) % 7],
                t.day, kMonths[((t.month - 1) % 12 + 12) % 12], t.year, t.hour, t.minute,
                t.second);
  return buf;
}

void WriteBounce(SenderContext& ctx, SenderSlot& slot, const std::string& failure, int index) {
  const Settings& s = ctx.settings;
  if (!slot.data.IsOpen()) slot.data = FileOpen(ctx.log, index, slot.dataPath, 1);
  if (slot.data.Seek(0) != fs::kOk) {
    ctx.log.PrintF(index, 0, "Could not read file: %s", platform::display::DisplayPath(slot.dataPath).c_str());
    ExitOnError(index, 1);
  }
  std::string rcpTemp = BounceTempEnvelopeName(s.sndDir, slot.number);
  std::string datTemp = BounceTempDataName(s.sndDir, slot.number);
  fs::File rcp = FileOpen(ctx.log, index, rcpTemp, 2);
  fs::File dat = FileOpen(ctx.log, index, datTemp, 2);
  std::string text = "From: <>\r\n";
  FileWriteLine(ctx.log, index, text, rcp);
  text = "From: <>\r\n";
  FileWriteLine(ctx.log, index, text, dat);

  std::string line;
  for (int i = 0; i < 2; ++i) FileReadLine(ctx.log, index, line, 4096, slot.data);
  text = BounceDateLine(platform::clock::LocalNow()) + "\r\n";
  FileWriteLine(ctx.log, index, text, dat);

  std::string sender = slot.envelopeLines.size() > 1 ? slot.envelopeLines[1] : std::string();
  text = "To: " + OutboundSenderAddress(sender) + "\r\n";
  FileWriteLine(ctx.log, index, text, rcp);
  text = "To: " + OutboundSenderAddress(sender) + "\r\n";
  FileWriteLine(ctx.log, index, text, dat);

  text = "Subject: Delivery failure!\r\n";
  FileWriteLine(ctx.log, index, text, dat);
  std::string subject;
  while (FileReadLine(ctx.log, index, line, 4096, slot.data) == 1) {
    if (platform::text::StartsWithNoCase(line, "Subject")) {
      subject = line;
      break;
    }
  }
  // A Subject line cut at the read size just after its CR takes its LF along.
  std::string afterSubject;
  if (!subject.empty() && subject.back() == '\r' &&
      FileReadLine(ctx.log, index, afterSubject, 1, slot.data) == 1 && afterSubject == "\n") {
    subject += afterSubject;
    afterSubject.clear();
  }
  text = "\r\n######## Delivery failure #########\r\n";
  FileWriteLine(ctx.log, index, text, dat);
  text = "Error: " + failure + "\r\n";
  FileWriteLine(ctx.log, index, text, dat);
  for (std::size_t i = 2; i < slot.envelopeLines.size(); ++i) {
    text = slot.envelopeLines[i] + "\r\n";
    FileWriteLine(ctx.log, index, text, dat);
  }
  if (!subject.empty()) FileWriteLine(ctx.log, index, subject, dat);
  text = "\r\n######## Mail body #########\r\n\r\n";
  FileWriteLine(ctx.log, index, text, dat);
  // The body follows the Subject line; without one nothing is left to copy.
  if (!subject.empty()) CopyBounceBody(ctx.log, index, std::move(afterSubject), slot.data, dat);
  FileClose(ctx.log, index, rcp);
  FileClose(ctx.log, index, dat);

  // The envelope takes a free name first; a name whose data file is taken
  // is passed over too, so no existing file is ever replaced.
  auto take = [&](unsigned number) {
    std::string base = BounceFinalBase(s.srvDir, number);
    if (fs::Exists(base + ".DAT")) return false;
    if (FileRename(ctx.log, index, rcpTemp, base + ".RCP") != 1) return false;
    if (FileRename(ctx.log, index, datTemp, base + ".DAT") != 1) {
      ctx.log.PrintF(index, 0, "Could not rename file: %s", platform::display::DisplayPath(datTemp).c_str());
      ExitOnError(index, 1);
    }
    return true;
  };
  for (int i = 0; i < 100; ++i) {
    if (take(BounceRandom())) return;
  }
  // A crowded folder: every number in turn, so that the search ends.
  for (unsigned number = 0; number < 10000; ++number) {
    if (take(number)) return;
  }
  ctx.log.PrintF(index, 0, "No free bounce name in %s", platform::display::DisplayPath(s.srvDir).c_str());
  ExitOnError(index, 1);
}

namespace {

// One delivery of a slot's DomainEnvelopeFile, step by step.
class Delivery {
 public:
  Delivery(SenderContext& ctx, SenderSlot& slot) : ctx_(ctx), slot_(slot), index_(slot.number) {}
  void Run();

 private:
  enum class Outcome { kDone, kNextHost, kStopped };
  // Reads line 1 again; false (logged, slot freed) when it cannot be had.
  bool ReadConnectLine();
  // NextMailHost and the connection: 0 nothing this step, 1 connected,
  // 2 passes used up; -1 the program is stopping.
  int Connect(int* hostIndex);
  // The conversation with the connected host.
  Outcome Attempt();
  // Bounces the message (a bounce itself is dropped instead).
  void Bounce();

  SenderContext& ctx_;
  SenderSlot& slot_;
  const int index_;
  std::string failure_;
};

bool Delivery::ReadConnectLine() {
  EnvelopeRead read = LoadEnvelope(slot_);
  if (read == EnvelopeRead::kOk && slot_.data.Seek(0) == fs::kOk) return true;
  LogSystemError(ctx_.log, index_, 0);
  ctx_.log.PrintF(index_, 0, "Trouble reading Connect line from RCP file\r\n");
  if (read == EnvelopeRead::kEmpty) {
    // A domain file with no line at all names nobody (a stop between its
    // creation and its first write): its recipients are still in the
    // envelope it came from, and kept, it would be dispatched on every pass
    // and hold its data file for ever.
    if (fs::Remove(slot_.envelopePath) == fs::kOk) {
      ctx_.log.PrintF(index_, 0, "Removed domain envelope without a Connect line: %s",
               platform::display::DisplayPath(slot_.envelopePath).c_str());
    }
  }
  Finish(ctx_, slot_, false);
  return false;
}

int Delivery::Connect(int* hostIndex) {
  net::Address address;
  int next = NextMailHost(ctx_, slot_, slot_.envelopeLines[0], hostIndex, &address, index_);
  if (next == 3) return 2;
  if (next == 2) {
    if (ctx_.Stopping()) return -1;
    ctx_.log.PrintF(index_, 2, "Waiting before trying to send again");
    *hostIndex = -1;
    ctx_.sendNow.Wait(kRetryWaitMs);
    return ctx_.Stopping() ? -1 : 0;
  }
  int err = 0;
  slot_.socket = net::Connect(address, static_cast<std::int64_t>(ctx_.settings.timeout) * 1000, &err);
  if (!slot_.socket.IsOpen()) {
    if (ctx_.Stopping()) return -1;
    ctx_.log.PrintF(index_, 0, "Connect error (%d), trying different server", err);
    return 0;
  }
  ctx_.log.PrintF(index_, 0, "Connected to server");
  return 1;
}

Delivery::Outcome Delivery::Attempt() {
  slot_.received.clear();
  ctx_.log.PrintF(index_, 3, "Sending rcp file");
  bool ok = false;
  const char* result = "Error sending rcp";
  if (SendEnvelope(ctx_, slot_, index_, &failure_) == 1) {
    ctx_.log.PrintF(index_, 3, "Sending data file");
    std::string endMark;
    result = "Error sending data";
    if (SendDataFile(ctx_, slot_, index_, &endMark) == 1) {
      ctx_.log.PrintF(index_, 3, "Sending end");
      result = "Error sending end";
      if (SendEndOfData(ctx_, slot_, index_, &failure_, endMark) == 1) {
        result = "OK sending mail";
        ok = true;
      }
    }
  }
  ctx_.log.PrintF(index_, 3, "%s", result);
  if (ok) return Outcome::kDone;
  if (ctx_.Stopping()) return Outcome::kStopped;
  if (!failure_.empty() && failure_[0] == '5') {
    Bounce();
    return Outcome::kDone;
  }
  return Outcome::kNextHost;
}

void Delivery::Bounce() {
  ctx_.log.PrintF(index_, 0, "Sending mail back to sender!");
  if (slot_.envelopeLines.size() > 1 && IsNullSender(slot_.envelopeLines[1])) {
    // A bounce that cannot be delivered goes no further: bouncing it
    // again would send mail to nobody, or round in circles.
    ctx_.log.PrintF(index_, 0, "Message from <> not delivered, removed without bounce: %s",
             failure_.c_str());
    return;
  }
  WriteBounce(ctx_, slot_, failure_, index_);
}

void Delivery::Run() {
  ctx_.log.PrintF(index_, 0, "Processing outbound mail: %s", platform::display::DisplayPath(slot_.envelopePath).c_str());
  slot_.passes = 0;
  if (!ReadConnectLine()) return;
  int hostIndex = 0;
  for (;;) {
    Outcome outcome = Outcome::kNextHost;
    switch (Connect(&hostIndex)) {
      case -1:
        outcome = Outcome::kStopped;
        break;
      case 2:
        if (failure_.empty()) failure_ = "Error connecting to mailserver, please try again later.";
        Bounce();
        outcome = Outcome::kDone;
        break;
      case 1:
        outcome = Attempt();
        break;
      default:
        break;
    }
    slot_.socket.Close();
    if (outcome == Outcome::kStopped) break;   // the file stays queued
    if (outcome == Outcome::kDone) {
      Finish(ctx_, slot_, true);
      return;
    }
    if (!ReadConnectLine()) return;
    ++hostIndex;
  }
  Finish(ctx_, slot_, false);
}

}  // namespace

void DeliveryThread(SenderContext& ctx, SenderSlot& slot) {
  try {
    Delivery(ctx, slot).Run();
  } catch (const ServiceExit& exit) {
    slot.socket.Close();
    slot.CloseFiles();
    LogServiceExit(ctx.log, exit);
    ctx.FreeSlot(slot.number);
  }
}

}  // namespace qor::transports::smtpsend
