/*
 * Carries one SMTP conversation from greeting to close on the calling thread, and turns each
 * accepted message into an envelope and data file pair in the inbound directory. Run reads one
 * command line at a time and Command dispatches it; state_ decides whether MAIL, RCPT or DATA may
 * come next, and a refused client stays refused until it disconnects. Data writes both files under
 * temporary names, syncs and publishes them, and only then acknowledges. A failed send is
 * remembered by Reply, so the conversation ends soon after. Concurrent sessions share the failure
 * counter and the naming lock through the SessionContext, while folders and sync helpers are
 * picked by slot.
 */
#include "transports/smtprecv/session.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "transports/common/pairs.h"
#include "transports/common/service.h"
#include "platform/text/text.h"
#include "transports/smtprecv/access_lists.h"

namespace qor::transports::smtprecv {

// Run calls this for each line a client sends, even one that is too long, so the count covers only
// failures with no working conversation in between.
void FailureCounter::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  count_ = 0;
}

// Counts first, then compares: with a limit of 3 the fourth failure in a row returns true. The
// count is not cleared here, so later failures also return true until Reset.
bool FailureCounter::CountSilent(int limit) {
  std::lock_guard<std::mutex> lock(mu_);
  ++count_;
  return static_cast<int>(count_) > limit;
}

unsigned FailureCounter::Value() {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

std::string ReceivedLine(std::string_view clientName, std::string_view clientIp,
                         std::string_view localHost, std::string_view tz,
                         const platform::clock::LocalTime& now) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char when[64];
  // The double modulo keeps both table indexes in range for odd input, negative values included:
  // weekday -1 gives (-1 + 7) % 7 = 6, "Sat", and month 0 gives (-1 + 12) % 12 = 11, "Dec".
  std::snprintf(when, sizeof when, "%s, %02d %s %d %02d:%02d:%02d", kDays[(now.weekday % 7 + 7) % 7],
                now.day, kMonths[((now.month - 1) % 12 + 12) % 12], now.year, now.hour, now.minute,
                now.second);
  std::string line = "Received: from ";
  line += clientName.empty() ? std::string_view("unknown") : clientName;
  line += " [";
  line += clientIp;
  line += "] by ";
  line += localHost;
  line += " with SMTP; ";
  line += when;
  line += ' ';
  line += tz;
  line += "\r\n";
  return line;
}

// A configured zone is used as it stands; otherwise the offset is formatted, so -210 minutes gives
// m = 210, then 210 / 60 = 3 and 210 % 60 = 30, "-0330".
std::string ReceivedZone(std::string_view configured, int utcOffsetMinutes) {
  if (!configured.empty()) return std::string(configured);
  // The sign is taken off before dividing, since a negative offset would otherwise put a minus
  // into the hours and the minutes as well.
  const int m = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", utcOffsetMinutes < 0 ? '-' : '+', m / 60 % 100, m % 60);
  return zone;
}

namespace {

// The length test matters for a bare command: "HELO" has 4 characters and is asked for position 5,
// where substr would throw. Such a line yields an empty argument.
std::string From(std::string_view line, std::size_t pos) {
  return pos < line.size() ? std::string(line.substr(pos)) : std::string();
}

// The client's own text in a reply, without the NUL and CR bytes that would
// cut or split the reply line.
std::string Echo(std::string text) {
  std::erase_if(text, [](char c) { return c == '\0' || c == '\r'; });
  return text;
}

// Socket errors that a client causes by leaving, resetting or not answering.
bool ClientCausedError(int err) {
  namespace net = platform::net;
  return err == net::kConnReset || err == net::kConnAborted || err == net::kNotConnected ||
         err == net::kTimedOut || err == net::kNetReset || err == net::kHostUnreachable ||
         err == net::kNetUnreachable || err == net::kHostDown;
}

// The temporary envelope and data file of one message; whatever is left of
// them goes when the message is published or abandoned.
class TempPair {
 public:
  // Only records the names. Nothing is removed later unless Made was called for that file.
  TempPair(std::string envelope, std::string data)
      : envelopeName_(std::move(envelope)), dataName_(std::move(data)) {}
  ~TempPair() { Discard(); }
  TempPair(const TempPair&) = delete;
  TempPair& operator=(const TempPair&) = delete;

  const std::string& EnvelopeName() const { return envelopeName_; }
  const std::string& DataName() const { return dataName_; }
  platform::fs::File& Envelope() { return envelope_; }
  platform::fs::File& Data() { return data_; }

  // The names to open and remove them by: made by us, so never searched
  // for in another spelling.
  static std::string Own(std::string_view name) {
    return platform::fs::OwnName(platform::fs::DirName(name), platform::fs::BaseName(name));
  }

  // Closes both files before removing them, and clears the flags so that a second call, such as
  // the destructor's after an explicit Discard, removes nothing.
  void Discard() {
    envelope_.Close();
    data_.Close();
    if (envelopeMade_) platform::fs::Remove(Own(envelopeName_));
    if (dataMade_) platform::fs::Remove(Own(dataName_));
    envelopeMade_ = dataMade_ = false;
  }
  void Made(bool envelope) { (envelope ? envelopeMade_ : dataMade_) = true; }
  // Published: the temporary names no longer exist.
  void Release() { envelopeMade_ = dataMade_ = false; }

 private:
  std::string envelopeName_;
  std::string dataName_;
  platform::fs::File envelope_;
  platform::fs::File data_;
  bool envelopeMade_ = false;
  bool dataMade_ = false;
};

// One object per connection, used by one thread. The context is kept by reference and must outlive
// it; its log, settings, failures and namingLock are dereferenced without a null test, while
// endFlag, keepLineUp and the slot arrays may be absent.
class Session {
 public:
  Session(int slot, Stream& stream, const platform::net::Address& peer, const SessionContext& ctx)
      : slot_(slot),
        stream_(stream),
        peer_(peer),
        ctx_(ctx),
        log_(*ctx.log),
        s_(*ctx.settings),
        reader_(stream, s_.timeoutSeconds, ctx.endFlag, ctx.keepLineUp) {
    reader_.SetCommandTimeout(s_.commandTimeoutSeconds);
  }

  void Run();

 private:
  // A reply that cannot be sent within the time-out (the client stopped
  // reading) ends the conversation.
  bool Reply(std::string_view text) {
    // After one failed send nothing more is sent, so sendError_ keeps the error of the first
    // failure.
    if (lost_) return false;
    std::string line(text);
    line += "\r\n";
    if (stream_.Send(line) == 0) return true;
    lost_ = true;
    sendError_ = stream_.LastError();
    return false;
  }
  void KeepLineUp() {
    if (ctx_.keepLineUp) ctx_.keepLineUp();
  }
  bool Ended() const { return ctx_.endFlag != nullptr && ctx_.endFlag->load(); }
  // False when the conversation ends.
  bool Command(const std::string& line);
  void Mail(const std::string& line);
  void Rcpt(const std::string& line);
  // False when the connection ends.
  bool Data();
  // Sends the 501 reply itself when it returns false; the caller just returns and the state stays
  // as it was.
  bool AddressTextOk(const std::string& text);

  int slot_;
  Stream& stream_;
  platform::net::Address peer_;
  const SessionContext& ctx_;
  ServiceLog& log_;
  const SmtpSettings& s_;
  SmtpReader reader_;
  // Goes kReady, kHaveSender, kHaveRecipient, kReceiving and back to kReady. No command leads out
  // of kRefused.
  int state_ = kReady;
  std::string ip_;
  std::string clientName_;
  std::string sender_;
  std::vector<std::string> recipients_;
  bool lost_ = false;     // a reply could not be sent
  int sendError_ = 0;
};

void Session::Run() {
  ip_ = peer_.IpText();
  if (s_.reverseLookup) {
    if (std::optional<std::string> name = platform::net::ReverseLookup(peer_.ip)) clientName_ = *name;
    if (!clientName_.empty()) {
      log_.PrintF(slot_, 0, "connected to %s [%s]", clientName_.c_str(), ip_.c_str());
    } else {
      log_.PrintF(slot_, 0, "connected to unknown [%s]", ip_.c_str());
    }
  } else {
    log_.PrintF(slot_, 0, "connected to [%s]", ip_.c_str());
  }

  // A refused client is not disconnected: it gets the 550 greeting and the loop still reads its
  // commands, answering until it quits, leaves or times out.
  bool granted = ClientIpAllowed(s_.dir, peer_.ip);
  if (!granted) {
    log_.PrintF(slot_, 0, "%s not granted access.", ip_.c_str());
    state_ = kRefused;
  }
  std::string greeting =
      granted ? "220 " + s_.localHost + " is ready. " + std::string(kProgramTitle) : "550 Access denied";
  if (!Reply(greeting)) {
    LogWinsockError(log_, slot_, sendError_);
    log_.PrintF(slot_, 0, "Cannot send data on socket! ");
    return;
  }

  bool commandSeen = false;
  std::string line;
  int rc = 0;
  for (;;) {
    rc = reader_.ReadCommandLine(&line);
    // The conversation survives an overlong line, and the line counts as a command, so such a
    // client is not taken for a silent one.
    if (rc == kReadTooLong) {
      commandSeen = true;
      ctx_.failures->Reset();
      log_.PrintF(slot_, 1, "Line too long");
      Reply("500 Line too long");
      continue;
    }
    if (rc < 0) break;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    KeepLineUp();
    log_.PrintF(slot_, 5, "RECV:%s", line.c_str());
    commandSeen = true;
    ctx_.failures->Reset();
    // False means the conversation is over and any reply has been tried, so no end-of-read reason
    // is logged. A lost reply after a true result is caught by the next test.
    if (!Command(line)) return;
    if (lost_) {
      LogWinsockError(log_, slot_, sendError_);
      log_.PrintF(slot_, 0, "Cannot send data on socket! ");
      return;
    }
  }

  // Tested before rc, because StopNetwork shuts the reading side down and the read then ends for
  // that reason rather than through the client.
  if (Ended()) {
    log_.PrintF(slot_, 1, "Closing down conection");
    return;
  }
  if (rc == kReadClosed) {
    log_.PrintF(slot_, 1, "Socket closed by peer");
  } else if (rc == kReadTimeout) {
    log_.PrintF(slot_, 1, "Timeout waiting for command");
  } else {
    LogWinsockError(log_, slot_, reader_.SocketError());
  }
  // Only a failure of our own socket says the network is in trouble: a
  // client that is refused, leaves, resets or times out never does.
  if (!commandSeen && state_ != kRefused && rc == kReadError &&
      !ClientCausedError(reader_.SocketError()) &&
      ctx_.failures->CountSilent(s_.failBeforeRestart)) {
    log_.PrintF(recv_index::kMain, 0, "Trouble with network, resetting WSA");
    // SmtpServer's callback only sets an event. Restarting directly from here would deadlock,
    // since StopNetwork joins the thread this session runs on.
    if (ctx_.restartNetwork) ctx_.restartNetwork();
  }
}

// Commands are matched by prefix without regard to case, so text after DATA or QUIT is ignored.
// HELO is not required before MAIL and does not touch the state.
bool Session::Command(const std::string& line) {
  if (platform::text::StartsWithNoCase(line, "HELO")) {
    if (state_ == kRefused) {
      Reply("500 Access denied");
    } else {
      Reply("250 " + s_.localHost + ", Hello " + Echo(From(line, 5)));
      log_.PrintF(slot_, 3, "%s", line.c_str());
    }
  } else if (platform::text::StartsWithNoCase(line, "EHLO")) {
    if (state_ == kRefused) {
      Reply("500 Access denied");
    } else {
      Reply("500 Sorry no ESMTP");
      log_.PrintF(slot_, 3, "%s tried ESMTP", From(line, 5).c_str());
    }
  } else if (platform::text::StartsWithNoCase(line, "MAIL FROM:")) {
    Mail(line);
  } else if (platform::text::StartsWithNoCase(line, "RCPT TO:")) {
    Rcpt(line);
  } else if (platform::text::StartsWithNoCase(line, "DATA")) {
    if (state_ != kHaveRecipient) {
      Reply("503 Need MAIL and RCPT before DATA");
    } else {
      return Data();
    }
  } else if (platform::text::StartsWithNoCase(line, "NOOP")) {
    Reply("250 OK");
  } else if (platform::text::StartsWithNoCase(line, "QUIT")) {
    log_.PrintF(slot_, 1, "QUIT - Connection closed");
    Reply("221 Connection closed");
    return false;
  } else if (platform::text::StartsWithNoCase(line, "RSET")) {
    if (state_ == kRefused) {
      Reply("500 Access denied");
    } else {
      log_.PrintF(slot_, 1, "RSET requested");
      // Recipients must go with the state, or they would be added to the next message's envelope.
      // sender_ may stay, as the next accepted MAIL overwrites it.
      recipients_.clear();
      Reply("250 OK");
      state_ = kReady;
    }
  } else {
    log_.PrintF(slot_, 1, "Unrecognized command: %s", line.c_str());
    Reply("500 Command not implemented");
  }
  return true;
}

// The bad-character search passes an explicit length of 2, because a plain string literal would
// end at its NUL and only CR would be found.
bool Session::AddressTextOk(const std::string& text) {
  if (text.size() > kMaxAddressText) {
    Reply("501 Address too long");
    return false;
  }
  // A CR or NUL would split or cut the envelope line that holds the text.
  if (text.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) {
    Reply("501 Bad character in address");
    return false;
  }
  return true;
}

void Session::Mail(const std::string& line) {
  if (state_ == kRefused) {
    Reply("500 Access denied");
    return;
  }
  if (state_ == kHaveSender || state_ == kHaveRecipient) {
    Reply("503 Nested MAIL command: " + Echo(line) + " OK");
    return;
  }
  // "MAIL FROM:" is 10 characters long, so the sender is everything after the colon, with any
  // leading space or brackets kept.
  std::string sender = From(line, 10);
  if (!AddressTextOk(sender)) return;
  if (SenderDomainAllowed(s_.dir, sender, peer_.ip)) {
    sender_ = sender;
    log_.PrintF(slot_, 0, "From: %s", sender_.c_str());
    Reply("250 Sender " + sender_ + " OK");
    state_ = kHaveSender;
  } else {
    log_.PrintF(slot_, 0, "Sender rejected: %s", sender.c_str());
    Reply("550 Sender " + sender + " rejected");
    // One rejected sender refuses the rest of the connection: a later MAIL or RSET gets "500
    // Access denied", so the client must reconnect to try another sender.
    state_ = kRefused;
  }
}

void Session::Rcpt(const std::string& line) {
  if (state_ != kHaveSender && state_ != kHaveRecipient) {
    Reply("503 Need MAIL before RCPT");
    return;
  }
  std::string recipient = From(line, 8);
  if (!AddressTextOk(recipient)) return;
  // The message survives this refusal: with a limit of 100, recipient 101 gets 452, the state
  // remains kHaveRecipient and DATA still goes to the first 100.
  if (recipients_.size() >= static_cast<std::size_t>(s_.maxRecipients)) {
    Reply("452 Too many recipients");
    return;
  }
  log_.PrintF(slot_, 0, "To: %s", recipient.c_str());
  // Only when the lines are written: formatting them for every recipient is
  // quadratic in the recipients of a message.
  if (log_.Enabled(6)) {
    for (const std::string& before : recipients_) {
      log_.PrintF(slot_, 6, "List of Receivers: %s", before.c_str());
    }
  }
  // Duplicates are kept and count towards the limit.
  recipients_.push_back(recipient);
  Reply("250 Recipient " + recipient + " OK");
  state_ = kHaveRecipient;
}

// Every exit relies on the destructors of the locals, which run in reverse order: the envelope
// sync is waited for, then leftover files are closed and removed, then the next pair is prepared.
// Changing the order of these declarations breaks that.
bool Session::Data() {
  namespace fs = platform::fs;
  // The slot's own folder comes first, then the common temporary folder, then the inbound
  // directory. An empty entry means this slot has no folder of its own.
  const std::string* slotDir = ctx_.slotTempDirs != nullptr ? &ctx_.slotTempDirs[slot_] : nullptr;
  const std::string& tempDir = slotDir != nullptr && !slotDir->empty() ? *slotDir
                               : ctx_.tempDir.empty()                  ? s_.srvDir
                                                                       : ctx_.tempDir;
  BackgroundSync* helper = ctx_.envelopeSyncs != nullptr ? ctx_.envelopeSyncs[slot_] : nullptr;
  const std::string envelopeName = ServerTempEnvelopeName(tempDir, slot_);
  const std::string dataName = ServerTempDataName(tempDir, slot_);
  // Once this message's files are gone (published or removed), the slot's
  // helper makes the next message's while the client is between messages;
  // only in the slot's own folder, where no other server's slot of this
  // number looks for them.
  struct PrepareNext {
    // The names are held by reference, so both strings must be declared before this object and
    // outlive it.
    BackgroundSync* helper;
    const std::string& envelope;
    const std::string& data;
    ~PrepareNext() {
      if (helper != nullptr) helper->Prepare(envelope, data);
    }
  } prepareNext{slotDir != nullptr && !slotDir->empty() ? helper : nullptr, envelopeName, dataName};
  // Declared after prepareNext and so destroyed before it; otherwise the cleanup could remove the
  // files just prepared under the same names.
  TempPair temp(envelopeName, dataName);
  if (prepareNext.helper != nullptr &&
      prepareNext.helper->TakePrepared(envelopeName, dataName, &temp.Envelope(), &temp.Data())) {
    temp.Made(true);
    temp.Made(false);
  }
  // With a prepared pair both files are already open and the loop ends at once. Otherwise the
  // envelope is made first, then the data file.
  for (bool envelope : {true, false}) {
    if (temp.Envelope().IsOpen() && temp.Data().IsOpen()) break;
    const std::string& name = envelope ? temp.EnvelopeName() : temp.DataName();
    fs::File& file = envelope ? temp.Envelope() : temp.Data();
    if (fs::Open(TempPair::Own(name), fs::Access::kWrite, fs::Share::kDenyAll,
                 fs::Disposition::kCreateAlways, &file) != fs::kOk) {
      LogSystemError(log_, slot_, 0);
      Reply("421 Internal error");
      recipients_.clear();
      log_.PrintF(slot_, 0, "Cannot create file: %s", platform::display::DisplayPath(name).c_str());
      return false;
    }
    // Marked only after a successful open: if the data file then fails, the destructor removes the
    // envelope alone.
    temp.Made(envelope);
  }

  std::string envelopeText = InboundEnvelopeText(sender_, recipients_);
  // Cleared only after the envelope text is built, so the next message on this connection starts
  // with no recipients.
  recipients_.clear();
  if (temp.Envelope().Write(envelopeText) != fs::kOk) {
    LogSystemError(log_, slot_, 0);
    log_.PrintF(slot_, 0, "Error writing to file: %s", platform::display::DisplayPath(temp.EnvelopeName()).c_str());
    Reply("421 Internal error");
    return false;
  }
  // The envelope's blocks go to the disk while the data comes in; its sync
  // then runs beside the data file's, so that the two waits for the disk
  // (and their flushes) overlap. Waited for on every way out, before the
  // files are closed.
  temp.Envelope().StartSync();
  struct Beside {
    BackgroundSync* sync;
    bool started = false;
    void Start(fs::File& file) {
      sync->Start(file);
      started = true;
    }
    int Wait() {
      // Makes Wait harmless when nothing was started or when it was already called, so the
      // destructor can call it on every path, even with a null helper.
      if (!started) return fs::kOk;
      started = false;
      return sync->Wait();
    }
    ~Beside() { Wait(); }
  } envelopeSync{helper};

  // The client is invited to send only after both files exist and the envelope is written, so
  // those failures are reported before any message text arrives.
  if (!Reply("354 Begin data transfer. End with period.")) return false;
  log_.PrintF(slot_, 2, "Receiving data");
  state_ = kReceiving;

  const std::int64_t now = platform::clock::Now();
  // clientName_ comes from the reverse lookup, not from HELO, so without a lookup result the line
  // says "unknown".
  std::string received = ReceivedLine(clientName_, ip_, s_.localHost,
                                      ReceivedZone(s_.tz, platform::clock::UtcOffsetMinutes(now)),
                                      platform::clock::ToLocal(now));
  bool ok = temp.Data().Write(received) == fs::kOk;
  if (!ok) {
    LogSystemError(log_, slot_, 0);
    log_.PrintF(slot_, 0, "write error on dat file ");
  }
  DataOutcome outcome;
  // If the header line could not be written the message text is not read. The connection must then
  // close, as it does below, or that text would be taken for commands.
  if (ok) {
    outcome = ReceiveMessageData(log_, slot_, reader_, temp.Data(), s_.maxMessageBytes);
    ok = outcome.ok;
  }
  if (outcome.tooLarge) {
    // The rest of the message is not read: the connection ends here.
    Reply("552 Too much mail data");
    return false;
  }
  // The message is acknowledged only once both files and their names are on
  // disk.
  if (ok) {
    int envelopeCode = fs::kOk;
    if (envelopeSync.sync != nullptr) {
      envelopeSync.Start(temp.Envelope());
    } else {
      envelopeCode = temp.Envelope().SyncData();
    }
    // Runs on this thread while the helper syncs the envelope: waits of 10 ms and 15 ms cost about
    // 15 ms, not 25 ms.
    ok = temp.Data().SyncData() == fs::kOk;
    // Waited for even when the data sync failed, since the helper may still be using the envelope
    // file that is closed next.
    if (envelopeSync.sync != nullptr) envelopeCode = envelopeSync.Wait();
    ok = ok && envelopeCode == fs::kOk && temp.Data().Close() == fs::kOk && temp.Envelope().Close() == fs::kOk;
    if (!ok) LogSystemError(log_, slot_, 0);
  }
  if (ok) {
    PublishOutcome published = PublishInboundPair(log_, slot_, s_.srvDir, temp.EnvelopeName(),
                                                  temp.DataName(), *ctx_.namingLock, ctx_.draw,
                                                  ctx_.dirSync);
    // Done before published.ok is looked at: once an envelope name is reported the temporary names
    // are no longer ours to remove, even if a later step failed.
    if (!published.envelope.empty()) temp.Release();
    if (published.noFreeName) {
      // Nothing is stored; the client may try again later.
      temp.Discard();
      Reply("451 No free name in the inbound directory");
      state_ = kReady;
      // The whole message has been read, so the connection can go on with the next command unless
      // the 451 could not be sent.
      return !lost_;
    }
    ok = published.ok;
  }
  if (!ok) {
    Reply("421 Internal error");
    return false;
  }
  Reply("250 Message accepted");
  log_.PrintF(slot_, 0, "Message accepted. %lld bytes received", outcome.bytes);
  state_ = kReady;
  // With fastQuit the connection ends after one stored message. Otherwise Run notices a lost 250
  // through lost_.
  return !s_.fastQuit;
}

}  // namespace

// Returns when the conversation ends. An exception passes through to the caller, and unwinding
// still waits for the sync and removes unpublished temporary files.
void RunSmtpSession(int slot, Stream& stream, const platform::net::Address& peer,
                    const SessionContext& context) {
  Session session(slot, stream, peer, context);
  session.Run();
}

}  // namespace qor::transports::smtprecv
