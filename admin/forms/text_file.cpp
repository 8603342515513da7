/*
 * Converts text between a file's line ends and the editor's plain LF, and loads and saves through
 * that conversion. A load converts only after the whole file was read, so on failure the caller's
 * text is left as it was. A save converts first and hands over the finished bytes in one piece.
 */
#include "admin/forms/text_file.h"

#include "core/file_utils.h"
#include "core/normalise.h"
#include "platform/fs/fs.h"

namespace qor::admin {

namespace fs = platform::fs;

std::string ToEditorText(const std::string& fileBytes) {
  std::string out;
  out.reserve(fileBytes.size());
  for (std::size_t i = 0; i < fileBytes.size(); ++i) {
    char c = fileBytes[i];
    if (c == '\r') {
      out += '\n';
      // Takes the LF of a CR LF pair along with its CR, so "a\r\r\nb" gives two line ends, not
      // three.
      if (i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ToFileText(const std::string& editorText) {
  std::string out;
  out.reserve(editorText.size() + editorText.size() / 16 + 2);
  for (char c : editorText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // An unfinished last line gets its end here; text that already ends in LF got its CR in the
  // loop.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

int LoadTextFile(const std::string& name, std::string* editorText) {
  std::string bytes;
  int rc = fs::ReadFile(fs::NativePath(name), &bytes);
  if (rc != 0) return rc;
  *editorText = ToEditorText(bytes);
  return 0;
}

int SaveTextFile(const std::string& name, const std::string& editorText) {
  std::string data = ToFileText(editorText);
  int rc = core::ReplaceFileChecked(name, data);
  // Only a missing file is created this way; any other failure code goes straight to the caller.
  if (rc == fs::kFileNotFound) rc = fs::WriteFileAtomic(fs::NativePath(name), data);
  return rc;
}

bool IsUntitled(const std::string& name) {
  std::string compare = name;
  core::NormaliseName(compare);
  return compare.find("UNTITLED") != std::string::npos;
}

}  // namespace qor::admin
