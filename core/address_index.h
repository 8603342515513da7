// The in-memory indexes of the two address files (MemoryInt, MemoryQor),
// held by the program's GatewayState.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::core {

class GatewayState;

// The index of one address file: record number, normalised address and
// owner of every record from 1 on, rebuilt when the file's change stamp
// moves.
struct AddressIndex {
  struct Entry {
    std::int32_t record;
    std::string address;   // normalised, and cut when cutKeys
    std::int32_t owner;
  };
  const char* file;
  bool cutKeys;          // the gateway file: compared cut, cut once here
  bool built = false;
  std::int32_t stamp = 0;
  std::vector<Entry> entries;

  void Refresh(const GatewayState& state);
  void Release();
};

struct AddressIndexes {
  AddressIndex internet{"GATES\\PRIV.INT", false};
  AddressIndex gateway{"GATES\\PRIV.QOR", true};
};

}  // namespace qor::core
