// Plays another program on the shared dial-up line for the tests:
//   ras_share_probe <out file> init <entry>   RasInit; writes "<rc> <deadline>"
//   ras_share_probe <out file> dial <entry>   RasInit, marks <out file>.ready,
//                                              RasDialShared; writes "<rc>"
// The exit code is the last result.
#include <fstream>
#include <string>

#include "transports/common/ras_share.h"

using namespace qor::transports;

int main(int argc, char** argv) {
  if (argc != 4) return 200;
  std::string out = argv[1];
  std::string command = argv[2];
  std::string entry = argv[3];
  RasShare share;
  int rc = share.Init(entry, "user", "secret", 1, "");
  if (command == "init") {
    std::ofstream(out) << rc << ' ' << share.SharedDeadline() << '\n';
    share.Shutdown();
    return rc;
  }
  if (command == "dial") {
    if (rc != kRasCreated && rc != kRasJoined) return rc;
    std::ofstream(out + ".ready") << "ready\n";
    rc = share.DialShared();
    std::ofstream(out) << rc << '\n';
    share.Shutdown();
    return rc;
  }
  return 201;
}
