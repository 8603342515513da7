/*
 * Cuts fuzz input into repeatable pieces, keeps a scratch folder for each process and ends the
 * process when a property is broken.
 */
#include "fuzz/fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::fuzz {

namespace fs = platform::fs;

// A maxPiece of 0 becomes 1, because Next divides by it.
Chunker::Chunker(const std::uint8_t* data, std::size_t size, std::size_t maxPiece)
    : maxPiece_(maxPiece < 1 ? 1 : maxPiece) {
  // Ten bytes give a seed and six bytes of text; fewer than four give no text, so Done is true at
  // once.
  if (size >= 4) {
    std::memcpy(&seed_, data, 4);
    data += 4;
    size -= 4;
  } else {
    size = 0;
  }
  text_ = std::string_view(reinterpret_cast<const char*>(data), size);
  state_ = seed_;
}

std::string_view Chunker::Next() {
  if (Done()) return {};
  state_ = state_ * 1103515245u + 12345u;
  // Uses the upper bits, as the low bits of such a generator repeat quickly. Seed 0 gives state
  // 12345, whose upper half is 0, so the first piece is one byte.
  std::size_t n = 1 + (state_ >> 16) % maxPiece_;
  std::string_view piece = text_.substr(pos_, n);
  // The last piece may be shorter than n, so the position moves by what was really taken.
  pos_ += piece.size();
  return piece;
}

void Chunker::Rewind() {
  pos_ = 0;
  state_ = seed_;
}

Scratch& Scratch::Get() {
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() {
  root_ = fs::Join(fs::TempDirectory(),
                   "qor-fuzz-" + std::to_string(platform::kernel::ProcessId()));
  fs::MakeDirectories(root_);
}

namespace {

void RemoveTree(const std::string& dir) {
  for (const fs::DirEntry& e : fs::FindFiles(dir, "*")) {
    // Following these entries would recurse without end or climb out of the folder.
    if (e.name == "." || e.name == "..") continue;
    std::string path = fs::Join(dir, e.name);
    if (e.is_directory) RemoveTree(path);
    else fs::Remove(path);
  }
  fs::RemoveDirectory(dir);
}

}  // namespace

Scratch::~Scratch() { RemoveTree(root_); }

std::string Scratch::Folder(std::string_view name) {
  std::string dir = fs::Join(root_, name);
  if (!fs::IsDirectory(dir)) fs::MakeDirectories(dir);
  return dir;
}

void Scratch::Empty(std::string_view name) {
  std::string dir = Folder(name);
  for (const fs::DirEntry& e : fs::FindFiles(dir, "*"))
    if (!e.is_directory) fs::Remove(fs::Join(dir, e.name));
}

}  // namespace qor::fuzz

namespace qor::fuzz {

void Fail(const char* cond, const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s (%s)\n", file, line, what, cond);
  // Static destructors do not run after abort, so the scratch folder stays.
  std::abort();
}

}  // namespace qor::fuzz
