// Serial ports over termios: open a COM port with its line settings, wait for
// and read characters, write with a bounded wait for room, DTR, close. Waits
// poll() the device and end early when an abort signal is raised from
// another thread. An optional trace file records the line settings in force
// and every byte with its direction and time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qor::platform::serial {

enum class Parity { kNone, kOdd, kEven, kMark, kSpace };
enum class Flow { kNone, kXonXoff, kRtsCts };

struct LineSettings {
  int baud = 9600;        // 1200 .. 115200
  int dataBits = 8;       // 7 or 8
  Parity parity = Parity::kNone;
  int stopBits = 1;       // 1 or 2
  Flow flow = Flow::kNone;
};

// "2400 8N1 XON/XOFF"
std::string SettingsText(const LineSettings& s);

// A flag raised by one thread (Abort) that ends the waits of another at once.
class AbortSignal {
 public:
  AbortSignal();
  ~AbortSignal();
  AbortSignal(const AbortSignal&) = delete;
  AbortSignal& operator=(const AbortSignal&) = delete;
  void Set();
  void Clear();
  bool IsSet() const { return set_.load(); }
  int WaitHandle() const { return fd_; }   // readable while set

 private:
  std::atomic<bool> set_{false};
  int fd_ = -1;
};

enum class WaitResult { kReady, kTimeout, kAborted };

// What the modem code needs of a line; the port below is the real one and
// tests put a scripted line in its place.
class Line {
 public:
  virtual ~Line() = default;
  // A received character waiting (a hang-up counts: its read then fails).
  virtual bool CharWaiting() = 0;
  // Waits up to timeoutMs for a character; abort may be null.
  virtual WaitResult WaitForChar(std::int64_t timeoutMs, const AbortSignal* abort) = 0;
  // Reads one waiting character; false on a read error or hang-up.
  virtual bool ReadChar(std::uint8_t* c) = 0;
  // Whether one more byte fits into the output buffer now.
  virtual bool OutputRoom() = 0;
  virtual WaitResult WaitForRoom(std::int64_t timeoutMs, const AbortSignal* abort) = 0;
  // Writes one byte; false when it could not be written.
  virtual bool WriteChar(std::uint8_t c) = 0;
  // Raises or drops DTR; false when the device refuses (a pty does).
  virtual bool SetDtr(bool on) = 0;
  // While masked, written bytes are traced as "*" (a password).
  virtual void SetTraceMasked(bool /*masked*/) {}
};

// The device of COM<n>: $QOR_COM<n>, else /dev/ttyS<n-1>.
std::string DeviceName(int comNumber);

class Port : public Line {
 public:
  ~Port() override;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Opens COM<comNumber> with the settings. tracePath empty: no trace; else
  // the trace is appended there (created with mode 0600). Null on failure,
  // with the reason in *error.
  static std::unique_ptr<Port> Open(int comNumber, const LineSettings& settings,
                                    const std::string& tracePath, std::string* error);

  bool CharWaiting() override;
  WaitResult WaitForChar(std::int64_t timeoutMs, const AbortSignal* abort) override;
  bool ReadChar(std::uint8_t* c) override;
  bool OutputRoom() override;
  WaitResult WaitForRoom(std::int64_t timeoutMs, const AbortSignal* abort) override;
  bool WriteChar(std::uint8_t c) override;
  bool SetDtr(bool on) override;
  void SetTraceMasked(bool masked) override { masked_ = masked; }
  void Close();

  // The settings the device actually took (a pty keeps neither CS7 nor parity).
  const LineSettings& InForce() const { return inForce_; }
  const std::string& Device() const { return device_; }

 private:
  Port() = default;
  WaitResult WaitFor(short events, std::int64_t timeoutMs, const AbortSignal* abort);
  void Trace(std::string_view text);
  void TraceByte(char direction, std::uint8_t c);

  int fd_ = -1;
  int traceFd_ = -1;
  bool masked_ = false;
  std::string device_;
  LineSettings inForce_;
};

}  // namespace qor::platform::serial
