/*
 * Finds the lowest free numbered name by trying 1, 2, 3 and so on, either creating an empty file
 * or renaming a finished one. The attempt itself is the test, so no other writer can slip in
 * between a check and the taking of the name.
 */
#include "connectors/lan/lnvim32/ln32_files.h"

#include "platform/fs/fs.h"

namespace qor::connectors::lan {

namespace fs = platform::fs;

namespace {
// As many names as the 16-bit counter of temporary names gives.
constexpr int kMaxNumber = 65535;

std::string NumberedName(std::string_view prefix, int n, std::string_view ext) {
  return std::string(prefix) + std::to_string(n) + "." + std::string(ext);
}
}  // namespace

std::string ClaimNumbered(const std::string& dir, std::string_view prefix, std::string_view ext) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string path = fs::Join(dir, NumberedName(prefix, n, ext));
    fs::File f;
    int code = fs::Open(path, fs::Access::kWrite, fs::Share::kDenyNone, fs::Disposition::kCreateNew, &f);
    if (code == fs::kOk) return path;
    // A denied name counts as taken; another error would hardly change with the number, so the
    // search ends.
    if (code != fs::kFileExists && code != fs::kAccessDenied) return {};
  }
  return {};
}

std::string PublishNumbered(const std::string& temp, const std::string& dir, std::string_view prefix,
                            std::string_view ext) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string name = NumberedName(prefix, n, ext);
    int code = fs::RenameNoReplace(temp, fs::Join(dir, name));
    // With QOR1.TMP and QOR2.TMP present this gives "QOR3.TMP", without the directory.
    if (code == fs::kOk) return name;
    if (code != fs::kFileExists && code != fs::kAccessDenied) return {};
  }
  return {};
}

}  // namespace qor::connectors::lan
