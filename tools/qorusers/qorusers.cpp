// qorusers: makes, extends and lists a gateway's user directory.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qorusers/users_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  int rc = qor::tools::qorusers::Run(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return rc;
}
