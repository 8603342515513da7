/*
 * Converts a scheduler page between its stored form, bare hours and day digits, and its shown
 * form, time texts and seven flags. The time conversions lean on core::AddMinutesToTimeText,
 * called with 0 minutes just to check and reformat a text; its invalid_argument marks a text that
 * is no time. Loading and saving apply the same interval defaults, so an emptied field is stored
 * as its default.
 */
#include "admin/setup/common/schedule_page.h"

#include <stdexcept>

#include "core/dos_time.h"

namespace qor::admin::setup {

std::string HourToTimeText(std::string_view storedHour, std::string_view fallback, int hourMode) {
  std::string text = storedHour.empty() ? std::string(fallback) : std::string(storedHour) + ".00";
  // A stored value with a dot is already a time text, so it is taken whole: "8.30" must not become
  // "8.30.00".
  if (storedHour.find('.') != std::string_view::npos) text = std::string(storedHour);
  try {
    core::AddMinutesToTimeText(text, 0, hourMode);
  } catch (const std::invalid_argument&) {
    text = std::string(fallback);
    // This call stands outside the try, so the fallback must itself be a time or the exception
    // reaches the caller.
    core::AddMinutesToTimeText(text, 0, hourMode);
  }
  return text;
}

std::string TimeTextToHour(std::string_view timeText) {
  std::string text(timeText);
  try {
    core::AddMinutesToTimeText(text, 0, 24);
  } catch (const std::invalid_argument&) {
    return {};
  }
  // The minutes are dropped and stoi removes a leading zero: "8.00am" becomes "08.00", then "08",
  // then "8".
  const std::string hour = text.substr(0, text.find('.'));
  try {
    return std::to_string(std::stoi(hour));
  } catch (const std::exception&) {
    return {};
  }
}

std::string StepTimeText(std::string_view timeText, int steps, int hourMode) {
  std::string text(timeText);
  try {
    core::AddMinutesToTimeText(text, 60 * steps, hourMode);
  } catch (const std::invalid_argument&) {
    // The failed text is returned as given, so a spin step does not change what was typed.
    return std::string(timeText);
  }
  return text;
}

std::string WeekendDigits(const std::array<bool, 7>& days) {
  std::string digits;
  for (int d = 0; d < 7; ++d)
    if (days[static_cast<std::size_t>(d)]) digits += static_cast<char>('1' + d);
  return digits;
}

// Order, repeats and other characters do not matter, since each day just looks for its own digit:
// "71" sets [0] and [6].
std::array<bool, 7> WeekendDays(std::string_view digits) {
  std::array<bool, 7> days{};
  for (int d = 0; d < 7; ++d)
    days[static_cast<std::size_t>(d)] = digits.find(static_cast<char>('1' + d)) != std::string_view::npos;
  return days;
}

std::string OrDefault(std::string_view text, std::string_view fallback) {
  return std::string(text.empty() ? fallback : text);
}

SchedulePage LoadSchedulePage(const ScheduleValues& stored, int hourMode) {
  SchedulePage page;
  page.start = HourToTimeText(stored.officeStart, "08.00", hourMode);
  page.end = HourToTimeText(stored.officeEnd, "18.00", hourMode);
  page.officeInt = OrDefault(stored.officeInt, "15");
  page.nightInt = OrDefault(stored.nightInt, "120");
  page.messages = OrDefault(stored.immediateSend, "1");
  page.days = WeekendDays(stored.weekend);
  return page;
}

ScheduleValues SaveSchedulePage(const SchedulePage& page) {
  ScheduleValues v;
  v.officeStart = TimeTextToHour(page.start);
  v.officeEnd = TimeTextToHour(page.end);
  v.officeInt = OrDefault(page.officeInt, "15");
  v.nightInt = OrDefault(page.nightInt, "120");
  v.immediateSend = OrDefault(page.messages, "1");
  v.weekend = WeekendDigits(page.days);
  return v;
}

}  // namespace qor::admin::setup
