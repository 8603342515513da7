// The browse ("---") and Edit buttons beside a profile's signature or
// auto-reply field; what they open is profile_files.h's.
#pragma once

#include <functional>
#include <string>

#include "admin/console/profile_files.h"

class QWidget;

namespace qor::core {
class GatewayState;
}

namespace qor::admin {

struct FileField {
  std::function<std::string()> text;                  // the field's text (ANSI)
  std::function<void(const std::string&)> setText;
};

// field with its two buttons in one row; the buttons are named Button10 and
// BitBtn1 for the signature, Button11 and BitBtn2 for the auto reply.
QWidget* FileFieldRow(QWidget* field, ProfileKind kind, ProfileFile file, const core::GatewayState& gateway,
                      FileField access, QWidget* dialog);

}  // namespace qor::admin
