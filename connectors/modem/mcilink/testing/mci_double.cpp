/*
 * Plays the far end of a modem connection as a small state machine. Incoming bytes are cut into
 * lines, and each line is handled according to the state: login first, then the batch commands.
 * After "/TURN" the queued messages are laid out as a list of blocks, sent one for each closing
 * reply line, and then batch commands are accepted again. Tests set up and read the double while
 * modem callbacks drive it, so one mutex guards the changing state. It is released before anything
 * is sent to the port.
 */
#include "connectors/modem/mcilink/testing/mci_double.h"

#include <algorithm>
#include <cstdio>

namespace qor::connectors::mcilink::testing {

using modem::testing::HayesModem;

// Bytes are added as unsigned, so those from 0x80 up do not count as negative where char is
// signed. For "/SEND*" the sum is 387, which gives "0183". The mask keeps the result at four
// digits.
std::string Checksum(std::string_view text) {
  unsigned sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", sum & 0xFFFF);
  return buf;
}

namespace {
// A block that ends in a checksummed line: the sum runs from the block's start.
std::string Sealed(const std::string& upToStar) { return upToStar + Checksum(upToStar) + "\r\n"; }
}  // namespace

// A message is sent only if it is queued before the "/TURN" that plans the blocks; a later one
// waits for the next "/TURN".
void MciDouble::Queue(Message message) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_back(std::move(message));
}

// The text may stand anywhere in an envelope line. An empty text turns the fault off.
void MciDouble::FailEnvelope(std::string text, int code) {
  std::lock_guard<std::mutex> lock(mu_);
  failText_ = std::move(text);
  failCode_ = code;
}

void MciDouble::SilenceInFirstPart(int lines) {
  std::lock_guard<std::mutex> lock(mu_);
  silenceAfter_ = lines;
}

int MciDouble::Logins() const {
  std::lock_guard<std::mutex> lock(mu_);
  return logins_;
}
int MciDouble::GoodLogins() const {
  std::lock_guard<std::mutex> lock(mu_);
  return goodLogins_;
}
std::vector<std::vector<std::string>> MciDouble::Taken() const {
  std::lock_guard<std::mutex> lock(mu_);
  return taken_;
}
int MciDouble::Handed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return handed_;
}
int MciDouble::Terms() const {
  std::lock_guard<std::mutex> lock(mu_);
  return terms_;
}
std::vector<std::string> MciDouble::Lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_;
}

// Drops a half-received line or message of an earlier call, so it cannot run into the new login
// line. Queued messages and counters carry over from call to call.
void MciDouble::OnConnect(HayesModem&) {
  std::lock_guard<std::mutex> lock(mu_);
  state_ = State::kLogin;
  pending_.clear();
  current_.clear();
}

void MciDouble::OnHangUp(HayesModem&) {
  std::lock_guard<std::mutex> lock(mu_);
  state_ = State::kIdle;
}

// A carriage return completes a line and line feeds are dropped, so "A\r" and "\n" arriving apart
// still make one line. An unfinished line stays in pending_ for the next bytes.
void MciDouble::OnData(HayesModem& modem, std::string_view bytes) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (char c : bytes) {
      if (c == '\n') continue;
      if (c == '\r') {
        lines.push_back(pending_);
        pending_.clear();
      } else {
        pending_ += c;
      }
    }
  }
  // Handled after the lock is released, because OnLine takes the same non-recursive mutex.
  for (const std::string& l : lines) OnLine(modem, l);
}

void MciDouble::Reply(HayesModem& modem, const std::string& what, int code, const std::string& text) {
  std::string block = "/REPLY " + what + " " + std::to_string(code) + "\r\n";
  if (!text.empty()) block += text + "\r\n";
  modem.SendToPort(Sealed(block + "/END REPLY*"));
}

// Called with mu_ held. One message with one part gives "/CREATE" at index 0, the envelope at 1,
// the text at 2 and "/SEND" at 3, so sendSteps_ holds 3. The closing comment and "/TURN" follow at
// 4 and 5.
void MciDouble::PlanReception() {
  steps_.clear();
  sendSteps_.clear();
  nextStep_ = 0;
  for (const Message& m : queue_) {
    steps_.push_back(Sealed("/CREATE*"));
    std::string env;
    for (const std::string& l : m.envelope) env += l + "\r\n";
    steps_.push_back(Sealed(env + "/END ENV*"));
    for (const Part& p : m.parts) {
      std::string block = p.command + "\r\n";
      for (const std::string& l : p.lines) block += l + "\r\n";
      steps_.push_back(Sealed(block + "/END TEXT*"));
    }
    steps_.push_back(Sealed("/SEND*"));
    sendSteps_.push_back(steps_.size() - 1);
  }
  steps_.push_back("/COMMENT\r\nNo more mail\r\n/END COMMENT\r\n");
  steps_.push_back(Sealed("/TURN*"));
}

// Each call means that the block before nextStep_ was acknowledged. In the example of
// PlanReception, the call that finds nextStep_ at 4 counts the message as handed over. The test
// for 0 comes first because the unsigned subtraction would wrap.
void MciDouble::NextStep(HayesModem& modem) {
  std::string block;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The acknowledgement of a "/SEND" block hands its message over.
    if (nextStep_ > 0 && !sendSteps_.empty() && sendSteps_.front() == nextStep_ - 1) {
      sendSteps_.erase(sendSteps_.begin());
      // The front is the right message: blocks are planned in queue order and Queue adds only at
      // the back.
      queue_.erase(queue_.begin());
      ++handed_;
    }
    // The last block, "/TURN", has been acknowledged, so the module may send commands again.
    if (nextStep_ >= steps_.size()) {
      state_ = State::kBatch;
      return;
    }
    block = steps_[nextStep_++];
    if (silenceAfter_ >= 0 && block.rfind("/TEXT", 0) == 0) {
      // Stop part-way: the command and the first lines, then nothing.
      std::size_t cut = 0;
      // With silenceAfter_ at 2 the loop passes three line ends, the command and two lines. If the
      // block has fewer lines, cut becomes npos and the whole block goes out before the silence.
      for (int i = 0; i <= silenceAfter_ && cut != std::string::npos; ++i) {
        cut = block.find("\r\n", cut);
        if (cut != std::string::npos) cut += 2;
      }
      block = block.substr(0, cut);
      silenceAfter_ = -1;
      state_ = State::kSilent;
    }
  }
  modem.SendToPort(block);
}

void MciDouble::OnLine(HayesModem& modem, const std::string& line) {
  State state;
  {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(line);
    // The state is copied under the lock, and the line is recorded even in states that ignore it.
    state = state_;
  }
  switch (state) {
    case State::kIdle:
    case State::kSilent:
    case State::kDone:
      return;
    case State::kLogin: {
      // Needs no lock, as user and password do not change after construction. The line must match
      // exactly.
      bool good = line == user_ + "/dvdvz:TLYR/" + password_;
      {
        std::lock_guard<std::mutex> lock(mu_);
        ++logins_;
        if (good) ++goodLogins_;
        // Set before the reply goes out, so that a quick answer already meets the new state.
        state_ = good ? State::kBatch : State::kDone;
      }
      if (good)
        Reply(modem, "INIT", 100, "Welcome to the MCI Mail double");
      else
        Reply(modem, "INIT", 303, "Login refused");
      return;
    }
    case State::kAwaitReply:
      // Only the closing line of the module's reply moves on to the next block; the lines before
      // it are passed over.
      if (line == "/END REPLY*ZZZZ") NextStep(modem);
      return;
    case State::kBatch:
      break;
  }
  if (line.rfind("/CREATE", 0) == 0) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // A new "/CREATE" discards a message that never reached "/SEND" and clears an earlier
      // envelope failure.
      current_ = {line};
      envelopeFails_ = false;
    }
    Reply(modem, "CREATE", 100);
  } else if (line.rfind("/ENV", 0) == 0) {
    // Opening the envelope gets no reply; the answer comes at "/END ENV", once its lines have been
    // checked.
    std::lock_guard<std::mutex> lock(mu_);
    current_.push_back(line);
    inEnvelope_ = true;
  } else if (line.rfind("/END ENV", 0) == 0) {
    int code;
    {
      std::lock_guard<std::mutex> lock(mu_);
      current_.push_back(line);
      inEnvelope_ = false;
      // A failed envelope changes only the reply code. The double stays in the batch state, and a
      // "/SEND" that follows would still be taken.
      code = envelopeFails_ ? failCode_ : 100;
    }
    Reply(modem, "ENV", code, code == 100 ? std::string() : "Unknown recipient");
  } else if (line.rfind("/END TEXT", 0) == 0) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      current_.push_back(line);
    }
    Reply(modem, "TEXT", 100);
  } else if (line.rfind("/SEND", 0) == 0) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      current_.push_back(line);
      taken_.push_back(current_);
      current_.clear();
    }
    Reply(modem, "SEND", 100);
  } else if (line == "/TURN*ZZZZ") {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Plan and state are ready before the reply is sent, since the module's answer to it
      // triggers the first block.
      PlanReception();
      state_ = State::kAwaitReply;
    }
    modem.SendToPort(Sealed("/REPLY TURN 100\r\n/END REPLY*") + "/COMMENT\r\nToday's news\r\n/END COMMENT\r\n");
  } else if (line == "/TERM*ZZZZ") {
    // The session ends without a reply; lines that still arrive are recorded but not acted on.
    std::lock_guard<std::mutex> lock(mu_);
    ++terms_;
    state_ = State::kDone;
  } else {
    // Everything else is content of the current message. The failure text is looked for only
    // between "/ENV" and "/END ENV", so the same words in a text part do no harm.
    std::lock_guard<std::mutex> lock(mu_);
    current_.push_back(line);
    if (inEnvelope_ && !failText_.empty() && line.find(failText_) != std::string::npos) envelopeFails_ = true;
  }
}

}  // namespace qor::connectors::mcilink::testing
