/*
 * Turns a recipient line and a message into the bytes of TAP, UCP, CIMD or a scripted terminal
 * dialogue, sends them over the modem line and decides from the reply whether the page was taken.
 * Serve() is the entry for one recipient: it checks the number, then picks the exchange by the
 * protocol letter. Each exchange shapes the text, builds a block, passes it to Send() and waits
 * for an answer. CIMD also needs CimdLogin() to have succeeded earlier in the call. Time-outs show
 * as the failure state of the shared line, which the reading loops test after each character.
 */
#include "connectors/modem/pagelink/paging_protocols.h"

#include <cstdio>

#include "connectors/modem/common/codings.h"
#include "platform/text/text.h"

namespace qor::connectors::pagelink {

namespace {

// The UCP length field is five digits wide whatever the value: 71 gives "00071", and the remainder
// keeps a larger number from widening the field.
std::string Digits5(std::size_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05zu", n % 100000);
  return buf;
}

// Keeps the low byte alone, so a sum of 0x1A3 gives "A3".
std::string Hex2(std::uint32_t n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", n & 0xFF);
  return buf;
}

// Each line followed by the separator, while the text is shorter than limit.
std::string Joined(const std::vector<std::string>& lines, std::string_view sep, std::size_t limit,
                   bool trimLines = false) {
  std::string text;
  for (const std::string& l : lines) {
    // The limit is tested before a line is added, so the result can run past it: with limit 160,
    // 151 characters so far and a line of 80, it ends at 232. Callers with a hard maximum cut the
    // text themselves.
    if (text.size() >= limit) break;
    std::string line = l;
    if (trimLines) platform::text::TrimTrailingSpacesInPlace(line);
    text += line;
    text += sep;
  }
  return text;
}

}  // namespace

// The cast matters where char is signed: byte 0x84 has to add 132, not -124. Callers use at most
// the low 12 bits of the sum.
std::uint32_t ByteSum(std::string_view text) {
  std::uint32_t sum = 0;
  for (char c : text) sum += static_cast<std::uint8_t>(c);
  return sum;
}

// Gives two characters for each byte, high half first, so 'C' becomes "43". The UCP length fields
// count the text in this doubled form.
std::string HexEncode(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    auto b = static_cast<std::uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Replaces byte for byte, so the length stays the same and a half of 80 stays 80. National letters
// take the places of ASCII brackets and signs, for example 0x84 becomes '{'. Bytes not listed pass
// unchanged.
std::string ToNationalSevenBit(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    switch (static_cast<std::uint8_t>(ch)) {
      case ',': ch = '.'; break;
      case '/': ch = '!'; break;
      case 0x81: ch = '~'; break;
      case 0x82: ch = '@'; break;
      case 0x84: ch = '{'; break;
      case 0x86: ch = '}'; break;
      case 0x8E: ch = '['; break;
      case 0x8F: ch = ']'; break;
      case 0x90: ch = '`'; break;
      case 0x94: ch = '|'; break;
      case 0x99: ch = '\\'; break;
      case 0x9A: ch = '^'; break;
      default: break;
    }
  }
  return out;
}

// Also one byte for one. Some results are control values, such as 0x03 for 0x82, which would end a
// block if sent raw; Ucp() hex-encodes them first.
std::string ToGsmAlphabet(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    std::uint8_t b = static_cast<std::uint8_t>(ch), r;
    switch (b) {
      // The dollar sign needs its own case because 0x24 means another character in the GSM
      // alphabet.
      case '$': r = 0x02; break;
      case 0x81: r = 0x7E; break;
      case 0x82: r = 0x03; break;
      case 0x84: r = 0x7B; break;
      case 0x86: r = 0x0F; break;
      case 0x8E: r = 0x5B; break;
      case 0x8F: r = 0x0E; break;
      case 0x90: r = 0x1F; break;
      case 0x94: r = 0x7C; break;
      case 0x99: r = 0x5C; break;
      case 0x9A: r = 0x5E; break;
      case 0x9C: r = 0x01; break;
      case 0xCF: r = 0x24; break;
      case 0xE1: r = 0x1E; break;
      // Printable ASCII stays as it is. Control characters and high bytes without a case above
      // become '?', for example 0xE5.
      default: r = b < 0x20 || b > 0x7E ? '?' : b; break;
    }
    ch = static_cast<char>(r);
  }
  return out;
}

// Writes a listed letter as an underscore and two characters, so 0x84 becomes _a". The text can
// grow to three times its length, which is why Cimd() cuts it before this step.
std::string ToCimdCharacters(std::string_view text) {
  struct Map {
    std::uint8_t code;
    char a, b;
  };
  static const Map kMap[] = {
      {0x80, 0x43, 0x2C}, {0x81, 0x75, 0x22}, {0x82, 0x65, 0x27}, {0x84, 0x61, 0x22}, {0x85, 0x61, 0x60},
      {0x86, 0x61, 0x2A}, {0x8A, 0x65, 0x60}, {0x8D, 0x69, 0x60}, {0x8E, 0x41, 0x22}, {0x8F, 0x41, 0x2A},
      {0x90, 0x45, 0x27}, {0x91, 0x61, 0x65}, {0x92, 0x41, 0x45}, {0x94, 0x6F, 0x22}, {0x95, 0x6F, 0x60},
      {0x97, 0x75, 0x60}, {0x99, 0x4F, 0x22}, {0x9A, 0x55, 0x22}, {0x9B, 0x6F, 0x2F}, {0x9C, 0x4C, 0x2D},
      {0x9D, 0x4F, 0x2F}, {0xA4, 0x6E, 0x7E}, {0xA5, 0x4E, 0x7E}, {0xA8, 0x3F, 0x3F}, {0xAD, 0x21, 0x21},
      {0xBE, 0x59, 0x2D}, {0xE1, 0x73, 0x73}, {0xF5, 0x73, 0x6F},
  };
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const Map* hit = nullptr;
    for (const Map& m : kMap)
      if (m.code == static_cast<std::uint8_t>(ch)) hit = &m;
    if (hit) {
      out += '_';
      out += hit->a;
      out += hit->b;
    } else {
      // Bytes outside the table go through untouched, among them the \r between lines and 0xE5.
      out += ch;
    }
  }
  return out;
}

std::string TapText(const std::vector<std::string>& lines) {
  // Each line loses its trailing blanks before the separator is added, so "Server down" and "at
  // noon   " become "Server down at noon ". The trim below removes the last separator.
  std::string text = Joined(lines, " ", 200, true);
  platform::text::TrimTrailingSpacesInPlace(text);
  return text;
}

// Splits the text at 80 characters: 100 give halves of 80 and 20. Anything beyond 160 is dropped.
Halves UcpText(const std::vector<std::string>& lines) {
  std::string text = Joined(lines, " ", 160);
  platform::text::TrimTrailingSpacesInPlace(text);
  Halves h;
  h.first = text.substr(0, 80);
  // Without the test, substr would throw for a text shorter than 80 characters. A short text
  // leaves the second half empty.
  if (text.size() > 80) h.second = text.substr(80, 80);
  return h;
}

std::string CimdText(const std::vector<std::string>& lines) {
  std::string text = Joined(lines, "\r", 160);
  // Joined() may overshoot, so the cut is made here. It comes before the trim, which then also
  // removes blanks left at the cut.
  if (text.size() > 160) text.resize(160);
  platform::text::TrimTrailingSpacesInPlace(text);
  return text;
}

std::string TerminalText(const std::vector<std::string>& lines) {
  std::string text = Joined(lines, " ", 160);
  platform::text::TrimTrailingSpacesInPlace(text);
  // A line end inside the text would end the provider's input early, since Terminal() closes what
  // it sends with a '\r' of its own.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// Drops the first and last character without looking at them, so "<111>" gives "111" and "<>"
// gives nothing.
std::string RecipientNumber(std::string_view line) {
  // For a shorter line, size() - 2 would wrap round to a huge length.
  if (line.size() < 2) return {};
  return std::string(line.substr(1, line.size() - 2));
}

bool ValidNumber(std::string_view letter, std::string_view number) {
  // A single leading plus is allowed and does not count towards the length, so +46701234567 is
  // judged as 11 digits.
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  // The address fields: 16 digits for TAP's pager id and UCP's address, 20
  // for CIMD's destination and a terminal's dialogue.
  const std::size_t longest = letter == "E" || letter == "V" ? 20 : 16;
  // Tested after the plus is gone, so a lone "+" is refused as empty.
  if (number.empty() || number.size() > longest) return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  return true;
}

// For the log and the report: 32 characters at most, with dots when more were cut off. Control
// characters become '?', so a number cannot start a line of its own there.
std::string ShownNumber(std::string_view number) {
  constexpr std::size_t kShown = 32;
  std::string shown;
  for (char c : number.substr(0, kShown)) {
    auto b = static_cast<std::uint8_t>(c);
    shown += b < 32 || b == 127 ? '?' : c;
  }
  if (number.size() > kShown) shown += "...";
  return shown;
}

std::string Block::Bytes() const {
  std::string all;
  for (const Piece& p : pieces) all += p.bytes;
  return all;
}

// Each secret piece becomes as many asterisks as it has bytes, so the result is as long as
// Bytes().
std::string Block::Redacted() const {
  std::string all;
  for (const Piece& p : pieces) all += p.secret ? std::string(p.bytes.size(), '*') : p.bytes;
  return all;
}

// Writes the low 12 bits of the sum as three characters, each '0' plus four bits. Values above 9
// run on past the digits: 0x17B gives "17;".
std::string TapChecksum(std::string_view block) {
  std::uint32_t s = ByteSum(block);
  std::string out;
  out += static_cast<char>('0' + ((s >> 8) & 15));
  out += static_cast<char>('0' + ((s >> 4) & 15));
  out += static_cast<char>('0' + (s & 15));
  return out;
}

Block TapBlock(std::string_view number, std::string_view text) {
  std::string block;
  block += kStx;
  block += number;
  block += kCr;
  block += text;
  block += kCr;
  block += kEtx;
  // The eighth bit has to go before the sum is taken, because the receiver adds up the 7-bit
  // bytes. 0x84 leaves as 0x04.
  for (char& c : block) c = static_cast<char>(static_cast<std::uint8_t>(c) & 0x7F);
  // The sum runs from STX to ETX inclusive. Number "1" and text "A" add up to 2+49+13+65+13+3 =
  // 145, or 0x91, so "091" and a CR follow.
  return Block{{{block + TapChecksum(block) + kCr}}};
}

std::string UcpChecksum(std::string_view header, std::string_view h1, std::string_view h2) {
  // The added '/' is the one between text and checksum, which neither header nor halves contain.
  // STX is left out of the sum.
  return Hex2(ByteSum(header) + ByteSum(h1) + ByteSum(h2) + '/');
}

Block UcpOp01Block(std::string_view number, std::string_view id, std::string_view pw, std::string_view h1,
                   std::string_view h2) {
  // The 22 are the fixed characters between STX and ETX: 14 for "01/", the length with its slash
  // and "O/01/", one slash each after number, id and password, "3/", the slash after the text and
  // two checksum digits.
  const std::string len = Digits5(22 + number.size() + h1.size() + h2.size() + id.size() + pw.size());
  const std::string before = "01/" + len + "/O/01/" + std::string(number) + "/";
  // Exists for the checksum alone. The pieces below spell out the same characters again, so a
  // change to one has to be made in the other.
  const std::string header = before + std::string(id) + "/" + std::string(pw) + "/3/";
  Block b;
  b.pieces.push_back({std::string(1, kStx) + before});
  // Id and password are pieces of their own so that Send() can mask just those and leave the rest
  // of the block readable in the trace.
  b.pieces.push_back({std::string(id), true});
  b.pieces.push_back({"/"});
  b.pieces.push_back({std::string(pw), true});
  b.pieces.push_back({"/3/" + std::string(h1) + std::string(h2) + "/" + UcpChecksum(header, h1, h2) + kEtx});
  return b;
}

Block UcpOp30TeliaBlock(std::string_view number, std::string_view h1, std::string_view h2) {
  // The 31 are 14 characters up to the number, 14 for the fixed fields after it, one slash and two
  // checksum digits. STX, ETX and the closing CR are not counted.
  const std::string len = Digits5(31 + number.size() + h1.size() + h2.size());
  const std::string header = "01/" + len + "/O/30/" + std::string(number) + "///1//0139////";
  return Block{{{std::string(1, kStx) + header + std::string(h1) + std::string(h2) + "/" +
                 UcpChecksum(header, h1, h2) + kEtx + kCr}}};
}

Block UcpOp30ComviqBlock(std::string_view trn, std::string_view number, std::string_view id, std::string_view pw,
                         std::string_view h1, std::string_view h2) {
  // The 27 assume a trn of exactly two characters, which is what TransactionNumber() returns.
  const std::string len = Digits5(27 + number.size() + id.size() + pw.size() + h1.size() + h2.size());
  const std::string before = std::string(trn) + "/" + len + "/O/30/" + std::string(number) + "/";
  const std::string header = before + std::string(id) + "/" + std::string(pw) + "/0//////";
  Block b;
  b.pieces.push_back({std::string(1, kStx) + before});
  b.pieces.push_back({std::string(id), true});
  b.pieces.push_back({"/"});
  b.pieces.push_back({std::string(pw), true});
  b.pieces.push_back({"/0//////" + std::string(h1) + std::string(h2) + "/" + UcpChecksum(header, h1, h2) + kEtx});
  return b;
}

Block CimdLoginBlock(std::string_view id, std::string_view pw) {
  Block b;
  b.pieces.push_back({std::string(1, kStx) + "01" + kTab});
  b.pieces.push_back({std::string(id), true});
  b.pieces.push_back({std::string(1, kTab)});
  b.pieces.push_back({std::string(pw), true});
  b.pieces.push_back({std::string(1, kTab) + "11" + kEtx + kLf});
  return b;
}

Block CimdSubmitBlock(std::string_view number, std::string_view text) {
  return Block{{{std::string(1, kStx) + "03" + kTab + std::string(number) + kTab + std::string(text) + kTab + kTab +
                 kTab + "11" + kEtx + kLf}}};
}

// Gives two digits that wrap after 99: 7 becomes 107 and then "07", and 100 becomes 200 and then
// "00". Adding 100 supplies the leading zero for small values.
std::string TransactionNumber(int i) {
  std::string n = std::to_string(i + 100);
  return n.substr(n.size() - 2);
}

// Steps over the field after "/R/" and requires the next one to be exactly "A". An answer holding
// "/R/01/A/" passes; one with "/R/01/N/" does not, even if an A stands in a later field.
bool UcpPositive(std::string_view answer) {
  std::size_t r = answer.find("/R/");
  if (r == std::string_view::npos) return false;
  std::string_view rest = answer.substr(r + 3);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  rest.remove_prefix(slash + 1);
  return rest.substr(0, rest.find('/')) == "A";
}

bool ComviqPositive(std::string_view answer) { return answer.find("/A/") != std::string_view::npos; }

// The wait for STX has already consumed that byte, so the ACK is the first character of the
// answer.
bool CimdPositive(std::string_view answer) { return !answer.empty() && answer[0] == kAck; }

// Must name the same letters that Serve() dispatches.
bool PagingProtocols::Known(std::string_view letter) {
  return letter == "N" || letter == "M" || letter == "T" || letter == "C" || letter == "E" || letter == "V";
}

void PagingProtocols::Send(const Block& block) {
  for (const Block::Piece& p : block.pieces) {
    // Masking is switched on for the secret piece and off straight after it. The line object can
    // be absent, hence the test.
    if (p.secret && line_.Line()) line_.Line()->SetTraceMasked(true);
    line_.SendModemText(p.bytes);
    if (p.secret && line_.Line()) line_.Line()->SetTraceMasked(false);
  }
}

// True only when ETX arrived; the ETX itself is not stored. On false the answer holds whatever
// came before the failure.
bool PagingProtocols::ReadAnswer(std::string* answer, bool logIt) {
  answer->clear();
  for (;;) {
    // The wait applies to each character, so a provider that keeps sending never times out. The
    // size limit below covers that case.
    std::uint8_t c = line_.ReadModemChar(10);
    if (line_.Failure()) break;
    if (c == kEtx) {
      if (logIt) log_.Write("Received: " + *answer);
      return true;
    }
    // A provider that never ends its answer does not hold the call.
    if (answer->size() >= kAnswerLimit) {
      // Marks the line as failed, so an endless answer looks to callers like one that broke off.
      line_.SetFailure();
      break;
    }
    *answer += static_cast<char>(c);
  }
  if (logIt) log_.Write("Received: " + *answer);
  return false;
}

bool PagingProtocols::Tap(std::string_view number, const std::vector<std::string>& lines) {
  Block block = TapBlock(number, TapText(lines));
  log_.Write("Sending Message");
  Send(block);
  // Zero means that the text arrived. The block counts as answered once a CR comes, and what
  // follows it decides the outcome.
  if (line_.WaitForText("\r", 20) != 0) {
    log_.Write("No response");
    return false;
  }
  std::string read;
  std::uint8_t c = 0;
  for (;;) {
    c = line_.ReadModemChar(10);
    // Failure is tested first because the character means nothing after a failed read. ACK and RS
    // end the answer, and only ACK counts as success; other text is kept for the log.
    if (line_.Failure() || c == kRs || c == kAck) break;
    if (c == kCr || c == kLf) continue;
    if (read.size() >= kAnswerLimit) {
      line_.SetFailure();
      break;
    }
    read += static_cast<char>(c);
  }
  if (!line_.Failure() && c == kAck) {
    if (!read.empty()) log_.Write(read);
    log_.Write("Sent...");
    return true;
  }
  log_.Write("Failure...");
  if (!read.empty()) log_.Write(read);
  return false;
}

bool PagingProtocols::Ucp(const Context& c, std::string_view number, const std::vector<std::string>& lines) {
  Halves text = UcpText(lines);
  const bool comviq = c.letter == "C";
  // The Comviq variant takes GSM characters, the other two the national 7-bit set. Conversion
  // comes after the split and before the hex step.
  auto convert = comviq ? ToGsmAlphabet : ToNationalSevenBit;
  const std::string h1 = HexEncode(convert(text.first)), h2 = HexEncode(convert(text.second));
  Block block = c.letter == "M"   ? UcpOp01Block(number, c.id, c.pw, h1, h2)
                : c.letter == "T" ? UcpOp30TeliaBlock(number, h1, h2)
                                  : UcpOp30ComviqBlock(TransactionNumber(c.counter), number, c.id, c.pw, h1, h2);
  log_.Write("Sending Message");
  Send(block);
  if (line_.WaitForText(std::string(1, kStx), comviq ? 60 : 20) != 0) {
    log_.Write(comviq ? "Failure..." : "No response");
    return false;
  }
  std::string answer;
  // A broken-off answer never counts as positive, even if the accepting field had already been
  // read.
  bool whole = ReadAnswer(&answer);
  if (whole && (comviq ? ComviqPositive(answer) : UcpPositive(answer))) {
    log_.Write("Sent...");
    return true;
  }
  log_.Write("Failure...");
  return false;
}

PagingProtocols::Login PagingProtocols::CimdLogin(std::string_view id, std::string_view pw) {
  // The debug line leaves the password's place empty.
  log_.Debug("Sending: 01\t" + std::string(id) + "\t\t11");
  Send(CimdLoginBlock(id, pw));
  if (line_.WaitForText(std::string(1, kStx), 20) != 0) {
    log_.Debug("Timed out when logging in");
    // The caller learns of this time-out from the return value alone; the line does not stay
    // marked as failed.
    line_.ClearFailure();
    return Login::kTimedOut;
  }
  std::string answer;
  // The login answer is logged only with debug on, unlike the answers to pages.
  bool whole = ReadAnswer(&answer, log_.DebugOn());
  if (whole && CimdPositive(answer)) {
    log_.Write("Logged in");
    return Login::kLoggedIn;
  }
  log_.Write("Login refused");
  return Login::kRefused;
}

bool PagingProtocols::Cimd(std::string_view number, const std::vector<std::string>& lines) {
  // The cut to 160 counts the characters before they are escaped, so the cut cannot fall inside an
  // escape.
  Block block = CimdSubmitBlock(number, ToCimdCharacters(CimdText(lines)));
  log_.Write("Sending Message");
  Send(block);
  if (line_.WaitForText(std::string(1, kStx), 20) != 0) {
    log_.Write("No response");
    return false;
  }
  std::string answer;
  if (ReadAnswer(&answer) && CimdPositive(answer)) {
    log_.Write("Sent...");
    return true;
  }
  log_.Write("Failure...");
  return false;
}

// Walks through the words of the script's M line, alternately waiting for one and sending one,
// starting with a wait. True means the dialogue ran through without a failure. A provider's
// confirmation is checked only if the line ends with a word to wait for.
bool PagingProtocols::Terminal(const Context& c, std::string_view number, const std::vector<std::string>& lines) {
  const std::string text = TerminalText(lines);
  bool expect = true;
  std::size_t pos = 0;
  const std::string& d = c.dialogue;
  while (pos < d.size() && !line_.Failure()) {
    std::size_t start = d.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    std::size_t end = d.find(' ', start);
    std::string word = d.substr(start, end == std::string::npos ? std::string::npos : end - start);
    pos = end == std::string::npos ? d.size() : end;
    if (expect) {
      log_.Write("Waiting for: " + word);
      // A time-out here sets the failure state, which stops the loop before the next word is sent.
      line_.WaitForText(modem::DecodeCaretNotation(word), 30);
    } else {
      // Control notation belongs to the script: a page's number and text go
      // out as they are.
      if (word.find("$N") != std::string::npos) {
        line_.SendModemText(number);
      } else if (word.find("$M") != std::string::npos) {
        log_.Write("Sending Message");
        line_.SendModemText(text);
      } else {
        line_.SendModemText(modem::DecodeCaretNotation(word));
      }
      // Each sent word, number or text is finished with a CR, like a line typed at a terminal.
      line_.PutModemChar('\r');
    }
    expect = !expect;
  }
  if (!line_.Failure()) {
    log_.Write("Sent...");
    return true;
  }
  log_.Write("Failure...");
  return false;
}

std::string PagingProtocols::DialledNumber(const Context& c, std::string_view recipientLine) {
  std::string number = RecipientNumber(recipientLine);
  // For this letter and extension a national number becomes an international one: 0701234567 turns
  // into 46701234567. A number starting with a plus is left alone.
  if (c.letter == "C" && c.ext == "NRC" && number.starts_with("0")) number = "46" + number.substr(1);
  return number;
}

// Pages one recipient and stores in number what the caller is to report: the number as dialled or,
// when it is refused, its shortened form.
bool PagingProtocols::Serve(const Context& c, std::string_view recipientLine, const std::vector<std::string>& text,
                            std::string* number) {
  *number = DialledNumber(c, recipientLine);
  // A number that could carry fields of its own into the block never goes out.
  if (!ValidNumber(c.letter, *number)) {
    log_.Write("Not a valid number: " + ShownNumber(*number));
    *number = ShownNumber(*number);
    // Returns before anything is sent, so the line's failure state is untouched and the call can
    // go on with the next recipient.
    return false;
  }
  if (c.letter == "N") return Tap(*number, text);
  if (c.letter == "M" || c.letter == "T" || c.letter == "C") return Ucp(c, *number, text);
  if (c.letter == "E") return Cimd(*number, text);
  if (c.letter == "V") return Terminal(c, *number, text);
  return false;
}

}  // namespace qor::connectors::pagelink
