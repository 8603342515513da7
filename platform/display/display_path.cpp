/*
 * Shows a gateway name as fs::NativePath resolves it; an empty name stays empty.
 */
#include "platform/display/display_path.h"

#include "platform/fs/fs.h"

namespace qor::platform::display {

std::string DisplayPath(std::string_view name) {
  if (name.empty()) return {};
  return fs::NativePath(name);
}

}  // namespace qor::platform::display
