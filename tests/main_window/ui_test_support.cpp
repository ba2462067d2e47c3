#include "tests/main_window/ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/output_panel.h"

namespace tonaldock::testing {

QString saveScreenshot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(TONALDOCK_SCREENSHOT_DIR));
  if (!widget->isVisible()) {
    if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized)) {
      widget->resize(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
    }
    widget->show();
  }
  // A change of layout climbs one widget per round of posted events (a hidden form row first
  // shrinks its card, then the card's column): the picture waits until it has reached the top.
  for (int round = 0; round < 4; ++round) QApplication::processEvents();
  const QString path = QStringLiteral(TONALDOCK_SCREENSHOT_DIR) + "/" + name + ".png";
  widget->grab().save(path);
  return path;
}

void saveWindowScreenshots(ui::MainWindow* window, const QString& name, QWidget* shown) {
  const QSize before = window->size();
  for (const QSize size : {QSize(1320, 820), QSize(1024, 700)}) {
    window->resize(size);
    QApplication::processEvents();
    if (shown) window->outputPanel()->ensureWidgetVisible(shown);
    const QString sized = name + QStringLiteral("_%1").arg(size.width());
    saveScreenshot(window, sized + QStringLiteral("_light"));
    ApplicationPalette dark(darkPalette());
    saveScreenshot(window, sized + QStringLiteral("_dark"));
  }
  window->resize(before);
  QApplication::processEvents();
}

QPalette darkPalette() {
  QPalette p;
  const QColor window(0x2b, 0x2d, 0x30), base(0x1e, 0x1f, 0x22), text(0xe8, 0xe8, 0xea);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window.lighter(115));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window.lighter(120));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8c, 0x90));
  p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, window.lighter(150));
  p.setColor(QPalette::Midlight, window.lighter(130));
  p.setColor(QPalette::Mid, window.darker(120));
  p.setColor(QPalette::Dark, window.darker(150));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Disabled, QPalette::WindowText, text.darker(180));
  p.setColor(QPalette::Disabled, QPalette::Text, text.darker(180));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, text.darker(180));
  return p;
}

QPalette lightPalette() { return QApplication::style()->standardPalette(); }

ApplicationPalette::ApplicationPalette(const QPalette& palette)
    : previous_(QApplication::palette()) {
  QApplication::setPalette(palette);
  QApplication::processEvents();
}

ApplicationPalette::~ApplicationPalette() {
  QApplication::setPalette(previous_);
  QApplication::processEvents();
}

namespace {
QString textOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}
}  // namespace

QWidget* findText(QWidget* root, const QString& text) {
  for (auto* w : root->findChildren<QWidget*>()) {
    if (w->isVisibleTo(root) && textOf(w) == text) return w;
  }
  return nullptr;
}

QStringList visibleTexts(QWidget* root) {
  QStringList texts;
  for (auto* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    const QString t = textOf(w);
    if (!t.isEmpty()) texts << t;
  }
  return texts;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

}  // namespace tonaldock::testing
