// uucp_call <module directory>: one call of the UUCP program without its
// window, for the benchmark. Prints the seconds the call took.
#include <chrono>
#include <cstdio>
#include <thread>

#include "transports/uucp/document.h"
#include "transports/uucp/settings.h"

int main(int argc, char** argv) {
  namespace uucp = qor::transports::uucp;
  uucp::UucpSettings settings;
  std::string failure = uucp::LoadSettings(argc > 1 ? argv[1] : "", &settings);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  uucp::CUUCPDoc doc(settings);
  auto start = std::chrono::steady_clock::now();
  doc.StartSession();
  while (doc.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  doc.StopWorker(10000);
  std::printf("%.3f\n", seconds);
  return 0;
}
