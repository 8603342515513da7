#include "transports/smtprecv/smtp_io.h"

#include <utility>

#include "platform/clock/clock.h"
#include "transports/common/service.h"

namespace qor::transports::smtprecv {
namespace {

constexpr std::size_t kReceiveChunk = 64 * 1024;
constexpr long long kProgressStep = 102400;

}  // namespace

SmtpReader::SmtpReader(Stream& stream, int timeoutSeconds, const std::atomic<bool>* endFlag,
                       std::function<void()> beforeWait)
    : stream_(stream),
      timeoutMs_(timeoutSeconds > 0 ? static_cast<std::int64_t>(timeoutSeconds) * 1000 : 0),
      endFlag_(endFlag),
      beforeWait_(std::move(beforeWait)) {}

void SmtpReader::Consume(std::size_t n) {
  pos_ += n;
  if (pos_ >= buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
}

std::int64_t SmtpReader::DeadlineFromNow() const {
  return platform::clock::MonotonicMillis() + timeoutMs_;
}

int SmtpReader::Fill() { return FillBy(DeadlineFromNow()); }

int SmtpReader::FillBy(std::int64_t deadlineMs) {
  lastPiece_ = {};
  if (Ended()) return kReadError;
  if (beforeWait_) beforeWait_();
  std::int64_t left = deadlineMs - platform::clock::MonotonicMillis();
  if (left <= 0) return kReadTimeout;
  int ready = stream_.WaitReadable(left);
  if (Ended()) return kReadError;
  if (ready == 0) return kReadTimeout;
  if (ready < 0) {
    socketError_ = stream_.LastError();
    return kReadError;
  }
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  // Received into a buffer of its own, so that only the bytes that came are
  // copied, not a whole chunk cleared for every piece.
  if (chunk_.empty()) chunk_.resize(kReceiveChunk);
  std::size_t old = buf_.size();
  long n = stream_.Receive(chunk_.data(), chunk_.size());
  if (n > 0) buf_.append(chunk_.data(), static_cast<std::size_t>(n));
  if (Ended()) return kReadError;
  if (n == 0) return kReadClosed;
  if (n < 0) {
    socketError_ = stream_.LastError();
    return kReadError;
  }
  lastPiece_ = std::string_view(buf_).substr(old);
  return 1;
}

void SmtpReader::SetCommandTimeout(int seconds) {
  commandTimeoutMs_ = seconds > 0 ? static_cast<std::int64_t>(seconds) * 1000 : 0;
}

int SmtpReader::ReadCommandLine(std::string* line) {
  line->clear();
  bool discarding = false;
  const std::int64_t deadline = DeadlineFromNow();
  // A client that holds a slot without beginning a command gets the shorter
  // wait; the line, once begun, has the whole time-out.
  std::int64_t firstByteBy = deadline;
  if (commandTimeoutMs_ > 0 && commandTimeoutMs_ < timeoutMs_ && Buffered().empty()) {
    firstByteBy = platform::clock::MonotonicMillis() + commandTimeoutMs_;
  }
  for (;;) {
    std::string_view b = Buffered();
    std::size_t lf = b.find('\n');
    if (lf != std::string_view::npos) {
      std::size_t content = lf;
      if (content > 0 && b[content - 1] == '\r') --content;
      if (discarding || content > kMaxCommandLine) {
        Consume(lf + 1);
        return kReadTooLong;
      }
      line->assign(b.substr(0, lf + 1));
      Consume(lf + 1);
      return static_cast<int>(line->size());
    }
    // Room for the longest line and its CR; beyond that it is too long, and
    // what came so far need not be kept.
    if (b.size() > kMaxCommandLine + 1) {
      discarding = true;
      Consume(b.size());
    }
    int rc = FillBy(Buffered().empty() && !discarding ? firstByteBy : deadline);
    if (rc < 0) return rc;
  }
}

std::size_t DotDecoder::Feed(std::string_view in, std::string* out) {
  std::size_t i = 0;
  while (i < in.size() && state_ != State::kDone) {
    char c = in[i++];
    switch (state_) {
      case State::kLineStart:
        if (c == '.') {
          state_ = State::kDot;
          break;
        }
        out->push_back(c);
        state_ = c == '\r' ? State::kCr : State::kMid;
        break;
      case State::kMid: {
        // Copy up to the next CR in one go.
        std::size_t cr = in.find('\r', i - 1);
        if (cr == std::string_view::npos) {
          out->append(in.substr(i - 1));
          i = in.size();
        } else {
          out->append(in.substr(i - 1, cr - (i - 1) + 1));
          i = cr + 1;
          state_ = State::kCr;
        }
        break;
      }
      case State::kCr:
        out->push_back(c);
        state_ = c == '\n' ? State::kLineStart : c == '\r' ? State::kCr : State::kMid;
        break;
      case State::kDot:
        if (c == '\r') {
          state_ = State::kDotCr;
          break;
        }
        // A line that begins with a dot loses it; c is its first real byte.
        out->push_back(c);
        state_ = State::kMid;
        break;
      case State::kDotCr:
        if (c == '\n') {
          state_ = State::kDone;
          break;
        }
        // "." CR and more on the line: the dot goes, the CR is data.
        out->push_back('\r');
        out->push_back(c);
        state_ = c == '\r' ? State::kCr : State::kMid;
        break;
      case State::kDone:
        break;
    }
  }
  return i;
}

DataOutcome ReceiveMessageData(ServiceLog& log, int slot, SmtpReader& reader, platform::fs::File& data,
                               long long maxBytes) {
  DataOutcome r;
  DotDecoder decoder;
  std::string out;
  long long nextProgress = kProgressStep;
  int steps = 0;
  // Each piece of the data must come within the time-out, so that a client
  // that sends a byte now and then cannot keep the slot.
  std::int64_t pieceDeadline = reader.DeadlineFromNow();
  std::size_t pieceBytes = 0;
  for (;;) {
    std::string_view b = reader.Buffered();
    if (!b.empty()) {
      out.clear();
      std::size_t used = decoder.Feed(b, &out);
      if (decoder.Done()) {
        std::size_t from = used >= 5 ? used - 5 : 0;
        log.Print(slot, 5, "EOM: " + std::string(b.substr(from, used - from)));
      }
      reader.Consume(used);
      pieceBytes += used;
      if (pieceBytes >= kDataPiece) {
        pieceBytes = 0;
        pieceDeadline = reader.DeadlineFromNow();
      }
      if (maxBytes > 0 && r.bytes + static_cast<long long>(out.size()) > maxBytes) {
        log.PrintF(slot, 0, "Message larger than %lld bytes refused", maxBytes);
        r.tooLarge = true;
        return r;
      }
      if (!out.empty()) {
        if (data.Write(out) != platform::fs::kOk) {
          LogSystemError(log, slot, 0);
          log.PrintF(slot, 0, "write error on dat file ");
          return r;
        }
        r.bytes += static_cast<long long>(out.size());
        while (r.bytes >= nextProgress) {
          ++steps;
          nextProgress += kProgressStep;
          log.PrintF(slot, -1, "%d00 kbytes received", steps);
        }
      }
      if (decoder.Done()) {
        r.ok = true;
        return r;
      }
    }
    int rc = reader.FillBy(pieceDeadline);
    if (rc < 0) {
      if (reader.Ended()) return r;
      if (rc == kReadTimeout) {
        log.PrintF(slot, 0, "Timeout while waiting for data!");
      } else if (rc == kReadClosed) {
        log.PrintF(slot, 0, "Socket closed while waiting for data");
      } else {
        LogWinsockError(log, slot, reader.SocketError());
      }
      return r;
    }
    if (log.GetConfig().debugLevel >= 8) {
      log.Print(slot, 8, "DATA \"" + std::string(reader.LastPiece()) + "\"");
    }
  }
}

}  // namespace qor::transports::smtprecv
