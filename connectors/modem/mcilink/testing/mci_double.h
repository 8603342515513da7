// An MCI Mail double for tests, behind the simulated Hayes modem: it checks
// the batch login line, answers the module's commands with checksummed
// replies, takes the outbound messages, and hands out queued messages after
// the line is turned around. Faults can be set: a login refused, an error
// reply to an envelope, silence in the middle of a text part.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "connectors/modem/common/testing/hayes_modem.h"

namespace qor::connectors::mcilink::testing {

// Four upper-case hexadecimal digits of the 16-bit byte sum of text.
std::string Checksum(std::string_view text);

class MciDouble : public modem::testing::FarEnd {
 public:
  struct Part {
    std::string command;              // "/TEXT ASCII", "/TEXT BINARY:report.doc"
    std::vector<std::string> lines;   // as sent, percent escapes included
  };
  struct Message {
    std::vector<std::string> envelope;
    std::vector<Part> parts;
  };

  MciDouble(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}

  void Queue(Message message);
  // An envelope holding this text gets the error reply code instead of 100.
  void FailEnvelope(std::string text, int code);
  // The next connection stops after this many lines of its first text part.
  void SilenceInFirstPart(int lines);

  int Logins() const;
  int GoodLogins() const;
  // The outbound messages taken: every line from "/CREATE" to "/SEND".
  std::vector<std::vector<std::string>> Taken() const;
  // Queued messages the module acknowledged with "/REPLY SEND 100".
  int Handed() const;
  int Terms() const;
  // Every line the module sent in data mode (the login line shows the password).
  std::vector<std::string> Lines() const;

  void OnConnect(modem::testing::HayesModem& modem) override;
  void OnData(modem::testing::HayesModem& modem, std::string_view bytes) override;
  void OnHangUp(modem::testing::HayesModem& modem) override;

 private:
  enum class State { kIdle, kLogin, kBatch, kAwaitReply, kSilent, kDone };
  void OnLine(modem::testing::HayesModem& modem, const std::string& line);
  void Reply(modem::testing::HayesModem& modem, const std::string& what, int code, const std::string& text = {});
  void NextStep(modem::testing::HayesModem& modem);
  void PlanReception();

  std::string user_, password_;
  mutable std::mutex mu_;
  State state_ = State::kIdle;
  std::string pending_;
  std::vector<Message> queue_;
  std::string failText_;
  int failCode_ = 0;
  int silenceAfter_ = -1;
  int logins_ = 0, goodLogins_ = 0, handed_ = 0, terms_ = 0;
  std::vector<std::string> current_;
  bool inEnvelope_ = false;
  bool envelopeFails_ = false;
  std::vector<std::vector<std::string>> taken_;
  std::vector<std::string> lines_;
  // The blocks still to send after the turn-around, one per acknowledgement.
  std::vector<std::string> steps_;
  std::size_t nextStep_ = 0;
  // Index of the block after whose acknowledgement a queued message counts as handed.
  std::vector<std::size_t> sendSteps_;
};

}  // namespace qor::connectors::mcilink::testing
