#include "tonal_dock/main_window/quit_prompt.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tonaldock::ui {

namespace {
// Room a title bar takes besides the title: the window's icon and its three buttons.
constexpr int kTitleBarButtons = 120;
}  // namespace

bool confirmQuitDuringBatch(QWidget* parent) {
  const auto tr = [](const char* text) { return QCoreApplication::translate("QuitPrompt", text); };
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("QuitPrompt"));
  box.setIcon(QMessageBox::Warning);
  // The desktop adds " — tonal.dock" to the title itself; the name twice did not fit the
  // narrow box's title bar and was cut to "tonal.dock… onal.dock".
  box.setWindowTitle(tr("Beenden?"));
  box.setText(tr("Es wird noch gerendert."));
  box.setInformativeText(tr("Beenden bricht den Stapel ab: Die Clips in Arbeit werden verworfen, "
                            "fertige Dateien bleiben erhalten."));
  // Wide enough for the title as the desktop shows it, beside its window buttons; the text
  // alone made a box so narrow that the title bar cut the title.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const QString shownTitle =
      box.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
  const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(shownTitle) + kTitleBarButtons;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  QPushButton* keep = box.addButton(tr("Weiterrendern"), QMessageBox::RejectRole);
  QPushButton* quit = box.addButton(tr("Beenden"), QMessageBox::DestructiveRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == quit;
}

}  // namespace tonaldock::ui
