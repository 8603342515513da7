/*
 * Turns a domain into an MX query datagram, reads the reply back into hosts with preferences, and
 * writes those hosts as an envelope's Connect line. Query and parser share one fixed id, which is
 * how a foreign datagram is told from a broken one. ReadDomainName handles the question, the
 * record owners and the exchanges alike, and hands back where reading goes on. No state is kept
 * between calls.
 */
#include "transports/smtpsend/mx_lookup.h"

#include <algorithm>

namespace qor::transports::smtpsend {

namespace {

// Reads two bytes unchecked, high byte first: callers make sure beforehand that both lie inside
// the answer.
std::uint16_t Be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void PutBe16(std::vector<std::uint8_t>* out, std::uint16_t v) {
  out->push_back(static_cast<std::uint8_t>(v >> 8));
  out->push_back(static_cast<std::uint8_t>(v & 0xff));
}

}  // namespace

std::vector<std::uint8_t> BuildMxQuery(const std::string& domain) {
  std::vector<std::uint8_t> q;
  if (domain.empty() || domain.size() > kMaxDomainName) return q;
  PutBe16(&q, kMxQueryId);
  q.push_back(0x01);   // recursion desired
  q.push_back(0x00);
  PutBe16(&q, 1);
  // Zero answer, authority and additional counts complete the 12-byte header.
  for (int i = 0; i < 3; ++i) PutBe16(&q, 0);
  std::size_t start = 0;
  // The <= lets a trailing dot reach the break below: "a.b." comes round with start 4 and size 4,
  // while "a.b" has left with start 4 and size 3.
  while (start <= domain.size()) {
    std::size_t dot = domain.find('.', start);
    if (dot == std::string::npos) dot = domain.size();
    std::size_t len = dot - start;
    // A trailing dot ends the name; any other empty label is no name.
    if (len == 0 && dot == domain.size() && start > 0) break;
    // A length byte with its top two bits set means a pointer, so 63 is the longest label.
    if (len == 0 || len > 63) return {};
    q.push_back(static_cast<std::uint8_t>(len));
    q.insert(q.end(), domain.begin() + static_cast<std::ptrdiff_t>(start),
             domain.begin() + static_cast<std::ptrdiff_t>(dot));
    start = dot + 1;
  }
  q.push_back(0);
  PutBe16(&q, 15);   // MX
  PutBe16(&q, 1);    // IN
  return q;
}

// Moves *pos only on success; after a failure *name may hold the labels read so far.
bool ReadDomainName(const std::uint8_t* answer, std::size_t length, std::size_t* pos,
                    std::string* name) {
  name->clear();
  std::size_t p = *pos;
  std::size_t after = 0;   // where the record goes on; set at the first pointer
  bool jumped = false;
  int pointers = 0;
  for (;;) {
    if (p >= length) return false;
    std::uint8_t len = answer[p];
    if (len == 0) {
      if (!jumped) after = p + 1;
      break;
    }
    if ((len & 0xc0) == 0xc0) {
      if (p + 1 >= length) return false;
      // Each pointer may be in bounds and still form a circle; the 17th one ends it.
      if (++pointers > kMaxCompressionPointers) return false;
      std::size_t target = (static_cast<std::size_t>(len & 0x3f) << 8) | answer[p + 1];
      // Only the first pointer fixes where the record goes on, as later ones are met elsewhere in
      // the answer.
      if (!jumped) after = p + 2;
      jumped = true;
      if (target >= length) return false;
      p = target;
      continue;
    }
    if ((len & 0xc0) != 0) return false;   // the reserved label types
    if (p + 1 + len > length) return false;
    // The name goes into an envelope line: a blank or line end inside it
    // would add hosts or lines of its own.
    for (std::size_t i = p + 1; i < p + 1 + len; ++i) {
      if (answer[i] <= 0x20 || answer[i] >= 0x7f) return false;
    }
    // The joining dot counts towards the limit as well.
    std::size_t grown = name->size() + (name->empty() ? 0 : 1) + len;
    if (grown > kMaxDomainName) return false;
    if (!name->empty()) name->push_back('.');
    name->append(reinterpret_cast<const char*>(answer + p + 1), len);
    p += 1 + len;
  }
  *pos = after;
  return true;
}

const char* RcodeText(int rcode) {
  switch (rcode) {
    case 1: return "Format error";
    case 2: return "Server failure";
    case 3: return "Name error";
    case 4: return "Not implemented";
    case 5: return "Refused";
    default: return "";
  }
}

// Fills *nodes only on kOk, so a failure halfway leaves it empty. The id is checked before the
// RCODE, so a foreign datagram never reports an error code.
AnswerStatus ParseMxAnswer(const std::uint8_t* a, std::size_t length, std::vector<MxNode>* nodes,
                           int* rcode) {
  nodes->clear();
  *rcode = 0;
  if (length < 12) return AnswerStatus::kMalformed;
  if (Be16(a) != kMxQueryId) return AnswerStatus::kWrongId;
  *rcode = a[3] & 0x0f;
  if (*rcode != 0) return AnswerStatus::kRcodeError;
  // Needs the response bit set and opcode 0, a standard query.
  if ((a[2] & 0x80) == 0 || (a[2] & 0x78) != 0) return AnswerStatus::kBadHeader;
  std::size_t questions = Be16(a + 4);
  std::size_t answers = Be16(a + 6);
  std::size_t pos = 12;
  std::string name;
  // A pass uses at least five bytes or fails, so an inflated count cannot run on.
  for (std::size_t i = 0; i < questions; ++i) {
    if (!ReadDomainName(a, length, &pos, &name)) return AnswerStatus::kMalformed;
    if (pos + 4 > length) return AnswerStatus::kMalformed;
    pos += 4;
  }
  std::vector<MxNode> found;
  for (std::size_t i = 0; i < answers; ++i) {
    if (!ReadDomainName(a, length, &pos, &name)) return AnswerStatus::kMalformed;
    // Type, class, TTL and data length take these ten bytes.
    if (pos + 10 > length) return AnswerStatus::kMalformed;
    std::uint16_t type = Be16(a + pos);
    std::size_t dataLength = Be16(a + pos + 8);
    pos += 10;
    if (pos + dataLength > length) return AnswerStatus::kMalformed;
    std::size_t end = pos + dataLength;
    if (type == 15) {
      if (dataLength < 3) return AnswerStatus::kMalformed;
      MxNode node;
      node.preference = Be16(a + pos);
      std::size_t p = pos + 2;
      // The exchange must end inside its record's data.
      if (!ReadDomainName(a, length, &p, &node.host) || p > end) return AnswerStatus::kMalformed;
      found.push_back(std::move(node));
    }
    // Stepping by the data length also skips records of other types.
    pos = end;
  }
  *nodes = std::move(found);
  return AnswerStatus::kOk;
}

std::string BuildMxConnectLine(const std::string& mailServer, const std::string& domain,
                               std::vector<MxNode>* nodes) {
  std::string line = "Connect:";
  // Must be taken before the list is emptied below.
  bool any = !nodes->empty();
  std::stable_sort(nodes->begin(), nodes->end(),
                   [](const MxNode& x, const MxNode& y) { return x.preference < y.preference; });
  for (const MxNode& n : *nodes) {
    line += ' ';
    line += n.host;
  }
  nodes->clear();
  line += ' ';
  line += mailServer;
  if (!any) {
    line += ' ';
    line += domain;
  }
  return line;
}

}  // namespace qor::transports::smtpsend
