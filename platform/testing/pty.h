// A pseudo-terminal pair for tests: the slave plays a COM port (its name goes
// into $QOR_COM<n>), the master is the far side a test drives, as a modem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::platform::serial {

class PtyPair {
 public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Open();
  const std::string& SlaveName() const { return slave_; }
  bool IsOpen() const { return master_ >= 0; }

  enum class ReadResult { kData, kTimeout, kNoPeer, kClosed };
  // Reads what the port side wrote, waiting up to timeoutMs. kNoPeer: the
  // port side is not open (the master then waits a little, not at all busily).
  ReadResult Read(std::string* out, int timeoutMs);
  bool Write(std::string_view bytes);
  // Closing the master drops the line for the port side.
  void CloseMaster();

 private:
  int master_ = -1;
  std::string slave_;
};

}  // namespace qor::platform::serial
