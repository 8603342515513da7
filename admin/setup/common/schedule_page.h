// The scheduler page several setup dialogs share: office hours shown as time
// texts in the administrator's hour mode and stored as bare 24-hour hours,
// the intervals with their defaults, and the weekend as day digits.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qor::admin::setup {

struct SchedulePage {
  std::string start;      // "08.00" or "8.00am"
  std::string end;
  std::string officeInt;  // minutes, as typed
  std::string nightInt;
  std::string messages;   // the count that sends at once
  std::array<bool, 7> days{};   // [0] Sunday .. [6] Saturday
};

// The stored values of one channel's scheduler.
struct ScheduleValues {
  std::string officeStart, officeEnd, officeInt, nightInt, immediateSend, weekend;
};

// A stored hour ("8", "08", "18") as the page shows it: the hour and ".00"
// in 24-hour form or 12-hour form (hourMode 12); fallback ("08.00") when the
// stored value is empty or no time.
std::string HourToTimeText(std::string_view storedHour, std::string_view fallback, int hourMode);
// A shown time ("8.00am", "08.00", "6.00pm") as the stored bare 24-hour
// hour ("8", "18"); "" when the text is no time.
std::string TimeTextToHour(std::string_view timeText);
// The time text moved by steps hours (negative back), wrapping at midnight.
std::string StepTimeText(std::string_view timeText, int steps, int hourMode);

// "17": Sunday and Saturday; digits 1 Sunday to 7 Saturday in that order.
std::string WeekendDigits(const std::array<bool, 7>& days);
std::array<bool, 7> WeekendDays(std::string_view digits);

// text, or fallback when text is empty.
std::string OrDefault(std::string_view text, std::string_view fallback);

// Fills the page from stored values (hour mode 12 or 24).
SchedulePage LoadSchedulePage(const ScheduleValues& stored, int hourMode);
// The values to store; the intervals get their defaults when empty.
ScheduleValues SaveSchedulePage(const SchedulePage& page);

// Stores the values into a module's record and section under the keys the
// UUCP channel and MCI Mail read (OfficeStart, Officeend, OfficeInt, Int,
// ImmediateSend, Weekend); false when a write failed (its box was shown).
template <typename Record, typename WriteKey>
bool StoreScheduleValues(const ScheduleValues& v, Record& r, WriteKey write) {
  r.OfficeStart = v.officeStart;
  r.OfficeEnd = v.officeEnd;
  r.OfficeInt = v.officeInt;
  r.Int = v.nightInt;
  r.ImmediateSend = v.immediateSend;
  r.Weekend = v.weekend;
  return write("OfficeStart", v.officeStart) && write("Officeend", v.officeEnd) &&
         write("OfficeInt", v.officeInt) && write("Int", v.nightInt) && write("ImmediateSend", v.immediateSend) &&
         write("Weekend", v.weekend);
}

// A scheduler page that was never opened: each value still missing gets
// what the page would have shown, so the program does not run on defaults
// of its own. False when a write failed (its box was shown).
struct MissingScheduleValue {
  std::string* field;
  std::string_view key;
  std::string_view value;
};
template <typename WriteKey>
bool FillMissingScheduleValues(std::initializer_list<MissingScheduleValue> values, WriteKey write) {
  for (const MissingScheduleValue& v : values) {
    if (!v.field->empty()) continue;
    *v.field = std::string(v.value);
    if (!write(v.key, v.value)) return false;
  }
  return true;
}

}  // namespace qor::admin::setup
