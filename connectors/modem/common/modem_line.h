// The character primitives both modem modules build on: wait for one
// received character with a time-out and Abort, send characters, wait for a
// text, read one batch line. Waits are bounded by the monotonic clock and
// sleep in the line's poll, never spin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connectors/modem/common/modem_log.h"
#include "platform/serial/serial.h"

namespace qor::connectors::modem {

class ModemLine {
 public:
  // The longest line ReadModemLine returns before it cuts (240 + the one
  // character that ends the loop).
  static constexpr std::size_t kLineCut = 240;

  ModemLine(ModemLog& log, platform::serial::AbortSignal& abort) : log_(log), abort_(abort) {}

  // The open port, or null while none is open (reads then fail).
  void Attach(platform::serial::Line* line) { line_ = line; }
  platform::serial::Line* Line() const { return line_; }

  // One received byte, or 0 when the wait failed (time-out, read error,
  // Abort, or the failure flag already set). seconds counts from this call.
  std::uint8_t ReadModemChar(int seconds);
  // Writes one byte; waits for room at most PutTimeout seconds and not past
  // Abort, then gives up with the failure flag set.
  void PutModemChar(std::uint8_t c);
  void SendModemText(std::string_view text);
  // "To comport: " + text when debug; the text, CR, LF.
  void SendModemLine(std::string_view text);
  // One line (seconds per character) without its CR LF; "" on failure.
  // *cut (when given) tells whether the line was cut at kLineCut + 1
  // characters, so that the rest follows as the next line.
  std::string ReadModemLine(int seconds, bool* cut = nullptr);
  // 0 once the text has arrived (wherever it starts in the input), 1 when a
  // wait failed first.
  int WaitForText(std::string_view text, int seconds);
  // A script's delay; an abortable one ends early on Abort, and none lasts
  // past a bound. Sets no flag.
  void Delay(std::int64_t milliseconds, bool abortable = true);

  bool Failure() const { return failure_; }
  void SetFailure() { failure_ = true; }
  void ClearFailure() { failure_ = false; }
  bool Stop() const { return stop_; }
  void ClearStop() { stop_ = false; }
  bool SevenBit() const { return sevenBit_; }
  void SetSevenBit(bool on) { sevenBit_ = on; }
  std::uint32_t RunningSum() const { return sum_; }
  void SetRunningSum(std::uint32_t sum) { sum_ = sum; }
  std::uint8_t LastChar() const { return last_; }
  int PutTimeout() const { return putTimeout_; }
  void SetPutTimeout(int seconds) { putTimeout_ = seconds; }
  bool Aborted() const { return abort_.IsSet(); }

  // Bounds over the per-character time-outs, so that a far end that keeps
  // sending a little never holds the line: the whole call, and the step
  // running now (modem initialisation, one answer). Seconds from now; 0 or
  // less: no bound. A wait that runs into one fails and says so once.
  void SetCallLimit(int seconds);
  void SetStepLimit(int seconds, std::string what);
  void ClearStepLimit() { stepDeadline_ = 0; }
  bool CallLimitReached() const;
  // Either bound has passed: waits fail at once, loops of waits stop.
  bool BoundReached() const;

 private:
  void SeeAbort();
  // The earliest of the per-character deadline and the two bounds.
  std::int64_t Deadline(std::int64_t perChar) const;
  void LimitReached(std::int64_t now);

  ModemLog& log_;
  platform::serial::AbortSignal& abort_;
  platform::serial::Line* line_ = nullptr;
  bool failure_ = false;
  bool stop_ = false;
  bool sevenBit_ = false;
  std::uint32_t sum_ = 0;
  std::uint8_t last_ = 0;
  int putTimeout_ = 180;
  std::int64_t callDeadline_ = 0, stepDeadline_ = 0;
  int callSeconds_ = 0, stepSeconds_ = 0;
  std::string stepWhat_;
  bool callLimitSaid_ = false, stepLimitSaid_ = false;
};

}  // namespace qor::connectors::modem
