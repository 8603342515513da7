// The SMTP command reader and the end-of-data decoder, fed the client's bytes
// in pieces of every size: the lines must be those of the whole text, and the
// decoder must give what a plain decoder of the whole text gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "fuzz/smtp_stream.h"
#include "transports/smtprecv/smtp_io.h"

namespace {

namespace recv = qor::transports::smtprecv;

// Lines end at LF; one whose text (without LF and one CR before it) is longer
// than the bound is dropped; an unended last line is lost with the close.
void CheckCommandLines(qor::fuzz::Chunker& chunks) {
  std::vector<std::string> expected;
  std::string_view text = chunks.Text();
  for (std::size_t pos = 0;;) {
    std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) break;
    std::string_view line = text.substr(pos, lf + 1 - pos);
    std::size_t content = line.size() - 1;
    if (content > 0 && line[content - 1] == '\r') --content;
    expected.push_back(content > recv::kMaxCommandLine ? std::string("<too long>") : std::string(line));
    pos = lf + 1;
  }

  qor::fuzz::ChunkStream stream(chunks);
  recv::SmtpReader reader(stream, 60, nullptr);
  std::vector<std::string> got;
  for (;;) {
    std::string line;
    int rc = reader.ReadCommandLine(&line);
    if (rc == recv::kReadTooLong) {
      got.push_back("<too long>");
      continue;
    }
    if (rc < 0) {
      QOR_FUZZ_CHECK(rc == recv::kReadClosed, "the reader ends only with the close");
      break;
    }
    QOR_FUZZ_CHECK(static_cast<std::size_t>(rc) == line.size(), "the result is the line's length");
    got.push_back(line);
  }
  QOR_FUZZ_CHECK(got == expected, "the lines read are the lines of the text");
}

struct Decoded {
  std::string out;
  std::size_t taken = 0;
  bool done = false;
};

// The end-of-data rules on the whole text at once: lines end at CR LF; a
// line "." ends the message; a line that begins with a dot loses it; at the
// end of the text a lone "." or "." CR is held back.
Decoded ReferenceDecode(std::string_view text) {
  Decoded d;
  std::size_t pos = 0;
  for (;;) {
    std::size_t crlf = text.find("\r\n", pos);
    if (crlf == std::string_view::npos) break;
    std::string_view line = text.substr(pos, crlf + 2 - pos);
    pos = crlf + 2;
    if (line == ".\r\n") {
      d.done = true;
      d.taken = pos;
      return d;
    }
    if (line[0] == '.') line.remove_prefix(1);
    d.out += line;
  }
  std::string_view tail = text.substr(pos);
  if (!tail.empty() && tail[0] == '.') {
    tail.remove_prefix(1);
    if (tail == "\r") tail = {};   // "." CR: the next byte decides
  }
  d.out += tail;
  d.taken = text.size();
  return d;
}

void CheckDecoder(qor::fuzz::Chunker& chunks) {
  Decoded want = ReferenceDecode(chunks.Text());
  Decoded got;
  recv::DotDecoder decoder;
  for (std::string_view piece = chunks.Next(); !piece.empty(); piece = chunks.Next()) {
    std::size_t n = decoder.Feed(piece, &got.out);
    QOR_FUZZ_CHECK(n <= piece.size(), "the decoder takes no more than it is given");
    got.taken += n;
    if (decoder.Done()) {
      got.done = true;
      break;
    }
    QOR_FUZZ_CHECK(n == piece.size(), "before the end mark every byte is taken");
  }
  QOR_FUZZ_CHECK(got.done == want.done, "the end mark is found where it is");
  QOR_FUZZ_CHECK(got.taken == want.taken, "the decoder stops right after the end mark");
  QOR_FUZZ_CHECK(got.out == want.out, "the message is the plain decoder's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::fuzz::Chunker chunks(data, size);
  CheckCommandLines(chunks);
  chunks.Rewind();
  CheckDecoder(chunks);
  return 0;
}
