#pragma once

#include <QProxyStyle>

namespace tonaldock::ui {

// The application's style, but a left click on a slider's track puts the thumb where the
// pointer is (and holds it there for a drag) instead of moving it by one page: looking for a
// moment in a clip means pointing at it. Set it on a QSlider with setStyle(); one shared
// instance serves every slider.
class JumpToClickStyle : public QProxyStyle {
 public:
  JumpToClickStyle();

  // The shared instance, made on first use.
  static JumpToClickStyle* shared();

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

}  // namespace tonaldock::ui
