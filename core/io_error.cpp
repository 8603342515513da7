/*
 * Turns a nonzero DOS code into an IoError whose text joins context, meaning and number.
 */
#include "core/io_error.h"

#include "platform/fs/fs.h"

namespace qor::core {

void ThrowIfIoError(int code, const std::string& context) {
  if (code != 0)
    throw IoError(code, context + ": " + platform::fs::DosCodeText(code) + " (I/O error " +
                            std::to_string(code) + ")");
}

}  // namespace qor::core
