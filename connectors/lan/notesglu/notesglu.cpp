// Each export forwards its arguments, in order, to one Notes database
// operation and hands back its status.
#include "connectors/lan/notesglu/notesglu.h"

#include <cstdint>
#include <string_view>

#include "platform/notes/notes.h"

namespace notes = ::qor::platform::notes;

namespace {

// Building a string_view from a null pointer is undefined, so a null path becomes an empty one and
// the operation decides on the status.
std::string_view Text(const char* p) { return p ? std::string_view(p) : std::string_view(); }

notes::TimeValue In(NAPITIME t) { return {t.low, t.high}; }
NAPITIME Out(notes::TimeValue t) { return {t.low, t.high}; }

}  // namespace

extern "C" {

uint16_t NAPIOPEN(const char* path, uint16_t* handle) {
  // A null handle pointer is refused here and Open is not called.
  if (!handle) return notes::kBadHandle;
  return notes::Open(Text(path), handle);
}

uint16_t NAPICLOSE(uint16_t handle) { return notes::Close(handle); }

uint16_t NAPICREATE(const char* path, uint16_t option1, uint16_t option2) {
  return notes::Create(Text(path), option1, option2);
}

uint16_t NAPIDELETE(const char* path) { return notes::Delete(Text(path)); }

uint16_t NAPIINIT(void) { return notes::Init(); }

void NAPITERM(void) { notes::Term(); }

uint16_t NAPICOPY(uint16_t source, uint16_t destination, NAPITIME since, uint16_t classMask) {
  return notes::Copy(source, destination, In(since), classMask);
}

uint16_t NAPICOPYALLDATA(uint16_t source, uint16_t destination) {
  // Starting from the earliest time leaves no data note out because of its age.
  return notes::Copy(source, destination, notes::Constant(notes::kTimeEarliest), notes::kNoteClassData);
}

NAPITIME NAPITIMECONSTRUCT(uint32_t date, uint32_t time, uint32_t zone) {
  // The zone arrives unsigned but is meant as signed: 0xFFFFFFFF becomes -1.
  return Out(notes::Construct(date, time, static_cast<std::int32_t>(zone)));
}

void NAPITIMECONSTANT(uint16_t kind, NAPITIME* time) {
  // There is no status to return, so a null pointer is simply ignored.
  if (time) *time = Out(notes::Constant(kind));
}

}  // extern "C"
