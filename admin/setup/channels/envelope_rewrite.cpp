#include "admin/setup/channels/envelope_rewrite.h"

#include "admin/forms/io_error.h"
#include "core/file_utils.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup::channels {

namespace fs = platform::fs;
namespace ui = platform::ui;

std::string ReplaceConnectLine(std::string_view envelope, std::string_view server) {
  std::string out = "Connect: " + std::string(server) + "\r\n";
  // Readers accept LF, CR LF or a lone CR as the end of the first line.
  std::size_t end = envelope.find_first_of("\r\n");
  if (end == std::string_view::npos) return out;
  if (envelope[end] == '\r' && end + 1 < envelope.size() && envelope[end + 1] == '\n') ++end;
  out += envelope.substr(end + 1);
  return out;
}

namespace {

int RewriteOne(const std::string& path, std::string_view server) {
  // Held like a queue file: the sender skips it while we have it, and we do
  // not touch one it is delivering.
  fs::File held;
  int code = fs::Open(path, fs::Access::kRead, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &held);
  if (code != 0) return code;
  std::string text;
  if (code = held.ReadAll(&text); code != 0) return code;

  fs::File out;
  std::string temp;
  if (code = core::CreateTempFileBeside(path, &out, &temp); code != 0) return code;
  const std::string data = ReplaceConnectLine(text, server);
  code = out.Write(data);
  if (code == 0) code = out.Sync();
  const int closed = out.Close();
  if (code == 0) code = closed;
  if (code == 0) code = fs::RenameReplace(temp, path);
  if (code != 0) fs::Remove(temp);
  return code;
}

}  // namespace

int RewriteQueuedEnvelopes(std::string_view outDir, std::string_view server) {
  int err = 0;
  for (const fs::DirEntry& e : fs::FindFiles(outDir, "*.R*", &err)) {
    if (e.is_directory) continue;
    const std::string path = fs::Join(outDir, e.name);
    if (int code = RewriteOne(path, server); code != 0) {
      ShowFileError(path, code);
      return code;
    }
  }
  return 0;
}

}  // namespace qor::admin::setup::channels
