// What the harnesses share: a byte source that hands its input out in pieces
// of sizes the input itself chooses (so the fuzzer explores every chunking),
// and a scratch directory for the harnesses that write queue files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::fuzz {

// The first four bytes of the input seed the piece sizes; the rest is the
// text. Pieces are 1 to maxPiece bytes.
class Chunker {
 public:
  Chunker(const std::uint8_t* data, std::size_t size, std::size_t maxPiece = 64);
  std::string_view Text() const { return text_; }
  bool Done() const { return pos_ >= text_.size(); }
  // The next piece (empty once everything was handed out).
  std::string_view Next();
  // Starts handing out the text again from its beginning, with the same sizes.
  void Rewind();

 private:
  std::uint32_t seed_ = 0;
  std::uint32_t state_ = 0;
  std::size_t maxPiece_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A directory of this process under the system's temporary folder, created on
// first use; Empty() removes every file in the named subfolder (created when
// missing).
class Scratch {
 public:
  static Scratch& Get();
  const std::string& Root() const { return root_; }
  std::string Folder(std::string_view name);
  void Empty(std::string_view name);

 private:
  Scratch();
  ~Scratch();   // removes what it made
  std::string root_;
};

}  // namespace qor::fuzz

// A broken property: said on stderr, then abort() so that libFuzzer keeps the
// input and a replay fails.
#define QOR_FUZZ_CHECK(cond, what) \
  do {                             \
    if (!(cond)) ::qor::fuzz::Fail(#cond, what, __FILE__, __LINE__); \
  } while (0)

namespace qor::fuzz {
[[noreturn]] void Fail(const char* cond, const char* what, const char* file, int line);
}  // namespace qor::fuzz
