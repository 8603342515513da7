/*
 * Tests CProtocolT over a MemoryLink, which hands out its in string as the host's bytes and
 * collects what the protocol sends in out, so both directions are checked byte by byte without a
 * socket. The sending tests take the collected stream apart with Blocks; the receiving tests build
 * their input with FrameBlock and PadCommand and read the written file back. Malformed input must
 * end in a CDataLinkError with the right code.
 */
#include "transports/uucp/protocol_t.h"

#include <gtest/gtest.h>

#include "platform/testing/scratch_dir.h"
#include "transports/uucp/testing/memory_link.h"

namespace qor::transports::uucp {
namespace {

namespace fs = platform::fs;
using testing::LineLog;
using testing::MemoryLink;

// The blocks of a protocol t stream: each data block's bytes, "" for the end.
std::vector<std::string> Blocks(const std::string& wire) {
  std::vector<std::string> blocks;
  std::size_t i = 0;
  while (i + 4 <= wire.size()) {
    // Without the unsigned char casts a length byte of 0x80 or more could be sign-extended.
    std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(wire[i])} << 24) |
                      (std::uint32_t{static_cast<unsigned char>(wire[i + 1])} << 16) |
                      (std::uint32_t{static_cast<unsigned char>(wire[i + 2])} << 8) |
                      std::uint32_t{static_cast<unsigned char>(wire[i + 3])};
    blocks.push_back(wire.substr(i + 4, n));
    i += 4 + n;
  }
  // A stream cut inside a header or a block leaves i short of the end or past it. A whole one,
  // such as length 2, "ab", length 0, gives "ab" and "" with i = 10.
  EXPECT_EQ(i, wire.size());
  return blocks;
}

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // 1024 is not a multiple of 26, so swapped or lost blocks change the text.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

class ProtocolT : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return dir_.File(name); }
  fs::File OpenRead(const std::string& path, const std::string& content) {
    EXPECT_EQ(fs::WriteFileAtomic(path, content), fs::kOk);
    fs::File f;
    EXPECT_EQ(fs::Open(path, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting, &f),
              fs::kOk);
    return f;
  }
  UucpSettings settings_;
  LineLog log_;
  fs::testing::ScratchDir dir_;
};

// The size is (length / 512 + 1) * 512, so at least one NUL follows the command: 512 needs a
// second block, and 1100 gives 3 * 512 = 1536.
TEST_F(ProtocolT, CommandPadding) {
  struct Case {
    std::size_t length, wire;
  } cases[] = {{0, 512}, {2, 512}, {511, 512}, {512, 1024}, {1100, 1536}};
  for (const Case& c : cases) {
    std::string wire = PadCommand(std::string(c.length, 'S'));
    EXPECT_EQ(wire.size(), c.wire) << c.length;
    EXPECT_EQ(wire[c.length], '\0') << c.length;
  }
}

// Offsets count through prefix and file as one stream. Offset 1500 with a 60-byte prefix starts at
// file byte 1440 and leaves 560; offset 30 leaves 30 prefix bytes and 100 file bytes, sharing one
// block of 130; offset 160 leaves nothing but the end block.
TEST_F(ProtocolT, SendFileFramingAndRestart) {
  struct Case {
    const char* what;
    std::size_t fileSize;
    std::size_t prefixSize;
    std::int64_t offset;
    std::vector<std::size_t> blockSizes;   // without the end block
    std::size_t streamStart;               // first byte of prefix+file that is sent
  } cases[] = {
      {"empty file, no prefix", 0, 0, 0, {}, 0},
      {"exactly one block", 1024, 0, 0, {1024}, 0},
      {"prefix fills the first block", 2000, 60, 0, {1024, 1024, 12}, 0},
      {"restart past the prefix", 2000, 60, 1500, {560}, 1500},
      {"restart inside the prefix skips its start", 100, 60, 30, {130}, 30},
      {"restart at the end", 100, 60, 160, {}, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string prefix = std::string(c.prefixSize, 'P');
    std::string content = Pattern(c.fileSize);
    fs::File f = OpenRead(Path("send.dat"), content);
    MemoryLink link(settings_, log_);
    CProtocolT proto(settings_, link);
    EXPECT_EQ(proto.SendFile(c.offset, &f, prefix), 1);
    std::vector<std::string> blocks = Blocks(link.out);
    ASSERT_EQ(blocks.size(), c.blockSizes.size() + 1);
    std::string sent;
    for (std::size_t i = 0; i < c.blockSizes.size(); ++i) {
      EXPECT_EQ(blocks[i].size(), c.blockSizes[i]);
      sent += blocks[i];
    }
    EXPECT_EQ(blocks.back(), "");
    EXPECT_EQ(sent, (prefix + content).substr(c.streamStart));
  }
}

// One send carries 8 blocks of 4 + 1024 bytes, 8224 in all, so the 2056 bytes that release the
// answer are passed within the first send, and 12 of the file's 20 blocks stay unsent.
TEST_F(ProtocolT, PeerAnswerDuringTransferBreaksTheSendOff) {
  fs::File f = OpenRead(Path("big.dat"), Pattern(20 * 1024));
  MemoryLink link(settings_, log_);
  link.in = PadCommand("CN5");
  link.holdInputUntilSent = 1028 * 2;   // the host speaks after the second block
  CProtocolT proto(settings_, link);
  EXPECT_EQ(proto.SendFile(0, &f, ""), 0);
  // Blocks go out kSendBatchBlocks to a send; the answer is seen after the first send.
  EXPECT_EQ(Blocks(link.out).size(), kSendBatchBlocks);   // no end block
  EXPECT_TRUE(link.in.empty());                           // its command was read
}

// 23 blocks of 100 to 1200 bytes reach both ways of writing: after the 10th and the 20th block,
// and the last three in the flush that follows the end block.
TEST_F(ProtocolT, ReceiveFileWritesBlocksInOrder) {
  MemoryLink link(settings_, log_);
  std::string expected;
  for (int i = 0; i < 23; ++i) {
    std::string part = Pattern(100 + i * 50);
    expected += part;
    link.in += FrameBlock(part);
  }
  link.in += FrameBlock("");
  link.in += PadCommand("H");   // the next command stays unread
  fs::File f;
  ASSERT_EQ(fs::Open(Path("recv"), fs::Access::kReadWrite, fs::Share::kDenyAll,
                     fs::Disposition::kCreateAlways, &f),
            fs::kOk);
  CProtocolT proto(settings_, link);
  EXPECT_EQ(proto.ReceiveFile(f), 1);
  f.Close();
  std::string got;
  ASSERT_EQ(fs::ReadFile(Path("recv"), &got), fs::kOk);
  EXPECT_EQ(got, expected);
  std::string next;
  EXPECT_EQ(proto.ReceiveCommandLine(&next), 1);
  EXPECT_EQ(next, "H");
}

TEST_F(ProtocolT, ReceiveFileCutOffKeepsWhatArrived) {
  MemoryLink link(settings_, log_);
  // The last header announces 0x400 = 1024 bytes but only 3 follow, so that block is dropped and
  // the two whole ones are kept. The explicit length 7 is needed because the literal contains
  // NULs.
  link.in = FrameBlock("first part ") + FrameBlock("second") + std::string("\0\0\x04\0abc", 7);
  fs::File f;
  ASSERT_EQ(fs::Open(Path("cut"), fs::Access::kReadWrite, fs::Share::kDenyAll,
                     fs::Disposition::kCreateAlways, &f),
            fs::kOk);
  CProtocolT proto(settings_, link);
  EXPECT_EQ(proto.ReceiveFile(f), 0);
  // Tells a cut connection from a failed write; when ReceiveFile returns 0, ReceiveOneFile sends
  // CN5 only for the latter.
  EXPECT_FALSE(proto.WriteFailed());
  f.Close();
  std::string got;
  ASSERT_EQ(fs::ReadFile(Path("cut"), &got), fs::kOk);
  EXPECT_EQ(got, "first part second");
}

// 0x0801 is 2049, one more than kReceiveBlock. The final handshake is recognised by its first four
// bytes before they are read as a length, which would be too long as well and give the other code.
TEST_F(ProtocolT, HostileInputEndsTheCall) {
  struct Case {
    const char* what;
    std::string wire;
    bool command;   // read as a command, else as a file
    std::int32_t code;
  } cases[] = {
      {"command of 512 bytes without NUL", std::string(512, 'S'), true, kLinkInputTooLong},
      {"block longer than the buffer", std::string("\0\0\x08\x01", 4) + std::string(2049, 'x'), false,
       kLinkInputTooLong},
      {"huge block length", std::string("\x7f\xff\xff\xff", 4), false, kLinkInputTooLong},
      {"final handshake inside a file", std::string("\x10OOOOOO\0", 8), false, kLinkFinalHandshakeEarly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLink link(settings_, log_);
    link.in = c.wire;
    CProtocolT proto(settings_, link);
    try {
      if (c.command) {
        std::string text;
        proto.ReceiveCommandLine(&text);
      } else {
        fs::File f;
        ASSERT_EQ(fs::Open(Path("hostile"), fs::Access::kReadWrite, fs::Share::kDenyAll,
                           fs::Disposition::kCreateAlways, &f),
                  fs::kOk);
        proto.ReceiveFile(f);
      }
      ADD_FAILURE() << "no link error";
    } catch (const CDataLinkError& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
  }
}

TEST_F(ProtocolT, ReceivedCommandEndsAtItsFirstNul) {
  MemoryLink link(settings_, log_);
  std::string block = PadCommand("SY 0x200");
  block[20] = 'z';   // junk after the NUL is ignored
  link.in = block;
  CProtocolT proto(settings_, link);
  std::string text;
  EXPECT_EQ(proto.ReceiveCommandLine(&text), 1);
  EXPECT_EQ(text, "SY 0x200");
  EXPECT_EQ(proto.ReceiveCommandLine(&text), 0);   // closed
  // Cleared although nothing was read, so an old command cannot be taken for a new one.
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace qor::transports::uucp
