// Text helpers of the web server: URL forms, HTML escaping and what may go
// into a log line. Trims and case folding are platform/text's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::sitedesk {

// An absolute "http://" or "https://" URL loses its scheme and host up to
// and including the first slash of its path (none: empty); a path loses
// its leading slash; any other text stays.
std::string StripUrlHost(std::string_view url);
// Form decoding: '+' is a blank, '%' and two hex digits that byte.
std::string UrlDecode(std::string_view text);
// Every byte outside letters, digits, "-._~" and keep becomes %XX.
std::string PercentEncode(std::string_view text, std::string_view keep = "/");
// <, >, &, " and ' as character references, everything else as it is.
std::string HtmlEscape(std::string_view text);
// HtmlEscape appended to out: runs of plain text are copied whole.
void AppendHtmlEscaped(std::string& out, std::string_view text);

// Lines of a text as a fixed line buffer reads them: each up to and with
// its LF, a longer one cut into pieces of at most width characters.
std::vector<std::string> SplitTextLines(std::string_view text, std::size_t width);

// Control characters (below 32 and 127) as '?', for log lines built from
// what a client sent.
std::string ScrubControls(std::string_view text);
// A form body with the values of the password fields replaced by '*'.
std::string MaskFormSecrets(std::string_view body);

// Leading decimal number as atoi reads it (blanks, sign, digits); 0 when none.
long LeadingNumber(std::string_view text);
// A number in C notation (0x hex, leading 0 octal, else decimal) as strtol
// with base 0 reads it from the start of text; 0 when none. used: the
// characters the number took (0 when none).
long CNumber(std::string_view text, std::size_t* used = nullptr);

}  // namespace qor::sitedesk
