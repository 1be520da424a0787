// A static text of a window. One-line texts that the program changes (the file
// label, the status line) keep their place and shorten a text too long for it
// with an ellipsis in the middle, so that both ends of a path stay readable.
#pragma once

#include <QLabel>
#include <QString>

namespace zentrel::app {

class StaticText : public QLabel {
 public:
  StaticText(const QString& text, bool elideWhenLong, QWidget* parent);

  void SetFullText(const QString& text);
  const QString& FullText() const { return fullText_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowText();

  QString fullText_;
  bool elideWhenLong_;
};

}  // namespace zentrel::app
