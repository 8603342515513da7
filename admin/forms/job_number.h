// The number of a web-page add-on job, from its file's name: the job view of
// the console and the add-on's setup form both show it.
#pragma once

#include <string>
#include <string_view>

namespace qor::admin {

// "WEB7.JOB" -> "00007": the name before its first ".", from the fourth
// character, at most 8 characters, zero-padded to 5 (longer ones kept).
std::string JobNumber(std::string_view fileName);

}  // namespace qor::admin
