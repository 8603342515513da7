#include <string>
#include <vector>

#include "connectors/lan/lnvim32/lnvim32.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qor::connectors::lan::RunLnVim32(args);
}
