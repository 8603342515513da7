// uucp_call <module directory>: one call of the UUCP program without its
// window, for the benchmark. Prints the seconds the call took.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "transports/uucp/document.h"
#include "transports/uucp/settings.h"

int main(int argc, char** argv) {
  namespace uucp = qor::transports::uucp;
  // Longer than any call the benchmark makes; a call past it is a hang.
  constexpr std::int64_t kCallLimitMs = 3600 * 1000;
  uucp::UucpSettings settings;
  std::string failure = uucp::LoadSettings(argc > 1 ? argv[1] : "", &settings);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  uucp::CUUCPDoc doc(settings);
  auto start = std::chrono::steady_clock::now();
  doc.StartSession();
  const bool ended = doc.WaitForCall(kCallLimitMs);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  doc.StopWorker(10000);
  if (!ended) {
    std::fprintf(stderr, "the call did not end within %lld s\n", static_cast<long long>(kCallLimitMs / 1000));
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
