#include "tonal_dock/main_window/wheel_needs_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace tonaldock::ui {

namespace {

const char* const kGuardedPanel = "tonaldockWheelNeedsFocus";

// A scroll bar is what the wheel is meant for.
bool isValueControl(const QObject* object) {
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

bool insideGuardedPanel(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->property(kGuardedPanel).toBool()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

// The wheel must not hand the keyboard to the control either: it would then take the next
// notch as a change.
void refuseWheelFocus(QWidget* control) {
  if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
    control->setFocusPolicy(Qt::StrongFocus);
  }
}

// One filter for the whole application: it sees every control when it is first polished
// (also those made after the panel was marked) and every wheel turn before the control does.
class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !isValueControl(watched)) {
      return false;
    }
    auto* control = static_cast<QWidget*>(watched);
    if (!insideGuardedPanel(control)) return false;
    if (type == QEvent::Polish) {
      refuseWheelFocus(control);
      return false;
    }
    if (control->hasFocus()) return false;
    for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        QCoreApplication::sendEvent(area->viewport(), event);
        return true;
      }
    }
    // Nothing to scroll: the turn passes on to the parents and changes nothing here.
    event->ignore();
    return true;
  }
};

}  // namespace

void wheelNeedsFocus(QWidget* panel) {
  static WheelGuard* guard = [] {
    auto* filter = new WheelGuard(qApp);
    qApp->installEventFilter(filter);
    return filter;
  }();
  Q_UNUSED(guard);
  panel->setProperty(kGuardedPanel, true);
  for (QWidget* child : panel->findChildren<QWidget*>()) {
    if (isValueControl(child)) refuseWheelFocus(child);
  }
}

}  // namespace tonaldock::ui
