// One way to make the fields of a form: line edits that can never hand a line
// break or NUL to a settings file, upper-case and masked variants, and the
// images of the main window that forms show beside their controls.
#pragma once

#include <string>

#include <QIcon>

#include "admin/forms/frame_dialog.h"

class QLineEdit;

namespace qor::admin {

// A pasted block keeps its first line.
void SingleLineField(QLineEdit* edit);
// A single-line field whose letters are shown and kept in upper case.
void UpperCaseField(QLineEdit* edit);
// A masked single-line field (passwords).
void PasswordField(QLineEdit* edit);
// Masks an edit so that it shows one "X" per character.
void MaskWithX(QLineEdit* edit);

enum class FieldKind { kPlain, kUpperCase, kPassword };
// A single-line field of the kind, named for tests and the form's lookups.
QLineEdit* MakeField(ObjectName name, FieldKind kind = FieldKind::kPlain, QWidget* owner = nullptr);

// An image of the main window ("ccMail_bmp", "Internet_bmp", ...).
QIcon MainWindowImage(const std::string& name);

}  // namespace qor::admin
