/*
 * Takes a job number from a file name: "abc12.txt" gives "00012".
 */
#include "admin/forms/job_number.h"

namespace qor::admin {

std::string JobNumber(std::string_view fileName) {
  std::string_view stem = fileName.substr(0, fileName.find('.'));
  // At most eight characters are kept; a stem of three or fewer gives "00000".
  std::string number(stem.size() > 3 ? stem.substr(3, 8) : std::string_view{});
  if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
  return number;
}

}  // namespace qor::admin
