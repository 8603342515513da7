#include "admin/forms/record_reads.h"

#include "core/gateway_state.h"

namespace qor::admin {

namespace {

// Case-blind order of the ANSI code page, as the sorted lists compare.
unsigned char Fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  return c;
}

}  // namespace

bool OpenTest(core::GatewayState& g, core::DirectoryFileKind kind) {
  return core::CheckFile(g, core::DirectoryFileName(g, kind), true, false) == 0;
}

std::string AddressText(const core::AddressRecord& a) {
  std::string t = a.Address();
  return t.substr(0, t.find('\0'));
}

bool UserActive(const core::UserRecord& u, int groupGatewayActive) {
  if (u.GatewayActive() == 0) return false;
  if (u.GatewayActive() == core::kGroupValue8) return groupGatewayActive != 0;
  return true;
}

bool CaseBlindLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return Fold(static_cast<unsigned char>(x)) < Fold(static_cast<unsigned char>(y));
  });
}

}  // namespace qor::admin
