/*
 * Acts as a modem on a thread of its own, which reads what the port sends and passes it byte by
 * byte to OnByte. In command state the bytes gather into a line that OnCommand answers; in data
 * state they go to the far end. dataMode_ switches between the two, and the mutex guards what
 * tests set or read from other threads.
 */
#include "connectors/modem/common/testing/hayes_modem.h"

#include <algorithm>
#include <chrono>

#include "platform/text/text.h"

namespace qor::connectors::modem::testing {

using platform::serial::PtyPair;

HayesModem::HayesModem() {
  if (pty_.Open()) device_ = pty_.SlaveName();
  thread_ = std::thread([this] { Run(); });
}

HayesModem::~HayesModem() {
  // Run looks at the flag on each round, so the join waits for the current read or pause to end.
  stop_ = true;
  thread_.join();
}

void HayesModem::SetAnswers(std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_ = std::move(answers);
}

void HayesModem::SetFarEnd(FarEnd* farEnd) {
  std::lock_guard<std::mutex> lock(mu_);
  farEnd_ = farEnd;
}

std::vector<std::string> HayesModem::Commands() const {
  std::lock_guard<std::mutex> lock(mu_);
  return commands_;
}

std::string HayesModem::Received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

void HayesModem::SendToPort(std::string_view bytes) {
  if (dataMode_ && !dropped_) pty_.Write(bytes);
}

void HayesModem::DropCarrier() {
  dropped_ = true;
  dataMode_ = false;
}

void HayesModem::Run() {
  std::string data;
  while (!stop_) {
    if (dropped_) {
      // The master is closed here, on the thread that reads it, and not in DropCarrier, which may
      // run on another.
      if (pty_.IsOpen()) pty_.CloseMaster();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    PtyPair::ReadResult r = pty_.Read(&data, 20);
    if (r == PtyPair::ReadResult::kNoPeer) {
      // The port is closed: DTR is gone, and with it the connection.
      if (dataMode_) HangUp();
      // Half a command typed before the port was closed must not run into the first one after it
      // opens again.
      command_.clear();
      continue;
    }
    if (r != PtyPair::ReadResult::kData) continue;
    {
      std::lock_guard<std::mutex> lock(mu_);
      received_ += data;
    }
    for (char c : data) OnByte(c);
  }
}

void HayesModem::HangUp() {
  dataMode_ = false;
  FarEnd* far;
  {
    std::lock_guard<std::mutex> lock(mu_);
    far = farEnd_;
  }
  if (far) far->OnHangUp(*this);
}

void HayesModem::OnByte(char c) {
  if (dataMode_) {
    if (c == '+') {
      // Three pluses in a row leave the data state without telling the far end; that comes with a
      // later ATH.
      if (++pluses_ == 3) {
        pluses_ = 0;
        dataMode_ = false;
        pty_.Write("\r\nOK\r\n");
      }
      return;
    }
    // One or two pluses held back were data after all: "+", "+", "b" reaches the far end as "++b".
    std::string bytes(static_cast<std::size_t>(pluses_), '+');
    pluses_ = 0;
    bytes += c;
    FarEnd* far;
    {
      std::lock_guard<std::mutex> lock(mu_);
      far = farEnd_;
    }
    if (far) far->OnData(*this, bytes);
    return;
  }
  if (c == '\r') {
    std::string line = command_;
    command_.clear();
    OnCommand(line);
  } else if (c == '+' && command_.empty()) {
    // An escape sent while no connection is up is nothing to a modem.
  } else if (c == 8) {
    // A backspace takes back the last character of the command.
    if (!command_.empty()) command_.pop_back();
  } else if (c != '\n') {
    command_ += c;
  }
}

void HayesModem::OnCommand(const std::string& line) {
  const std::string upper = platform::text::UpperAscii(line);
  if (upper.rfind("AT", 0) != 0) return;
  // A command is listed after the modem has acted on it and before it
  // answers, so that whoever waits for the answer finds it listed.
  auto record = [&] {
    std::lock_guard<std::mutex> lock(mu_);
    commands_.push_back(line);
  };
  if (upper.rfind("ATD", 0) == 0) {
    Answer answer;
    {
      std::lock_guard<std::mutex> lock(mu_);
      std::size_t i = static_cast<std::size_t>(dials_.load());
      // With answers busy and connect, dial 1 gets index 0, dial 2 index 1, and dial 3 stays at
      // index 1.
      answer = answers_.empty() ? Answer::kSilence : answers_[std::min(i, answers_.size() - 1)];
    }
    ++dials_;
    record();
    switch (answer) {
      case Answer::kConnect: {
        // Set before CONNECT is written, so that Connected is true for whoever reads the answer
        // and SendToPort works from OnConnect.
        dataMode_ = true;
        pluses_ = 0;
        pty_.Write("\r\nCONNECT 2400\r\n");
        FarEnd* far;
        {
          std::lock_guard<std::mutex> lock(mu_);
          far = farEnd_;
        }
        // Called without the mutex held, so a far end may use the methods that lock it.
        if (far) far->OnConnect(*this);
        break;
      }
      case Answer::kBusy: pty_.Write("\r\nBUSY\r\n"); break;
      case Answer::kNoCarrier: pty_.Write("\r\nNO CARRIER\r\n"); break;
      case Answer::kSilence: break;
    }
    return;
  }
  if (upper.rfind("ATH", 0) == 0) HangUp();
  record();
  pty_.Write("\r\nOK\r\n");
}

}  // namespace qor::connectors::modem::testing
