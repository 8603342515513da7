#include "transports/uucp/protocol_t.h"

#include <algorithm>
#include <vector>

#include "platform/clock/clock.h"

namespace qor::transports::uucp {

namespace fs = platform::fs;

std::string PadCommand(std::string_view command) {
  std::string wire(command);
  wire.resize((command.size() / kCommandBlock + 1) * kCommandBlock, '\0');
  return wire;
}

namespace {

// The 4-byte length of a block, most significant byte first.
void PutLength(char* head, std::uint32_t n) {
  head[0] = static_cast<char>(n >> 24);
  head[1] = static_cast<char>(n >> 16);
  head[2] = static_cast<char>(n >> 8);
  head[3] = static_cast<char>(n);
}

}  // namespace

std::string FrameBlock(std::string_view data) {
  std::string wire(4, '\0');
  PutLength(wire.data(), static_cast<std::uint32_t>(data.size()));
  wire.append(data);
  return wire;
}

int CProtocolT::SendCommandLine(const std::string& command) {
  link_.Log().LogMessage(3, "[SendCommandLine(protocol-t)]Sending command %s.", command.c_str());
  std::string wire = PadCommand(command);
  link_.SendBuffer(wire.data(), wire.size());
  return 1;
}

namespace {

std::int64_t TimeOutMs(const UucpSettings& s) { return std::int64_t{s.ipTimeOut} * 1000; }

// Once a file's first IpTimeOut is over it must keep the minimum rate.
std::int64_t FileDeadline(const UucpSettings& s, std::int64_t startMs, std::int64_t bytes) {
  return startMs + TimeOutMs(s) + bytes * 1000 / kMinFileBytesPerSecond;
}

}  // namespace

int CProtocolT::ReceiveCommandLine(std::string* command) {
  command->clear();
  // The whole block within IpTimeOut, not each byte of it.
  ScopedDeadline whole(link_, platform::clock::MonotonicMillis() + TimeOutMs(settings_), "a command");
  char block[kCommandBlock];
  if (link_.ReceiveBuffer(block, sizeof block) == 0) return 0;
  std::string_view text(block, sizeof block);
  std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) {
    // A command of 512 bytes or more does not fit the block.
    link_.Log().LogMessage(0, "Received a command without its end from the UUCP host.");
    throw CDataLinkError(kLinkInputTooLong);
  }
  *command = std::string(text.substr(0, nul));
  return 1;
}

void CProtocolT::SendPackageBuffer(const void* data, std::size_t length) {
  link_.Log().LogMessage(3, "[SendPackageBuffer(protocol-t)]");
  std::string wire = FrameBlock(std::string_view(static_cast<const char*>(data), length));
  link_.SendBuffer(wire.data(), wire.size());
}

bool CProtocolT::ReceivePackage(char* buffer, std::size_t* length) {
  unsigned char head[4];
  if (link_.ReceiveBuffer(head, sizeof head) == 0) return false;
  if (head[0] == 0x10 && head[1] == 'O' && head[2] == 'O' && head[3] == 'O') {
    link_.Log().LogMessage(0, "Received FinalHandshake string, at wrong time!!!");
    throw CDataLinkError(kLinkFinalHandshakeEarly);
  }
  std::uint32_t n = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                    (std::uint32_t{head[2]} << 8) | std::uint32_t{head[3]};
  if (n > kReceiveBlock) {
    link_.Log().LogMessage(0, "Received a data block of %u bytes, more than %zu.", n, kReceiveBlock);
    throw CDataLinkError(kLinkInputTooLong);
  }
  *length = n;
  if (n == 0) return true;
  return link_.ReceiveBuffer(buffer, n) != 0;
}

int CProtocolT::SendFile(std::int64_t offset, fs::File* file, std::string_view prefix) {
  if (offset < 0) offset = 0;
  std::string_view kept = prefix;
  std::int64_t filePos = 0;
  if (offset >= static_cast<std::int64_t>(prefix.size())) {
    filePos = offset - static_cast<std::int64_t>(prefix.size());
    kept = {};
  } else {
    // The host holds the first offset bytes of the prefix already.
    kept = prefix.substr(static_cast<std::size_t>(offset));
  }
  if (file && file->Seek(filePos) != fs::kOk) return 0;

  std::int64_t start = platform::clock::MonotonicMillis();
  std::int64_t sent = 0;
  ScopedDeadline pace(link_, FileDeadline(settings_, start, 0), "the file");
  // The file is read in large pieces, and each send carries up to
  // kSendBatchBlocks blocks framed in place: one system call for many blocks.
  std::vector<char> staged(kSendReadAhead);
  std::size_t stagedPos = 0, stagedLen = 0;
  bool fileEnd = file == nullptr;
  std::vector<char> wire(kSendBatchBlocks * (4 + kSendBlock) + 4);
  for (;;) {
    std::size_t wireLen = 0;
    bool end = false;
    for (std::size_t b = 0; b < kSendBatchBlocks && !end; ++b) {
      char* block = wire.data() + wireLen + 4;
      std::size_t used = 0;
      if (!kept.empty()) {
        used = std::min(kept.size(), kSendBlock);
        std::copy(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(used), block);
        kept.remove_prefix(used);
      }
      while (used < kSendBlock && kept.empty() && !fileEnd) {
        if (stagedPos == stagedLen) {
          std::size_t done = 0;
          if (file->Read(staged.data(), staged.size(), &done) != fs::kOk) return 0;
          stagedPos = 0;
          stagedLen = done;
          if (done == 0) {
            fileEnd = true;
            break;
          }
        }
        std::size_t n = std::min(kSendBlock - used, stagedLen - stagedPos);
        std::copy(staged.data() + stagedPos, staged.data() + stagedPos + n, block + used);
        stagedPos += n;
        used += n;
      }
      link_.Log().LogMessage(3, "[SendPackageBuffer(protocol-t)]");
      PutLength(wire.data() + wireLen, static_cast<std::uint32_t>(used));
      wireLen += 4 + used;
      sent += static_cast<std::int64_t>(used);
      end = used == 0;   // the end-of-file block
    }
    link_.SendBuffer(wire.data(), wireLen);
    if (end) return 1;
    link_.SetDeadline(FileDeadline(settings_, start, sent), "the file");
    if (link_.WaitReadable(true, false, false) > 0) {
      // The host has given up on this file.
      std::string dropped;
      ReceiveCommandLine(&dropped);
      return 0;
    }
  }
}

int CProtocolT::ReceiveFile(fs::File& file) {
  writeFailed_ = false;
  std::vector<char> buffer(kReceiveBlock);
  // Blocks are collected and written every tenth block.
  std::string pending;
  int blocks = 0;
  // A restarted file counts with what it held before.
  std::int64_t held = 0;
  if (file.Size(&held) != fs::kOk) held = 0;
  std::int64_t received = 0;
  std::int64_t start = platform::clock::MonotonicMillis();
  ScopedDeadline pace(link_, FileDeadline(settings_, start, 0), "the file");
  auto flush = [&] {
    if (!pending.empty() && !writeFailed_ && file.Write(pending) != fs::kOk) writeFailed_ = true;
    pending.clear();
  };
  try {
    for (;;) {
      std::size_t n = 0;
      if (!ReceivePackage(buffer.data(), &n)) {
        flush();
        return 0;
      }
      if (n == 0) break;
      received += static_cast<std::int64_t>(n);
      if (settings_.maxFileSize > 0 && held + received > settings_.maxFileSize) {
        link_.Log().LogMessage(0, "The UUCP host sends a file larger than %lld bytes (MaxFileSize).",
                               settings_.maxFileSize);
        throw CDataLinkError(kLinkFileTooLarge);
      }
      link_.SetDeadline(FileDeadline(settings_, start, received), "the file");
      // After a write failure the rest is read and dropped, so that the
      // conversation stays in step.
      if (!writeFailed_) pending.append(buffer.data(), n);
      if (++blocks % 10 == 0) flush();
    }
  } catch (...) {
    flush();   // what arrived is kept for a restart
    throw;
  }
  flush();
  return writeFailed_ ? 0 : 1;
}

}  // namespace qor::transports::uucp
