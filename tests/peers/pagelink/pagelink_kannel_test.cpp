// Our UCP operation 01 frames read by an outside decoder: Kannel's
// decode_emimsg takes a frame without STX and ETX and prints its fields, or
// "Invalid EMI packet" on standard error when the frame does not check out.
// It exits 0 either way, so its output is what tells.
#include <gtest/gtest.h>

#include <string>

#include "connectors/modem/pagelink/paging_protocols.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::pagelink {
namespace {

namespace fs = platform::fs;
namespace kernel = platform::kernel;

const char kDecoder[] = "/usr/bin/decode_emimsg";

struct Decoded {
  std::string out, err;
};

Decoded Decode(const fs::testing::ScratchDir& dir, const std::string& frame) {
  const std::string out = dir.File("out"), err = dir.File("err");
  // The frame goes as one argument; the shell only redirects.
  kernel::ProcessResult r =
      kernel::RunProcess({"/bin/sh", "-c", "exec \"$0\" \"$1\" >\"$2\" 2>\"$3\"", kDecoder, frame, out, err}, 30000);
  EXPECT_TRUE(r.started && !r.timedOut);
  return {dir.Read("out"), dir.Read("err")};
}

// The frame as sent, without STX and ETX.
std::string Frame(const std::string& number, const std::string& id, const std::string& pw, const std::string& text) {
  Halves h = UcpText({text});
  std::string bytes = UcpOp01Block(number, id, pw, HexEncode(ToNationalSevenBit(h.first)),
                                   HexEncode(ToNationalSevenBit(h.second)))
                          .Bytes();
  return bytes.substr(1, bytes.size() - 2);
}

TEST(PagelinkKannel, DecodeEmimsgAcceptsOurOperation01Frames) {
  if (!fs::Exists(kDecoder)) GTEST_SKIP() << "Kannel's decode_emimsg is not installed (Debian package kannel)";
  fs::testing::ScratchDir dir;
  struct Case {
    const char* what;
    std::string id, pw, text;
  } cases[] = {
      {"short", "ID7", "pw", "Hello"},
      {"160 characters", "ID7", "pw", std::string(100, 'a') + std::string(70, 'b')},
      {"no ID and PW", "", "", "Meeting at noon"},
      {"national characters", "GW", "secret", "R\x84knar m\x94te p\x81 \x8E, \x99/\x9A"},
  };
  for (const Case& c : cases) {
    const std::string frame = Frame("0701234567", c.id, c.pw, c.text);
    Halves h = UcpText({c.text});
    const std::string hex = HexEncode(ToNationalSevenBit(h.first)) + HexEncode(ToNationalSevenBit(h.second));
    Decoded d = Decode(dir, frame);
    const std::string all = d.out + d.err;
    EXPECT_EQ(all.find("Invalid EMI packet"), std::string::npos) << c.what << "\n" << all;
    EXPECT_NE(all.find("E01_ADC  \t0701234567"), std::string::npos) << c.what << "\n" << all;
    EXPECT_NE(all.find("E01_AMSG \t" + hex + "\n"), std::string::npos) << c.what << "\n" << all;

    // One checksum digit changed: the decoder refuses the frame.
    std::string bad = frame;
    char& digit = bad.back();
    digit = digit == '0' ? '1' : '0';
    Decoded refused = Decode(dir, bad);
    EXPECT_NE(refused.err.find("Invalid EMI packet"), std::string::npos) << c.what << "\n" << refused.err;
    EXPECT_EQ(refused.out.find("E01_AMSG"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace qor::connectors::pagelink
