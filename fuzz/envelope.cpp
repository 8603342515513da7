// The envelope readers (the engine's outbound form, the transports' inbound
// form and the line splitter under both) against any file text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "transports/common/pairs.h"

namespace tc = qor::transports;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // Split separately here to have a measure for the outbound parser, whose result is compared with
  // these lines below.
  std::vector<std::string> lines = tc::SplitPairLines(text);
  std::size_t bytes = 0;
  for (const std::string& l : lines) {
    QOR_FUZZ_CHECK(l.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
    bytes += l.size();
  }
  QOR_FUZZ_CHECK(bytes <= text.size(), "the lines are no longer than the text");

  tc::OutboundEnvelope out;
  bool ok = tc::ParseOutboundEnvelope(text, &out);
  // Holds in both directions: one line must be refused, and two are enough even with no
  // recipients. It also makes the index and the subtraction below valid.
  QOR_FUZZ_CHECK(ok == (lines.size() >= 2), "an outbound envelope needs two lines");
  if (ok) {
    QOR_FUZZ_CHECK(out.senderLine == lines[1], "the sender line is line 2 as it stands");
    QOR_FUZZ_CHECK(out.recipientLines.size() + out.badLines.size() == lines.size() - 2,
                   "every line after line 2 is a recipient or a bad line");
    for (const std::string& r : out.recipientLines)
      QOR_FUZZ_CHECK(tc::IsOutboundRecipientLine(r), "recipient lines begin with to:");
    // The result is not used; the call only has to survive any sender line.
    tc::OutboundSenderAddress(out.senderLine);
  }

  // An envelope that is refused needs no further check. For an accepted one the parsed values are
  // compared, not the texts, since the written form may differ from the input.
  tc::InboundEnvelope in;
  if (tc::ParseInboundEnvelope(text, &in)) {
    // What was read writes back to an envelope that reads the same.
    tc::InboundEnvelope again;
    QOR_FUZZ_CHECK(tc::ParseInboundEnvelope(tc::InboundEnvelopeText(in.sender, in.recipients), &again),
                   "a written envelope reads again");
    QOR_FUZZ_CHECK(again.sender == in.sender && again.recipients == in.recipients,
                   "and reads the same");
  }
  return 0;
}
