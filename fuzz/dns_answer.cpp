// The MX answer parser against any datagram: it must stay inside the bytes
// it was given, and what it returns must be usable as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "transports/smtpsend/mx_lookup.h"

namespace send = qor::transports::smtpsend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that the sanitizer sees any read past the datagram.
  std::vector<std::uint8_t> answer(data, data + size);
  std::vector<send::MxNode> nodes;
  int rcode = -1;
  send::AnswerStatus status = send::ParseMxAnswer(answer.data(), answer.size(), &nodes, &rcode);
  if (status != send::AnswerStatus::kOk) return 0;
  for (const send::MxNode& n : nodes) {
    QOR_FUZZ_CHECK(n.host.size() <= send::kMaxDomainName, "a host name holds at most 255 characters");
    QOR_FUZZ_CHECK(n.preference >= 0 && n.preference <= 0xffff, "a preference is 16 bits");
  }
  std::size_t count = nodes.size();
  std::string line = send::BuildMxConnectLine("mail.example", "example.com", &nodes);
  QOR_FUZZ_CHECK(line.starts_with("Connect:"), "the connect line begins with Connect:");
  QOR_FUZZ_CHECK(nodes.empty(), "the nodes are used up");
  // The line heads an envelope file: a name from the answer must not end it
  // early and add lines of its own.
  QOR_FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                 "no CR, LF or NUL in the connect line");
  QOR_FUZZ_CHECK(count == 0 || line.size() > 8, "the hosts are on the line");

  // Names anywhere in the datagram.
  for (std::size_t start = 12; start < answer.size() && start < 64; ++start) {
    std::size_t pos = start;
    std::string name;
    if (send::ReadDomainName(answer.data(), answer.size(), &pos, &name)) {
      QOR_FUZZ_CHECK(pos <= answer.size(), "the position stays inside the answer");
      QOR_FUZZ_CHECK(name.size() <= send::kMaxDomainName, "a name holds at most 255 characters");
    }
  }
  return 0;
}
