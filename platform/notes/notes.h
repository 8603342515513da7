// Notes database operations of our own, over the message store of
// platform/vim: a database is a container file of the store under its root
// ($QOR_VIM_STORE); "SERVER!!FILE" is FILE in the server's folder. Handles
// and statuses are 16-bit, as the connectors keep them.
//
// The runtime is one per process, as a Notes runtime is: Init and Term are
// counted, and every other call needs it initialised. Each call takes the
// store's lock, serves an injected failure ("vimstore fail") and is journalled.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::platform::notes {

using Status = std::uint16_t;
using DbHandle = std::uint16_t;   // 0 is no handle

inline constexpr Status kOk = 0;
inline constexpr Status kNotInitialised = 1;
inline constexpr Status kBadHandle = 2;
inline constexpr Status kStoreError = 4;     // no store, or it cannot be read, written or locked
inline constexpr Status kBadPath = 6;        // the name cannot name a database of the store
inline constexpr Status kTooManyOpen = 7;
inline constexpr Status kExists = 14;
inline constexpr Status kNotFound = 19;

// A time value: seconds since 1970 (UTC) in two 32-bit halves, low first.
struct TimeValue {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};
std::int64_t Seconds(TimeValue t);
TimeValue FromSeconds(std::int64_t seconds);

// Kinds of time constants.
inline constexpr std::uint16_t kTimeLatest = 1;
inline constexpr std::uint16_t kTimeEarliest = 2;
// Note classes; every message and entry of a database is a data note.
inline constexpr std::uint16_t kNoteClassData = 1;
inline constexpr std::uint16_t kNoteClassAll = 0xFFFF;

Status Init();
void Term();
// How many Init calls are not yet matched by a Term.
int InitCount();

Status Open(std::string_view path, DbHandle* handle);
Status Close(DbHandle handle);
// A new empty database; the two options are kept in it.
Status Create(std::string_view path, std::uint16_t option1, std::uint16_t option2);
Status Delete(std::string_view path);
// Copies the source's notes of the classes in classMask into the
// destination when the source changed at or after since; the source stays.
// A database file carries one change time, so a copy is all or nothing. A
// note the destination already holds (by its identity) is not copied again.
Status Copy(DbHandle source, DbHandle destination, TimeValue since, std::uint16_t classMask);

// A time value of a date (YYYYMMDD) and a time of day (HHMMSS), UTC; the
// earliest value when either is out of range. zone is hours east of UTC.
TimeValue Construct(std::uint32_t date, std::uint32_t time, std::int32_t zone);
TimeValue Constant(std::uint16_t kind);

}  // namespace qor::platform::notes
