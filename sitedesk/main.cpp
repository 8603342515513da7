#include <string>
#include <vector>

#include "sitedesk/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qor::sitedesk::RunSitedesk(args);
}
