// An SMTP client for the harnesses: it sends the input in the pieces the
// Chunker chooses, closes at its end, and hands every reply to a check.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "transports/smtprecv/smtp_io.h"

namespace qor::fuzz {

class ChunkStream : public transports::smtprecv::Stream {
 public:
  explicit ChunkStream(Chunker& chunks, std::function<void(std::string_view)> onReply = {})
      : chunks_(chunks), onReply_(std::move(onReply)) {}
  int WaitReadable(std::int64_t) override { return 1; }
  long Receive(char* buf, std::size_t len) override {
    if (held_.empty()) held_ = chunks_.Next();
    if (held_.empty()) return 0;   // the client closed
    std::size_t n = std::min(len, held_.size());
    held_.copy(buf, n);
    held_.remove_prefix(n);
    return static_cast<long>(n);
  }
  int Send(std::string_view data) override {
    if (onReply_) onReply_(data);
    return 0;
  }
  int LastError() override { return 0; }

 private:
  Chunker& chunks_;
  std::function<void(std::string_view)> onReply_;
  std::string_view held_;
};

}  // namespace qor::fuzz
