/*
 * Plays the provider's side of a call. OnData gathers bytes until the kind's end of block, and
 * OnBlock strips the framing, checks and records the block, picks the answer and sends the reply.
 * The modem's thread feeds it while the test sets answers and reads results, so mu_ guards what
 * they share. OnBlock lets go of the lock before it sends or calls the hook.
 */
#include "connectors/modem/pagelink/testing/provider_double.h"

#include <algorithm>
#include <cstdio>

namespace qor::connectors::pagelink::testing {

using modem::testing::HayesModem;

namespace {

const char STX = 2, ETX = 3, ACK = 6, NAK = 21, LF = 10, CR = 13;

unsigned Sum(std::string_view s) {
  unsigned n = 0;
  // Without the cast, characters from 128 up would count as negative where char is signed.
  for (char c : s) n += static_cast<unsigned char>(c);
  return n;
}

// A UCP frame between STX and ETX: its length field counts it whole, and its
// last two characters are the byte sum of the rest, mod 256, in hexadecimal.
bool UcpChecks(const std::string& f) {
  // Also keeps the size() - 2 below from wrapping on a short frame.
  if (f.size() < 12) return false;
  char cs[3];
  std::snprintf(cs, sizeof cs, "%02X", Sum(std::string_view(f).substr(0, f.size() - 2)) % 256);
  // The length is the five digits after the first slash: a frame of 60 characters must carry
  // "00060".
  std::size_t slash = f.find('/');
  return f.substr(f.size() - 2) == cs && slash != std::string::npos &&
         f.substr(slash + 1, 5) == [&] {
           char len[24];
           std::snprintf(len, sizeof len, "%05zu", f.size() % 100000);
           return std::string(len);
         }();
}

// A TAP block: STX ... ETX and three characters of its sum, nibble by nibble.
bool TapChecks(const std::string& b) {
  if (b.size() < 5) return false;
  std::string body = b.substr(0, b.size() - 3);
  unsigned s = Sum(body);
  // Each nibble is added to '0', so values above 9 become the characters after '9': a sum of 0x17B
  // gives "17;". Bits above the twelfth are dropped.
  std::string cs = {static_cast<char>('0' + ((s >> 8) & 15)), static_cast<char>('0' + ((s >> 4) & 15)),
                    static_cast<char>('0' + (s & 15))};
  bool sevenBit = std::all_of(b.begin(), b.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
  return b.substr(b.size() - 3) == cs && sevenBit;
}

}  // namespace

// The list must not be empty, as Next() takes its last index. The page count is not reset: a list
// set after two pages is entered at its third answer.
void ProviderDouble::SetAnswers(std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_ = std::move(answers);
}

void ProviderDouble::SetLoginAnswer(Answer answer) {
  std::lock_guard<std::mutex> lock(mu_);
  login_ = answer;
}

void ProviderDouble::OnPage(std::function<void(int)> hook) {
  std::lock_guard<std::mutex> lock(mu_);
  onPage_ = std::move(hook);
}

std::vector<std::string> ProviderDouble::Blocks() const {
  // The copy is made under the lock, so the caller can walk it while the modem's thread adds more.
  std::lock_guard<std::mutex> lock(mu_);
  return blocks_;
}

std::vector<std::string> ProviderDouble::BadBlocks() const {
  std::lock_guard<std::mutex> lock(mu_);
  return bad_;
}

std::vector<std::string> ProviderDouble::Dialogue() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dialogue_;
}

ProviderDouble::Answer ProviderDouble::Next() {
  std::lock_guard<std::mutex> lock(mu_);
  // With the answers {negative, positive} the first page is refused and every later one accepted.
  Answer a = answers_[std::min<std::size_t>(static_cast<std::size_t>(pages_), answers_.size() - 1)];
  ++pages_;
  return a;
}

void ProviderDouble::OnConnect(HayesModem& modem) {
  std::lock_guard<std::mutex> lock(mu_);
  // Half a block from an earlier call must not run into this one. The page count and the recorded
  // blocks carry on across calls.
  pending_.clear();
  loggedIn_ = false;
  if (kind_ == Kind::kPrompt) modem.SendToPort("\r\nPAGER CONNECT\r\n");
}

void ProviderDouble::OnData(HayesModem& modem, std::string_view bytes) {
  // Going byte by byte makes it irrelevant how the bytes were split: a chunk may hold part of a
  // block or several.
  for (char c : bytes) {
    std::string block;
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending_ += c;
      const std::string& p = pending_;
      bool done = false;
      switch (kind_) {
        case Kind::kTap: {
          // STX ... ETX, three checksum characters, CR.
          std::size_t etx = p.find(ETX);
          // With ETX at index 20 the checksum takes 21 to 23 and CR 24, so the size is 25. A CR
          // before that belongs to the block.
          done = c == CR && etx != std::string::npos && p.size() == etx + 5;
          break;
        }
        case Kind::kUcp:
          done = c == ETX;
          break;
        case Kind::kCimd:
          done = c == LF && p.size() >= 2 && p[p.size() - 2] == ETX;
          break;
        case Kind::kPrompt:
          done = c == CR;
          break;
      }
      if (!done) continue;
      block = p;
      pending_.clear();
    }
    // Called after the lock is released, because OnBlock takes the same non-recursive mutex.
    OnBlock(modem, block);
  }
}

void ProviderDouble::OnBlock(HayesModem& modem, const std::string& raw) {
  if (kind_ == Kind::kPrompt) {
    std::string text = raw.substr(0, raw.size() - 1);
    // An empty line must not count, or numbers and texts would swap places in the alternation
    // below.
    if (text.empty()) return;
    bool number;
    {
      std::lock_guard<std::mutex> lock(mu_);
      dialogue_.push_back(text);
      number = dialogue_.size() % 2 == 1;
    }
    if (number) {
      modem.SendToPort("\r\nOK\r\n");
    } else {
      // Only counts the page; the prompting terminal sends the same reply whatever answer was set.
      Next();
      modem.SendToPort("\r\nPAGER CONNECT\r\n");
    }
    return;
  }
  std::size_t stx = raw.find(STX);
  if (stx == std::string::npos) return;   // a script's own bytes
  std::string block;
  bool good = true;
  if (kind_ == Kind::kTap) {
    // Drops STX and the closing CR. The checksum covers STX too, so it is put back for the check.
    block = raw.substr(stx + 1, raw.size() - stx - 2);   // through the checksum
    good = TapChecks(std::string(1, STX) + block);
  } else if (kind_ == Kind::kUcp) {
    block = raw.substr(stx + 1, raw.size() - stx - 2);
    good = UcpChecks(block);
  } else {
    block = raw.substr(stx + 1, raw.size() - stx - 3);
    good = block.size() >= 4 && block.ends_with("11");
  }
  // A login draws on its own answer, uses up none of the page answers and does not call the hook.
  bool login = kind_ == Kind::kCimd && block.starts_with("01\t");
  std::function<void(int)> hook;
  int n = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    blocks_.push_back(block);
    if (!good) bad_.push_back(block);
    hook = onPage_;
    n = pages_ + 1;
  }
  Answer a;
  if (login) {
    std::lock_guard<std::mutex> lock(mu_);
    a = login_;
    loggedIn_ = a == Answer::kPositive;
  } else {
    a = Next();
    // Called after the answer is chosen, so answers the hook sets count from the next page on.
    if (hook) hook(n);
  }
  // In "01/00060/O/30/..." the operation stands at index 11, after the two-digit number, the
  // length and the type.
  const std::string op = block.size() > 14 ? block.substr(11, 2) : "01";
  switch (kind_) {
    case Kind::kTap:
      if (a == Answer::kPositive) modem.SendToPort("\r\n" + std::string(1, ACK) + "\r");
      else if (a == Answer::kNegative) modem.SendToPort("\r\n" + std::string(1, NAK) + "\r");
      else modem.SendToPort("\r");
      break;
    case Kind::kUcp: {
      std::string trn = block.substr(0, 2);
      // The fixed lengths count the checksum as well: 17 + 2 = 19 for the positive body, 20 + 2 =
      // 22 for the negative one.
      std::string body = a == Answer::kPositive ? trn + "/00019/R/" + op + "/A//" : trn + "/00022/R/" + op + "/N/02//";
      char cs[3];
      std::snprintf(cs, sizeof cs, "%02X", Sum(body) % 256);
      // Silence is a started answer: the lone STX leaves the caller waiting for an ETX that does
      // not come.
      if (a == Answer::kSilent) modem.SendToPort(std::string(1, STX));
      else modem.SendToPort(std::string(1, STX) + body + cs + ETX);
      break;
    }
    case Kind::kCimd: {
      std::string code = login ? "01" : "03";
      if (a == Answer::kSilent) modem.SendToPort(std::string(1, STX));
      else modem.SendToPort(std::string(1, STX) + (a == Answer::kPositive ? ACK : NAK) + code + "\t" + ETX);
      break;
    }
    case Kind::kPrompt:
      break;
  }
}

}  // namespace qor::connectors::pagelink::testing
