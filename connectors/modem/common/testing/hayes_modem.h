// A simulated Hayes modem on the master side of a pty pair, for tests: it
// answers AT command lines with OK, a dial with CONNECT 2400, BUSY, NO
// CARRIER or silence, passes the data of a connection to a far end, leaves
// the data state on "+++", hangs up on ATH or when the port is closed, and
// drops the carrier when asked (the master is closed).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/pty.h"

namespace qor::connectors::modem::testing {

class HayesModem;

// The other end of a connection; called on the modem's thread.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  virtual void OnConnect(HayesModem& /*modem*/) {}
  virtual void OnData(HayesModem& modem, std::string_view bytes) = 0;
  virtual void OnHangUp(HayesModem& /*modem*/) {}
};

class HayesModem {
 public:
  enum class Answer { kConnect, kBusy, kNoCarrier, kSilence };

  HayesModem();
  ~HayesModem();
  HayesModem(const HayesModem&) = delete;
  HayesModem& operator=(const HayesModem&) = delete;

  // The device the port opens ($QOR_COM<n>); empty when no pty could be made.
  const std::string& Device() const { return device_; }
  // Answers to the dials in turn; the last one stays.
  void SetAnswers(std::vector<Answer> answers);
  void SetFarEnd(FarEnd* farEnd);

  // Far end -> port, while connected.
  void SendToPort(std::string_view bytes);
  // Closes the master: the port's reads fail from now on.
  void DropCarrier();

  // Command lines received, as typed ("ATZ", "ATDT5551234").
  std::vector<std::string> Commands() const;
  int Dials() const { return dials_.load(); }
  bool Connected() const { return dataMode_.load(); }
  // Every byte the port sent.
  std::string Received() const;

 private:
  void Run();
  void OnByte(char c);
  void OnCommand(const std::string& line);
  void HangUp();

  platform::serial::PtyPair pty_;
  std::string device_;
  mutable std::mutex mu_;
  std::vector<Answer> answers_{Answer::kConnect};
  std::vector<std::string> commands_;
  std::string received_;
  FarEnd* farEnd_ = nullptr;
  std::string command_;
  int pluses_ = 0;
  std::atomic<int> dials_{0};
  std::atomic<bool> dataMode_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropped_{false};
  std::thread thread_;
};

}  // namespace qor::connectors::modem::testing
