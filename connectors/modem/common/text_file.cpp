/*
 * Reads text files line by line through a buffer, writes them with CR LF, and opens, creates,
 * closes and erases them with logging. ReadLine and AtEnd draw on buf_ from pos_ onward and call
 * Fill when it runs out. The path outlives a close, so a closed file can still be erased or opened
 * again.
 */
#include "connectors/modem/common/text_file.h"
#include "platform/display/display_path.h"

namespace qor::connectors::modem {

namespace fs = platform::fs;

bool TextFile::Fill() {
  if (eof_ || !file_.IsOpen()) return false;
  // The part already read is dropped first, which moves pos_ to 0; an index into buf_ found before
  // a Fill no longer holds after it.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[4096];
  std::size_t got = 0;
  if (file_.Read(chunk, sizeof chunk, &got) != fs::kOk || got == 0) {
    // A read error ends the text just as the end of the file does.
    eof_ = true;
    return false;
  }
  buf_.append(chunk, got);
  return true;
}

bool TextFile::AtEnd() {
  while (pos_ >= buf_.size())
    if (!Fill()) return true;
  return false;
}

bool TextFile::ReadLine(std::string* line) {
  line->clear();
  if (AtEnd()) return false;
  for (;;) {
    std::size_t end = buf_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) {
      // The search starts over because Fill has shifted the buffer.
      if (Fill()) continue;
      // A last line without a line end is still returned, and the next call gives false.
      line->assign(buf_, pos_, std::string::npos);
      pos_ = buf_.size();
      return true;
    }
    // A CR at the end of the buffer may be the first half of CR LF.
    if (buf_[end] == '\r' && end + 1 == buf_.size() && Fill()) continue;
    line->assign(buf_, pos_, end - pos_);
    pos_ = end + 1;
    // For "a", CR, LF, "b" the CR is at 1, pos_ becomes 2 and then 3, so the LF makes no empty
    // line of its own.
    if (buf_[end] == '\r' && pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
    return true;
  }
}

int TextFile::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return Write(line);
}

int TextFile::Write(std::string_view bytes) {
  if (!file_.IsOpen()) return 103;
  return file_.Write(bytes);
}

std::string IoErrorText(int code) {
  switch (code) {
    case 2: return "File not found";
    case 32: return "Sharing Violation";
    case 100: return "Reading outside the file";
    case 103: return "File not open";
    default: return "Error # " + std::to_string(code);
  }
}

int OpenTextFile(TextFile& file, ModemLog& log, fs::Share share) {
  log.Debug("Opening text file:" + file.path_);
  file.file_.Close();
  // What was buffered from an earlier opening would otherwise be read as the start of this one.
  file.buf_.clear();
  file.pos_ = 0;
  file.eof_ = false;
  int rc = fs::Open(file.path_, fs::Access::kRead, share, fs::Disposition::kOpenExisting, &file.file_);
  if (rc != 0) {
    log.Write("Error Opening file:" + platform::display::DisplayPath(file.path_) + " (" + IoErrorText(rc) + ")");
    return rc;
  }
  log.Debug("Handle:" + std::to_string(file.Handle()));
  return 0;
}

int CreateTextFile(TextFile& file, ModemLog& log, fs::Share share) {
  log.Debug("Creating text file: " + file.path_);
  file.file_.Close();
  file.buf_.clear();
  file.pos_ = 0;
  // Marked as ended so that Fill does not read from a file opened for writing.
  file.eof_ = true;
  int rc = fs::Open(file.path_, fs::Access::kWrite, share, fs::Disposition::kCreateAlways, &file.file_);
  if (rc != 0) {
    log.Write("Error Opening file:" + platform::display::DisplayPath(file.path_) + " (" + IoErrorText(rc) + ")");
    return rc;
  }
  log.Debug("Handle: " + std::to_string(file.Handle()));
  return 0;
}

int CloseTextFile(TextFile& file, ModemLog& log) {
  if (log.DebugOn()) {
    log.Write("Closing text file: " + platform::display::DisplayPath(file.path_));
    log.Write("Handle: " + std::to_string(file.Handle()));
  }
  // Closing a file that is not open is an error, 103, and is logged as one.
  int rc = file.file_.IsOpen() ? file.file_.Close() : 103;
  file.buf_.clear();
  file.pos_ = 0;
  if (rc != 0) log.Write("Error closing file: " + platform::display::DisplayPath(file.path_) + " (" + IoErrorText(rc) + ")");
  return rc;
}

int EraseTextFile(TextFile& file, ModemLog& log) {
  log.Debug("Erasing text file: " + file.path_);
  // Closed first, because an open handle can keep a file from being deleted on Windows.
  if (file.IsOpen()) file.file_.Close();
  int rc = fs::Remove(file.path_);
  if (rc != 0) log.Write("Error erasing file: " + platform::display::DisplayPath(file.path_) + " (" + IoErrorText(rc) + ")");
  return rc;
}

}  // namespace qor::connectors::modem
