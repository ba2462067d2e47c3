#pragma once

#include <functional>
#include <string>

#include <QPalette>
#include <QString>

class QWidget;

namespace tonaldock::ui {
class MainWindow;
}

namespace tonaldock::testing {

// Lays `widget` out at `size` (or its size hint when empty), paints it and writes the picture
// to <build>/tests/main_window/screenshots/<name>.png, so that every state a test shows can be
// looked at. Returns the path written.
QString saveScreenshot(QWidget* widget, const QString& name);

// The main window at its default size and at 1024 × 700, light and dark, as
// <name>_1320_light, <name>_1320_dark, <name>_1024_light and <name>_1024_dark, with `shown`
// (when given) scrolled into the output column. The window keeps its size afterwards.
void saveWindowScreenshots(ui::MainWindow* window, const QString& name, QWidget* shown = nullptr);

// A dark palette like a desktop's dark theme, and the application's default one.
QPalette darkPalette();
QPalette lightPalette();

// Makes `palette` the application's palette for the life of the guard.
class ApplicationPalette {
 public:
  explicit ApplicationPalette(const QPalette& palette);
  ~ApplicationPalette();
  ApplicationPalette(const ApplicationPalette&) = delete;
  ApplicationPalette& operator=(const ApplicationPalette&) = delete;

 private:
  QPalette previous_;
};

// The first visible descendant of `root` of type T whose text (QLabel, QAbstractButton) equals
// `text`; null when there is none.
QWidget* findText(QWidget* root, const QString& text);
// All visible texts under `root` (labels, buttons, check boxes), in widget order.
QStringList visibleTexts(QWidget* root);

// Processes events until `done` or the timeout; false on timeout.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);

}  // namespace tonaldock::testing
