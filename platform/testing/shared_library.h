// A shared library loaded at run time and its exports found by name.
#pragma once

#include <string>
#include <string_view>

namespace qor::platform::notes {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // False with Error() set when the library cannot be loaded.
  bool Load(const std::string& path);
  // The export's address; nullptr when the library has none of that name.
  void* Find(const std::string& name) const;
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace qor::platform::notes
