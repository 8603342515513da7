// MX lookups over UDP: the query we send and the reading of the answer. An
// answer is outside input: every offset and length is checked against the
// bytes received, compression pointers are followed a bounded number of
// times, and a name never grows past 255 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::transports::smtpsend {

inline constexpr std::uint16_t kMxQueryId = 0x1919;
inline constexpr std::size_t kMaxAnswerBytes = 512;
inline constexpr std::size_t kMaxDomainName = 255;
inline constexpr int kMaxCompressionPointers = 16;

struct MxNode {
  int preference = 0;
  std::string host;
};

// The query datagram for the MX records of domain (16 + n bytes). Empty when
// the domain cannot be a DNS name (an empty label or one over 63 bytes, or a
// name over 255 characters).
std::vector<std::uint8_t> BuildMxQuery(const std::string& domain);

// Reads a (possibly compressed) name starting at *pos. On success *name holds
// the dotted name and *pos the position after it in the record (two bytes
// after a pointer). False for a name that leaves the answer, loops, follows
// too many pointers or exceeds 255 characters.
bool ReadDomainName(const std::uint8_t* answer, std::size_t length, std::size_t* pos,
                    std::string* name);

enum class AnswerStatus {
  kOk,            // *nodes holds the MX records (maybe none)
  kWrongId,       // not our answer: ignore it and keep waiting
  kRcodeError,    // *rcode says which
  kBadHeader,     // not a standard response
  kMalformed,     // points outside itself, truncated, ...
};

// Parses an answer datagram.
AnswerStatus ParseMxAnswer(const std::uint8_t* answer, std::size_t length,
                           std::vector<MxNode>* nodes, int* rcode);

// The text logged after "Response error, type:" for an RCODE (empty for 6..15).
const char* RcodeText(int rcode);

// "Connect:" followed by the MX hosts by ascending preference (the earlier
// answer first among equals), then the mail server; with no MX host the
// domain follows the mail server. Empties *nodes. No line end.
std::string BuildMxConnectLine(const std::string& mailServer, const std::string& domain,
                               std::vector<MxNode>* nodes);

}  // namespace qor::transports::smtpsend
