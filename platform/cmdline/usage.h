// The one answer of every program to an argument it cannot use: its usage
// line on standard error and exit status 2, before it touches any file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::cmdline {

inline constexpr int kUsageExit = 2;

// An option ("-x", "--help") that is none of known. Known entries compare
// case-blind; one ending in '*' stands for every option it begins.
bool IsUnknownOption(std::string_view arg, std::initializer_list<std::string_view> known = {});

// True when one of args (from first on, at most count of them) is an unknown
// option; then usage has been written to standard error as one line.
bool RejectUnknownOption(const std::vector<std::string>& args, std::string_view usage,
                         std::initializer_list<std::string_view> known = {}, std::size_t first = 0,
                         std::size_t count = static_cast<std::size_t>(-1));

// The arguments of main (argv[0] left out).
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace qor::platform::cmdline
