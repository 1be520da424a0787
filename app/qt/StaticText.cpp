// Static texts, shortened in the middle when they do not fit.
#include "app/qt/StaticText.h"

#include <QFontMetrics>

namespace zentrel::app {

StaticText::StaticText(const QString& text, bool elideWhenLong, QWidget* parent)
    : QLabel(parent), fullText_(text), elideWhenLong_(elideWhenLong) {
  // Plain text stops Qt from guessing at rich text and reading a path with tag-like characters as
  // markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(!elideWhenLong);
  ShowText();
}

void StaticText::SetFullText(const QString& text) {
  fullText_ = text;
  ShowText();
}

void StaticText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowText();
}

void StaticText::ShowText() {
  if (!elideWhenLong_) {
    setText(fullText_);
    return;
  }
  // Starts from fullText_, not the label's text(), so widening the window brings cut characters
  // back.
  const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width());
  setText(shown);
  // An empty string removes the tooltip once everything fits.
  setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace zentrel::app
