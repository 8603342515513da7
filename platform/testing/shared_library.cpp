/*
 * Owns at most one library handle: a new Load closes the old one even if the new one fails, so
 * addresses found earlier must not be used after it.
 */
#include "platform/testing/shared_library.h"

#include <dlfcn.h>

namespace qor::platform::notes {

SharedLibrary::~SharedLibrary() {
  if (handle_) dlclose(handle_);
}

bool SharedLibrary::Load(const std::string& path) {
  if (handle_) dlclose(handle_);
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + path;
    return false;
  }
  error_.clear();
  return true;
}

void* SharedLibrary::Find(const std::string& name) const {
  return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
}

}  // namespace qor::platform::notes
