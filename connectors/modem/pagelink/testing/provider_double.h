// Doubles of the paging providers behind the simulated Hayes modem, written
// from the protocols as pagelink speaks them: a TAP terminal, a UCP SMSC
// (operations 01 and 30), a CIMD SMSC with its login, and a terminal that
// prompts. Each checks the blocks it gets (length, checksum) and answers each
// in turn: positive, negative, or silent after the start of its answer.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connectors/modem/common/testing/hayes_modem.h"

namespace qor::connectors::pagelink::testing {

class ProviderDouble : public modem::testing::FarEnd {
 public:
  enum class Kind { kTap, kUcp, kCimd, kPrompt };
  enum class Answer { kPositive, kNegative, kSilent };

  explicit ProviderDouble(Kind kind) : kind_(kind) {}

  // Answers to the pages in turn; the last one stays. CIMD: the login's own.
  void SetAnswers(std::vector<Answer> answers);
  void SetLoginAnswer(Answer answer);
  // Called (on the modem's thread) when page n (from 1) has arrived.
  void OnPage(std::function<void(int n)> hook);

  // Every block received, as its bytes between the framing characters.
  std::vector<std::string> Blocks() const;
  // Blocks whose length or checksum did not check out.
  std::vector<std::string> BadBlocks() const;
  // Prompt: the numbers and texts received, in turn.
  std::vector<std::string> Dialogue() const;

  void OnConnect(modem::testing::HayesModem& modem) override;
  void OnData(modem::testing::HayesModem& modem, std::string_view bytes) override;

 private:
  void OnBlock(modem::testing::HayesModem& modem, const std::string& block);
  Answer Next();

  Kind kind_;
  mutable std::mutex mu_;
  std::vector<Answer> answers_{Answer::kPositive};
  Answer login_ = Answer::kPositive;
  std::function<void(int)> onPage_;
  std::string pending_;
  int pages_ = 0;
  bool loggedIn_ = false;
  std::vector<std::string> blocks_, bad_, dialogue_;
};

}  // namespace qor::connectors::pagelink::testing
