// The connect line reader: any first line of an envelope gives host entries
// that are plain words, and what is built from them reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "transports/common/pairs.h"

namespace tc = qor::transports;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  tc::ConnectLine c = tc::ConnectLine::Parse(line);
  for (const std::string& h : c.hosts) {
    QOR_FUZZ_CHECK(!h.empty(), "no empty host entry");
    QOR_FUZZ_CHECK(h.find_first_of(" \t") == std::string::npos, "a host entry is one word");
    tc::IsDottedAddressEntry(h);
  }
  if (c.hosts.empty()) return 0;
  tc::ConnectLine again = tc::ConnectLine::Parse(c.Build());
  QOR_FUZZ_CHECK(again.hosts == c.hosts, "a built connect line reads back the same");
  return 0;
}
