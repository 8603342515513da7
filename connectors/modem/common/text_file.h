// The text files of the modem modules and the four operations on them, each
// logging through the module log as the modules do (errors always, the rest
// in debug mode). Results are DOS-style I/O codes, 0 for success.
#pragma once

#include <string>
#include <string_view>

#include "connectors/modem/common/modem_log.h"
#include "platform/fs/fs.h"

namespace qor::connectors::modem {

class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(std::string path) : path_(std::move(path)) {}
  void Bind(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  bool IsOpen() const { return file_.IsOpen(); }
  int Handle() const { return file_.NativeHandle(); }

  // The next line without its end (LF, CR LF or a lone CR); false at the end.
  bool ReadLine(std::string* line);
  bool AtEnd();
  // Writes the text and CR LF; the result is the I/O code.
  int WriteLine(std::string_view text);
  int Write(std::string_view bytes);

 private:
  friend int OpenTextFile(TextFile&, ModemLog&, platform::fs::Share);
  friend int CreateTextFile(TextFile&, ModemLog&, platform::fs::Share);
  friend int CloseTextFile(TextFile&, ModemLog&);
  friend class ModemLog;
  friend int EraseTextFile(TextFile&, ModemLog&);
  bool Fill();

  std::string path_;
  platform::fs::File file_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// The wording of an I/O code: 2 "File not found", 32 "Sharing Violation",
// 100 "Reading outside the file", 103 "File not open", else "Error # " + code.
std::string IoErrorText(int code);

// Opens for reading; others may read unless share says otherwise (a queue
// file is opened exclusively).
int OpenTextFile(TextFile& file, ModemLog& log, platform::fs::Share share = platform::fs::Share::kDenyWrite);
// Creates or truncates for writing; others may read unless share says otherwise.
int CreateTextFile(TextFile& file, ModemLog& log,
                   platform::fs::Share share = platform::fs::Share::kDenyWrite);
int CloseTextFile(TextFile& file, ModemLog& log);
// Deletes the file bound to it (closed first when open).
int EraseTextFile(TextFile& file, ModemLog& log);

}  // namespace qor::connectors::modem
