#pragma once

#include <QProxyStyle>

namespace tonaldock::ui {

// The style of the window's main action: a capsule filled with the brand gradient behind a
// white, semibold 12-pixel label with 16 pixels of padding left and right and 6 above and
// below; when disabled the capsule is the secondary colour at 0.15 behind secondary text.
// While pressed only the capsule dims to 0.8. Set it on a QPushButton with setStyle(); the
// style is owned by the caller (one shared instance is enough).
class ProminentButtonStyle : public QProxyStyle {
  Q_OBJECT

 public:
  ProminentButtonStyle();

  // The shared instance, made on first use.
  static ProminentButtonStyle* shared();

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
};

}  // namespace tonaldock::ui
