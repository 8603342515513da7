/*
 * Moves single characters to and from the modem under a time-out, an abort signal and two outer
 * limits, one for the call and one for a step. The text and line routines are built on
 * ReadModemChar and PutModemChar and report trouble through one shared failure flag. Once it is
 * set, reads return 0 at once until a caller clears it, while writes still try. Deadline folds the
 * limits into every wait, so they must be set before the waits they are to bound.
 */
#include "connectors/modem/common/modem_line.h"

#include <vector>

#include "platform/clock/clock.h"

namespace qor::connectors::modem {

namespace clk = platform::clock;
using platform::serial::WaitResult;

void ModemLine::SeeAbort() {
  log_.Write("Abort pressed...");
  stop_ = true;
  failure_ = true;
}

// Counts from now. Zero or less switches the limit off, as a deadline of 0 stands for none; a new
// limit may log its message once again.
void ModemLine::SetCallLimit(int seconds) {
  callSeconds_ = seconds;
  callDeadline_ = seconds > 0 ? clk::MonotonicMillis() + std::int64_t(seconds) * 1000 : 0;
  callLimitSaid_ = false;
}

// Works like the call limit and beside it; what becomes the beginning of the logged message.
void ModemLine::SetStepLimit(int seconds, std::string what) {
  stepSeconds_ = seconds;
  stepWhat_ = std::move(what);
  stepDeadline_ = seconds > 0 ? clk::MonotonicMillis() + std::int64_t(seconds) * 1000 : 0;
  stepLimitSaid_ = false;
}

bool ModemLine::CallLimitReached() const { return callDeadline_ != 0 && clk::MonotonicMillis() >= callDeadline_; }

bool ModemLine::BoundReached() const {
  const std::int64_t now = clk::MonotonicMillis();
  return (callDeadline_ != 0 && now >= callDeadline_) || (stepDeadline_ != 0 && now >= stepDeadline_);
}

// Picks the earliest moment: with a character time-out at 65000, a call limit at 300000 and a step
// limit at 20000, the wait ends at 20000.
std::int64_t ModemLine::Deadline(std::int64_t perChar) const {
  std::int64_t d = perChar;
  if (callDeadline_ != 0 && callDeadline_ < d) d = callDeadline_;
  if (stepDeadline_ != 0 && stepDeadline_ < d) d = stepDeadline_;
  return d;
}

// Logs nothing for a plain time-out. When both limits have passed, only the call's message is
// written, as it is tested first.
void ModemLine::LimitReached(std::int64_t now) {
  if (callDeadline_ != 0 && now >= callDeadline_) {
    if (!callLimitSaid_) log_.Write("The call took longer than " + std::to_string(callSeconds_) + " sec: it ends");
    callLimitSaid_ = true;
  } else if (stepDeadline_ != 0 && now >= stepDeadline_) {
    if (!stepLimitSaid_) log_.Write(stepWhat_ + " took longer than " + std::to_string(stepSeconds_) + " sec");
    stepLimitSaid_ = true;
  }
}

// Returns 0 on failure, which is also a possible byte, so callers must look at the failure flag
// and not at the value.
std::uint8_t ModemLine::ReadModemChar(int seconds) {
  // A failed wait stays failed until the caller clears the flag; nothing is
  // gained by sitting out the time-out first.
  if (failure_) return 0;
  const std::int64_t perChar = clk::MonotonicMillis() + std::int64_t(seconds) * 1000;
  const std::int64_t deadline = Deadline(perChar);
  for (;;) {
    if (abort_.IsSet()) {
      SeeAbort();
      return 0;
    }
    if (line_ == nullptr) break;
    // Past a bound no more is read, however much keeps arriving.
    if (deadline < perChar && clk::MonotonicMillis() >= deadline) break;
    // Comes before the check of the time left, so a call with 0 seconds still takes a character
    // that has already arrived.
    if (line_->CharWaiting()) {
      std::uint8_t c = 0;
      if (!line_->ReadChar(&c)) break;
      // Drops the top bit before the sum and last_ see the byte: 0x8D is counted and returned as
      // 0x0D.
      if (sevenBit_) c &= 0x7F;
      sum_ += c;
      last_ = c;
      return c;
    }
    std::int64_t remaining = deadline - clk::MonotonicMillis();
    if (remaining <= 0) break;
    line_->WaitForChar(remaining, &abort_);
  }
  LimitReached(clk::MonotonicMillis());
  failure_ = true;
  return 0;
}

// Without a line the character is dropped and no failure is set, whereas a read without a line
// fails.
void ModemLine::PutModemChar(std::uint8_t c) {
  if (line_ == nullptr) return;
  const std::int64_t deadline = Deadline(clk::MonotonicMillis() + std::int64_t(putTimeout_) * 1000);
  // The deadline matters only while there is no room; with room the character is written even past
  // a limit.
  while (!line_->OutputRoom()) {
    if (abort_.IsSet()) {
      SeeAbort();
      return;
    }
    std::int64_t remaining = deadline - clk::MonotonicMillis();
    if (remaining <= 0) {
      LimitReached(clk::MonotonicMillis());
      failure_ = true;
      return;
    }
    line_->WaitForRoom(remaining, &abort_);
  }
  if (!line_->WriteChar(c)) failure_ = true;
}

void ModemLine::SendModemText(std::string_view text) {
  for (char ch : text) PutModemChar(static_cast<std::uint8_t>(ch));
}

void ModemLine::SendModemLine(std::string_view text) {
  log_.Debug("To comport: " + std::string(text));
  SendModemText(text);
  PutModemChar('\r');
  PutModemChar('\n');
}

// Reads up to a line feed and strips one return before it. After a failure the partial text is
// dropped, so an empty result may be a blank line or a failure; the flag tells which.
std::string ModemLine::ReadModemLine(int seconds, bool* cut) {
  if (cut) *cut = false;
  std::string line;
  std::uint8_t c = ReadModemChar(seconds);
  while (c != '\n' && line.size() < kLineCut && !failure_) {
    line += static_cast<char>(c);
    c = ReadModemChar(seconds);
  }
  // The loop stopped at kLineCut characters with one more already read. It is kept, so a cut line
  // can hold kLineCut + 1, and the next call reads on from there.
  if (c != '\n' && !failure_) {
    line += static_cast<char>(c);
    if (cut) *cut = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A lone line feed, value 10, added to a sum of zero is taken out again.
  if (line.empty() && sum_ == 10) sum_ = 0;
  if (failure_) return {};
  return line;
}

// Returns 0 when the text has arrived and 1 on failure; an empty text succeeds without reading.
int ModemLine::WaitForText(std::string_view text, int seconds) {
  if (text.empty()) return 0;
  // Each mismatch falls back to the longest part already matched that can
  // still begin the text, so no arrival of the text is missed.
  std::vector<std::size_t> back(text.size(), 0);
  // For "AAB" the table is 0, 1, 0. On the input "AAAB" the third A falls back from 2 matched to
  // 1, matches again to 2, and the B completes the text.
  for (std::size_t i = 1, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != text[k]) k = back[k - 1];
    if (text[i] == text[k]) ++k;
    back[i] = k;
  }
  std::size_t matched = 0;
  while (matched < text.size()) {
    char c = static_cast<char>(ReadModemChar(seconds));
    if (failure_) return 1;
    while (matched > 0 && c != text[matched]) matched = back[matched - 1];
    if (c == text[matched]) ++matched;
  }
  return 0;
}

// Ends early at a limit, even when abort is ignored, and sets no failure flag. Sleeping at most
// 100 ms at a time lets an abort be noticed soon.
void ModemLine::Delay(std::int64_t milliseconds, bool abortable) {
  const std::int64_t deadline = Deadline(clk::MonotonicMillis() + milliseconds);
  for (;;) {
    if (abortable && abort_.IsSet()) return;
    std::int64_t remaining = deadline - clk::MonotonicMillis();
    if (remaining <= 0) return;
    clk::Sleep(remaining > 100 ? 100 : remaining);
  }
}

}  // namespace qor::connectors::modem
