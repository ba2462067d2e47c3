// The preset pull-down follows the stored presets and the active one; the save popover
// names the current settings.
#include "tonal_dock/main_window/preset_menu.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "TonalDockCore/batch/preset_coder.h"
#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/preset_save_popover.h"

namespace tonaldock::testing {
namespace {

using ui::PresetMenu;

class PresetMenuTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    menu = std::make_unique<PresetMenu>(model.get());
    menu->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    menu.reset();
    ModelTest::TearDown();
  }

  // The entries as the user reads them: "—" for a divider, "[x]" before a checked one,
  // "(aus)" after a disabled one, "Name ▸" for a submenu.
  static QStringList entries(QMenu* list) {
    QStringList result;
    for (QAction* action : list->actions()) {
      if (action->isSeparator()) {
        result << "—";
      } else if (action->menu()) {
        result << action->text() + " ▸";
      } else {
        result << (action->icon().isNull() ? "" : "[x] ") + action->text() +
                      (action->isEnabled() ? "" : " (aus)");
      }
    }
    return result;
  }
  static QAction* entry(QMenu* list, const QString& text) {
    for (QAction* action : list->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
  QMenu* deleteMenu() {
    QAction* action = entry(menu->menu(), "Löschen");
    return action ? action->menu() : nullptr;
  }
  void choose(QMenu* list, const QString& text) {
    QAction* action = entry(list, text);
    ASSERT_TRUE(action) << text.toStdString();
    action->trigger();
    QApplication::processEvents();
  }
  void showMenu(const QString& screenshot) {
    menu->menu()->popup(menu->mapToGlobal(QPoint(0, menu->height())));
    QApplication::processEvents();
    saveScreenshot(menu->menu(), screenshot);
    menu->menu()->hide();
  }

  std::unique_ptr<PresetMenu> menu;
};

TEST_F(PresetMenuTest, WithoutReadablePresetsOnlyOffersToSave) {
  for (const QString stored : {"", "[]", "{kaputt"}) {
    model->setPresetsJSON(stored);
    EXPECT_EQ(menu->text(), "Preset") << stored.toStdString();
    EXPECT_EQ(entries(menu->menu()),
              (QStringList{"Noch keine Presets (aus)", "—", "Aktuelle Einstellungen sichern…"}))
        << stored.toStdString();
  }
  EXPECT_EQ(menu->popupMode(), QToolButton::InstantPopup);
  showMenu("preset_menu_empty");
}

TEST_F(PresetMenuTest, ListsPresetsMarksTheActiveOneAndAppliesAndDeletes) {
  model->savePreset("Kunde");
  model->savePreset("B-Roll");  // saved last: the active one
  EXPECT_EQ(menu->text(), "B-Roll");
  EXPECT_EQ(entries(menu->menu()), (QStringList{"[x] B-Roll", "Kunde", "—", "Löschen ▸", "—",
                                                "Aktuelle Einstellungen sichern…"}));
  ASSERT_TRUE(deleteMenu());
  EXPECT_EQ(entries(deleteMenu()), (QStringList{"B-Roll", "Kunde"}));
  showMenu("preset_menu_presets");

  choose(menu->menu(), "Kunde");
  const auto presets = model->presets();
  EXPECT_EQ(model->activePresetID(), QString::fromStdString(presets.at(1).id.toString()));
  EXPECT_EQ(menu->text(), "Kunde");
  EXPECT_EQ(entries(menu->menu()).mid(0, 2), (QStringList{"B-Roll", "[x] Kunde"}));

  choose(deleteMenu(), "B-Roll");  // not the active one
  EXPECT_EQ(model->presets().size(), 1u);
  EXPECT_EQ(menu->text(), "Kunde");

  choose(deleteMenu(), "Kunde");  // the active one
  EXPECT_TRUE(model->presets().empty());
  EXPECT_TRUE(model->activePresetID().isEmpty());
  EXPECT_EQ(menu->text(), "Preset");
  EXPECT_EQ(entries(menu->menu()),
            (QStringList{"Noch keine Presets (aus)", "—", "Aktuelle Einstellungen sichern…"}));
}

TEST_F(PresetMenuTest, SavingOverAnExistingPresetAsksFirst) {
  model->savePreset("Kunde");
  const Uuid id = model->presets().at(0).id;
  choose(menu->menu(), "Aktuelle Einstellungen sichern…");
  auto* popover = menu->popover();
  ASSERT_TRUE(popover->isVisible());
  EXPECT_EQ(popover->nameField()->text(), "Kunde");
  EXPECT_EQ(popover->nameField()->placeholderText(), "Name");
  EXPECT_TRUE(popover->saveButton()->isEnabled());
  EXPECT_TRUE(findText(popover, "Preset sichern"));
  EXPECT_TRUE(findText(popover,
                       "Sichert alle Einstellungen außer Quell- und Zielordner: LUT, Bild, "
                       "Beschriftung, Wasserzeichen, Format und Namensschema."));
  EXPECT_FALSE(popover->replaceQuestion()->isVisible());
  saveScreenshot(popover, "preset_save_popover");

  OutputSettings settings = model->outputSettings();
  settings.codec = OutputCodec::hevc;
  model->setOutputSettings(settings);
  // The first Return only asks; the preset keeps its settings.
  QTest::keyClick(popover->nameField(), Qt::Key_Return);
  ASSERT_TRUE(popover->isVisible());
  EXPECT_TRUE(popover->replaceQuestion()->isVisible());
  EXPECT_EQ(popover->replaceQuestion()->text(),
            "Das Preset „Kunde“ gibt es schon. „Ersetzen“ überschreibt es mit den aktuellen "
            "Einstellungen.");
  EXPECT_EQ(popover->saveButton()->text(), "Ersetzen");
  EXPECT_EQ(model->presets().at(0).outputSettings.codec, OutputCodec::h264);
  saveScreenshot(popover, "preset_save_popover_replace");
  {
    ApplicationPalette dark(darkPalette());
    saveScreenshot(popover, "preset_save_popover_replace_dark");
  }
  // Typing takes the question back; the same name asks again.
  QTest::keyClick(popover->nameField(), Qt::Key_End);
  QTest::keyClicks(popover->nameField(), "x");
  EXPECT_FALSE(popover->replaceQuestion()->isVisible());
  EXPECT_EQ(popover->saveButton()->text(), "Sichern");
  QTest::keyClick(popover->nameField(), Qt::Key_Backspace);
  QTest::keyClick(popover->nameField(), Qt::Key_Return);
  EXPECT_TRUE(popover->replaceQuestion()->isVisible());
  // The second Return replaces.
  QTest::keyClick(popover->nameField(), Qt::Key_Return);
  EXPECT_FALSE(popover->isVisible());
  const auto presets = model->presets();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].id, id);
  EXPECT_EQ(presets[0].outputSettings.codec, OutputCodec::hevc);

  // A new name is saved at once, as typed; the model trims it.
  menu->openSavePopover();
  EXPECT_FALSE(popover->replaceQuestion()->isVisible()) << "a new opening starts afresh";
  popover->nameField()->clear();
  QTest::keyClicks(popover->nameField(), " Web ");
  QTest::mouseClick(popover->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(model->presets().size(), 2u);
  EXPECT_EQ(menu->text(), "Web");
}

TEST_F(PresetMenuTest, BlankNameCannotBeSaved) {
  menu->openSavePopover();
  auto* popover = menu->popover();
  ASSERT_TRUE(popover->isVisible());
  EXPECT_TRUE(popover->nameField()->text().isEmpty());
  EXPECT_FALSE(popover->saveButton()->isEnabled());

  popover->nameField()->insert(" \t ");  // a tab cannot be typed into the field
  EXPECT_FALSE(popover->saveButton()->isEnabled());
  QTest::keyClick(popover->nameField(), Qt::Key_Return);
  EXPECT_FALSE(popover->isVisible());
  EXPECT_TRUE(model->presets().empty());
  EXPECT_TRUE(model->presetsJSON().isEmpty());

  menu->openSavePopover();
  QTest::keyClicks(popover->nameField(), "Neu");
  EXPECT_TRUE(popover->saveButton()->isEnabled());
  QTest::mouseClick(popover->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(popover->isVisible());
  EXPECT_TRUE(model->presets().empty());
  EXPECT_EQ(popover->nameField()->text(), "Neu");
}

}  // namespace
}  // namespace tonaldock::testing
