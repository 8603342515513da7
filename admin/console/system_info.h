// What the machine is, for the status report: operating system and version,
// processor, memory, the gateway file system's size and the owner. Read once
// from the kernel's own files; a value that cannot be had stays empty (or
// "Failure" for the owner and organisation).
#pragma once

#include <string>

namespace qor::admin {

struct SysInfo {
  std::string Organisation = "Failure";
  std::string Owner = "Failure";
  std::string CPU;
  std::string OperatingSystem;
  std::string WinVersion;   // kernel major.minor
  std::string Build;        // kernel patch level
  std::string TotalMemory;  // "%d KB"
  std::string DriveC;       // size of the gateway directory's file system, "%d MB"

  // root: where the kernel's files are found ("/" on a live system; tests
  // point it at a copy).
  static SysInfo Gather(const std::string& gatewayDir, const std::string& root = "/");
};

// The three status texts: OS (version.build), memory, processor.
std::string OperatingSystemText(const SysInfo& info);

}  // namespace qor::admin
