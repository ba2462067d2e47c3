#include "tonal_dock/preview/jump_to_click_style.h"

namespace tonaldock::ui {

JumpToClickStyle::JumpToClickStyle() = default;

JumpToClickStyle* JumpToClickStyle::shared() {
  static JumpToClickStyle* const style = new JumpToClickStyle;
  return style;
}

int JumpToClickStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
  if (hint == QStyle::SH_Slider_AbsoluteSetButtons) {
    return static_cast<int>(Qt::LeftButton | QProxyStyle::styleHint(hint, option, widget, returnData));
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace tonaldock::ui
