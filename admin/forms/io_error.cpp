/*
 * Shows I/O failures in one stop box: the other two functions unpack an error object or compose a
 * file's text, then call the first.
 */
#include "admin/forms/io_error.h"

#include "core/io_error.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;

void ShowIoError(int code, std::string_view what) {
  ui::MessageBox(what, "I/O error #" + std::to_string(code), ui::Icon::kStop, ui::Buttons::kOk);
}

void ShowIoError(const core::IoError& error) { ShowIoError(error.Code(), error.what()); }

void ShowFileError(const std::string& name, int code) {
  // Code 5 gives the caption "I/O error #5" over the name and that code's text.
  ShowIoError(code, platform::display::DisplayPath(name) + ": " + platform::fs::DosCodeText(code));
}

}  // namespace qor::admin
