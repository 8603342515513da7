/*
 * Checks a program's arguments against the options it knows. Arguments copies them out of argv,
 * and RejectUnknownOption prints the usage line at the first one IsUnknownOption objects to;
 * ending the program is left to the caller.
 */
#include "platform/cmdline/usage.h"

#include <cstdio>

#include "platform/text/text.h"

namespace qor::platform::cmdline {

bool IsUnknownOption(std::string_view arg, std::initializer_list<std::string_view> known) {
  if (arg.size() < 2 || arg[0] != '-') return false;   // "-" alone names standard input
  for (std::string_view k : known) {
    if (!k.empty() && k.back() == '*') {
      // Only the local view is shortened; "-A*" then matches "-A" as well as "-ACREATE".
      k.remove_suffix(1);
      if (arg.size() >= k.size() && text::EqualsNoCase(arg.substr(0, k.size()), k)) return false;
    } else if (text::EqualsNoCase(arg, k)) {
      return false;
    }
  }
  return true;
}

bool RejectUnknownOption(const std::vector<std::string>& args, std::string_view usage,
                         std::initializer_list<std::string_view> known, std::size_t first,
                         std::size_t count) {
  // first + count would wrap around with the default count, so the distance is compared instead.
  for (std::size_t i = first; i < args.size() && i - first < count; ++i) {
    if (IsUnknownOption(args[i], known)) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(usage.size()), usage.data());
      return true;
    }
  }
  return false;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace qor::platform::cmdline
