// Names lnvim32 draws in a directory: "<prefix><n>.<ext>" with n = 1, 2, 3 ...
// the first that is free, taken so that no other writer can take it too.
#pragma once

#include <string>
#include <string_view>

namespace qor::connectors::lan {

// Creates the first free name exclusively (an empty file); its path, or ""
// when none could be made.
std::string ClaimNumbered(const std::string& dir, std::string_view prefix, std::string_view ext);
// Gives a whole file the first free name by a rename that never replaces;
// the name, or "" when it could not be moved.
std::string PublishNumbered(const std::string& temp, const std::string& dir, std::string_view prefix,
                            std::string_view ext);

}  // namespace qor::connectors::lan
