// The one box of an I/O error: its text, caption "I/O error #" and the code.
#pragma once

#include <string>
#include <string_view>

namespace qor::core {
class IoError;
}

namespace qor::admin {

void ShowIoError(int code, std::string_view what);
void ShowIoError(const core::IoError& error);
// A file's failure: the name as it is on disk, ": " and the code's text.
void ShowFileError(const std::string& name, int code);

}  // namespace qor::admin
