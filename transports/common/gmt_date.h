// The date of a "From " line and of HTTP headers: the current time in UTC,
// with English weekday and month names whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace qor::transports {

// "%a, %d %b %Y %H:%M:%S GMT" ("Sun, 27 Dec 2026 14:05:09 GMT"), from the
// platform clock. Never longer than 255 characters.
std::string FormatGmtDate();
// The same without the comma after the weekday ("Sun 27 Dec 2026 14:05:09 GMT").
std::string FormatGmtDateNoComma();

// Both forms for a given second count since 1970.
std::string FormatGmtDateAt(std::int64_t utcSeconds, bool comma = true);

}  // namespace qor::transports
