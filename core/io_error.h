// The I/O exception of the file layer: whole-file operations (open, seek,
// close, read or write after an open succeeded) throw it with the DOS code;
// the administrator's application-wide handler shows it.
#pragma once

#include <stdexcept>
#include <string>

namespace qor::core {

class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// Throws IoError(code, context + ": " + text of the code) unless code is 0.
void ThrowIfIoError(int code, const std::string& context);

}  // namespace qor::core
