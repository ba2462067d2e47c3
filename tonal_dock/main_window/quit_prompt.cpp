#include "tonal_dock/main_window/quit_prompt.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tonaldock::ui {

bool confirmQuitDuringBatch(QWidget* parent) {
  const auto tr = [](const char* text) { return QCoreApplication::translate("QuitPrompt", text); };
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("QuitPrompt"));
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(tr("tonal.dock beenden?"));
  box.setText(tr("Es wird noch gerendert."));
  box.setInformativeText(tr("Beenden bricht den Stapel ab: Die Clips in Arbeit werden verworfen, "
                            "fertige Dateien bleiben erhalten."));
  QPushButton* keep = box.addButton(tr("Weiterrendern"), QMessageBox::RejectRole);
  QPushButton* quit = box.addButton(tr("Beenden"), QMessageBox::DestructiveRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == quit;
}

}  // namespace tonaldock::ui
