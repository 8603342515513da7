/*
 * Builds a fixed black window from a picture, a title, a short table of versions and connectors,
 * and an OK button. The constructor registers the compiled-in images first, then fills list_ with
 * plain strings. A delegate splits each string at "==" while painting, so the list model needs
 * only one column. All content is set once at construction, and OK just accepts the dialog.
 */
#include "admin/console/about_dialog.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "admin/forms/small_dialogs.h"

// Q_INIT_RESOURCE declares its function where it is used, so the call must stand outside every
// namespace; inside qor::admin it would name a symbol that does not link.
static void InitAboutImages() { Q_INIT_RESOURCE(images); }

namespace qor::admin {

namespace {

// Rows of "left==right" as two columns, the right one 165 pixels in; white on
// black, never shown selected.
class AboutRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->fillRect(option.rect, Qt::black);
    QString text = index.data().toString();
    QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    int x = option.rect.left() + 2;
    if (!icon.isNull()) {
      icon.paint(p, QRect(x, option.rect.top(), 16, 16));
      x += 16 + 6;
    }
    p->setPen(Qt::white);
    // "Gateway library:==Version: 3.11" splits at 16: the left column takes the first 16
    // characters, the right one starts at 18, behind both equal signs. A row without "==" is drawn
    // as one text.
    int sep = text.indexOf("==");
    QRect r = option.rect;
    if (sep < 0) {
      p->drawText(QRect(x, r.top(), r.width() - x, r.height()), Qt::AlignVCenter, text);
    } else {
      p->drawText(QRect(r.left(), r.top(), 165, r.height()), Qt::AlignVCenter, text.left(sep));
      p->drawText(QRect(r.left() + 165, r.top(), r.width() - 165, r.height()), Qt::AlignVCenter, text.mid(sep + 2));
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width(), std::max(16, option.fontMetrics.height() + 2));
  }
};

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  // Has to run before the pixmap below is loaded from its ":/" path.
  InitAboutImages();
  FixedDialog(this, "TAboutBox");
  setWindowTitle("About QOR");
  setStyleSheet("QDialog { background: black; }");
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel;
  picture->setPixmap(QPixmap(":/steer32/about.png"));
  picture->setAlignment(Qt::AlignCenter);
  layout->addWidget(picture);
  auto* title = new QLabel("QOR Mail Gateway");
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 6);
  f.setBold(true);
  title->setFont(f);
  title->setStyleSheet("color: white;");
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  list_ = new QListWidget;
  // A view does not own its delegate; making the list its parent frees the two together.
  list_->setItemDelegate(new AboutRowDelegate(list_));
  list_->setStyleSheet("QListWidget { background: black; border: none; }");
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  // The empty string is a row of its own and paints as a black gap between the versions and the
  // connectors.
  for (const char* row : {"QOR Administrator:==Version: 3.11  Build: 100", "Gateway library:==Version: 3.11",
                          "Platform:==Linux, Qt " QT_VERSION_STR, "", "Internet channels:==SMTP, UUCP",
                          "LAN connectors:==cc:Mail, Lotus Notes", "Modem connectors:==MCI Mail, Paging"})
    list_->addItem(row);
  // Seven rows of 18 pixels plus 4 make 130; another row needs the factor raised too, or it falls
  // below the visible part.
  list_->setFixedHeight(7 * 18 + 4);
  layout->addWidget(list_);
  QPushButton* ok = MakeButton(ButtonText("&OK"), ObjectName("OKButton"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addLayout(ButtonRow({ok}));
  setFixedWidth(420);
}

}  // namespace qor::admin
