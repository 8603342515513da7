// Protocol t: UUCP framing for error-free links. Commands are NUL-padded to
// a multiple of 512 bytes; data goes in blocks of a 4-byte big-endian length
// and the bytes; a block of length 0 ends a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"
#include "transports/uucp/data_link.h"

namespace qor::transports::uucp {

constexpr std::size_t kCommandBlock = 512;
constexpr std::size_t kSendBlock = 1024;
constexpr std::size_t kReceiveBlock = 2048;
// A file being sent is read this much at a time, and goes out this many
// blocks to a send; the host's answer is looked for after each send.
constexpr std::size_t kSendReadAhead = 64 * 1024;
constexpr std::size_t kSendBatchBlocks = 8;

class CUUCPProtocol {
 public:
  CUUCPProtocol(const UucpSettings& settings, CDataLink& link) : settings_(settings), link_(link) {}
  virtual ~CUUCPProtocol() = default;
  CUUCPProtocol(const CUUCPProtocol&) = delete;
  CUUCPProtocol& operator=(const CUUCPProtocol&) = delete;

  virtual int SendCommandLine(const std::string& /*command*/) { return 0; }
  virtual int ReceiveCommandLine(std::string* /*command*/) { return 0; }
  // Sends prefix + file (file may be null) from the restart offset on.
  virtual int SendFile(std::int64_t /*offset*/, platform::fs::File* /*file*/,
                       std::string_view /*prefix*/) {
    return 0;
  }
  virtual int ReceiveFile(platform::fs::File& /*file*/) { return 0; }

 protected:
  const UucpSettings& settings_;
  CDataLink& link_;
};

class CProtocolT : public CUUCPProtocol {
 public:
  using CUUCPProtocol::CUUCPProtocol;

  int SendCommandLine(const std::string& command) override;
  int ReceiveCommandLine(std::string* command) override;
  int SendFile(std::int64_t offset, platform::fs::File* file, std::string_view prefix) override;
  int ReceiveFile(platform::fs::File& file) override;

  void SendPackageBuffer(const void* data, std::size_t length);
  // True with the block in buffer (kReceiveBlock bytes) and *length; false
  // when the peer closed before or inside the block.
  bool ReceivePackage(char* buffer, std::size_t* length);

  // The last ReceiveFile read the whole file but could not write it.
  bool WriteFailed() const { return writeFailed_; }

 private:
  bool writeFailed_ = false;
};

// The bytes of one command on the wire.
std::string PadCommand(std::string_view command);
// A data block on the wire.
std::string FrameBlock(std::string_view data);

}  // namespace qor::transports::uucp
