#pragma once

#include <QLabel>
#include <QStringList>

namespace tonaldock::ui {

// A plain-text label that wraps at word boundaries but shows at most `maxLines` lines, the
// last one ending in an ellipsis when the text goes on. text() stays the full text (for
// accessibility, tooltips and tests); only the painting is shortened.
class LineLimitedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LineLimitedLabel(int maxLines, QWidget* parent = nullptr);

  // The lines drawn at `width` pixels of text width.
  QStringList shownLines(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int heightForLines(int lines) const;

  int maxLines_;
};

}  // namespace tonaldock::ui
