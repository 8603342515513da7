/*
 * Makes line edits that correct their own text. The filters hang on textChanged, so typed, pasted
 * and program-set text all pass through them. UpperCaseField and PasswordField build on
 * SingleLineField, and MakeField chooses among the three by kind; MaskWithX changes only the look
 * and adds no filter.
 */
#include "admin/forms/fields_form.h"

#include <QLineEdit>
#include <QProxyStyle>

// Q_INIT_RESOURCE declares a function where it is used, so it must stay outside the namespaces to
// link.
static void InitMainWindowImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin {

namespace {

// Masked fields show one "X" per character.
class XMaskStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return 'X';
    // No delay: a typed character is masked at once.
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

}  // namespace

void SingleLineField(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
      QChar c = text[i];
      if (c == '\r' || c == '\n' || c == QChar(0)) {
        cut = i;
        break;
      }
    }
    // setText raises textChanged again; the shortened text has no break left, so the second pass
    // ends here.
    if (cut >= 0) edit->setText(text.left(cut));
  });
}

void UpperCaseField(QLineEdit* edit) {
  SingleLineField(edit);
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    // Only letters whose capital the settings' code page holds change.
    QString upper = text;
    for (QChar& c : upper) {
      QChar u = c.toUpper();
      // A capital above 0xFF is refused: U+00FF would become U+0178 and therefore stays small.
      if (u.unicode() <= 0xFF) c = u;
    }
    // This also ends the recursion that setText starts below. The cursor is put back because
    // setText moves it to the end.
    if (upper == text) return;
    int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

void PasswordField(QLineEdit* edit) {
  SingleLineField(edit);
  edit->setEchoMode(QLineEdit::Password);
}

void MaskWithX(QLineEdit* edit) {
  auto* style = new XMaskStyle;
  // setStyle does not take ownership, so the edit is made the parent and deletes the style.
  style->setParent(edit);
  edit->setStyle(style);
  edit->setEchoMode(QLineEdit::Password);
}

QLineEdit* MakeField(ObjectName name, FieldKind kind, QWidget* owner) {
  auto* edit = new QLineEdit(owner);
  edit->setObjectName(name.name);
  switch (kind) {
    case FieldKind::kPlain: SingleLineField(edit); break;
    case FieldKind::kUpperCase: UpperCaseField(edit); break;
    case FieldKind::kPassword: PasswordField(edit); break;
  }
  return edit;
}

QIcon MainWindowImage(const std::string& name) {
  InitMainWindowImages();
  return QIcon(QString::fromStdString(":/steer32/" + name + ".png"));
}

}  // namespace qor::admin
