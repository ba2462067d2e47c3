// The preset pull-down follows the stored presets and the active one; the save popover
// names the current settings.
#include "tonal_dock/main_window/preset_menu.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TonalDockCore/batch/preset_coder.h"
#include "tests/main_window/ui_test_support.h"
#include "tests/main_window/window_fixture.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/file_list_view.h"
#include "tonal_dock/main_window/output_panel.h"
#include "tonal_dock/main_window/source_panel.h"
#include "tonal_dock/main_window/preset_save_popover.h"
#include "tonal_dock/model/path_list.h"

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
  // Answers the next question of the menu with `button`, or with Escape when it is empty,
  // and tells what it asked.
  void answerDeletion(const QString& button, QString* question = nullptr) {
    // The question comes from a queued call once the menu has let go: wait for it.
    auto* poll = new QTimer(menu.get());
    poll->start(10);
    QObject::connect(poll, &QTimer::timeout, [poll, button, question] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll->stop();
      poll->deleteLater();
      if (question) *question = box->text();
      saveScreenshot(box, "preset_delete_question");
      if (button.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (auto* b : box->buttons()) {
        if (b->text() == button) b->click();
      }
    });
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

  // A preset is gone for good: the menu asks first, and only "Löschen" deletes.
  struct Answer {
    const char* what;
    QString button;  // empty: Escape
    bool deletes;
  };
  const Answer answers[] = {{"Behalten", "Behalten", false},
                            {"Escape", "", false},
                            {"Löschen", "Löschen", true}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.what);
    QString question;
    answerDeletion(answer.button, &question);
    choose(deleteMenu(), "B-Roll");  // not the active one
    EXPECT_EQ(question, "Das Preset „B-Roll“ löschen?");
    EXPECT_EQ(model->presets().size(), answer.deletes ? 1u : 2u);
    EXPECT_EQ(menu->text(), "Kunde");
  }

  answerDeletion("Löschen");
  choose(deleteMenu(), "Kunde");  // the active one
  EXPECT_TRUE(model->presets().empty());
  EXPECT_TRUE(model->activePresetID().isEmpty());
  EXPECT_EQ(menu->text(), "Preset");
  EXPECT_EQ(entries(menu->menu()),
            (QStringList{"Noch keine Presets (aus)", "—", "Aktuelle Einstellungen sichern…"}));
}

// The label names the active preset only while the settings are its settings; any change
// marks it, and applying the preset again takes the mark away.
TEST_F(PresetMenuTest, TheLabelSaysWhenTheSettingsLeftThePreset) {
  const auto cube = writeCube(temp / "luts" / "Look.cube");
  model->setLutFolderPaths(model::toQString(cube.parent_path()));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->savePreset("Kunde");
  ASSERT_EQ(menu->text(), "Kunde");
  EXPECT_TRUE(menu->toolTip().isEmpty());
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"codec",
       [&] {
         OutputSettings output = model->outputSettings();
         output.codec = OutputCodec::hevc;
         model->setOutputSettings(output);
       }},
      {"caption",
       [&] {
         FilterSettings filter = model->filterSettings();
         filter.burnInText = "{name}";
         model->setFilterSettings(filter);
       }},
      {"naming",
       [&] {
         NamingRule rule = model->namingRule();
         rule.pattern = "{name}_{date}";
         model->setNamingRule(rule);
       }},
      {"LUT", [&] { model->setSelectedLUT(model->lutEntries().front()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    waitForLUTs();
    EXPECT_EQ(menu->text(), "Kunde (geändert)");
    EXPECT_EQ(menu->toolTip(),
              "Die Einstellungen weichen vom Preset „Kunde“ ab. Sichern übernimmt sie.");
    choose(menu->menu(), "Kunde");
    waitForLUTs();
    EXPECT_EQ(menu->text(), "Kunde") << "applied again, the settings are the preset's";
  }
  model->setSelectedLUT(model->lutEntries().front());
  waitForLUTs();
  saveScreenshot(menu.get(), "preset_menu_changed");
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
                       "Sichert alles außer Quell- und Zielordner: LUT mit Stärke und Levels, "
                       "Zweck, Auflösung, Bildrate, Codec, Qualität, Audio, Dither, "
                       "Beschriftung, Wasserzeichen und Namensschema."));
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

// A preset that hides the control with the keyboard ("LUT einbrennen" goes with a preview
// preset) leaves the keyboard on the clips, not in the next field of the form with its text
// selected, where the next key would replace it.
using PresetInWindowTest = WindowTest;
TEST_F(PresetInWindowTest, ApplyingAPresetLeavesNoTextFieldWithTheKeyboard) {
  makeClip(temp / "clips", {.name = "A.mov"});
  window->show();
  QApplication::setActiveWindow(window.get());
  openAndScan(temp / "clips");
  FilterSettings filter = model->filterSettings();
  filter.burnInText = "Kunde {name}";
  model->setFilterSettings(filter);
  model->savePreset("Vorschau");
  model->setOutputPurpose(OutputPurpose::editingProxy);
  QCheckBox* burnIn = nullptr;
  for (auto* box : window->outputPanel()->findChildren<QCheckBox*>()) {
    if (box->text() == "LUT einbrennen") burnIn = box;
  }
  ASSERT_TRUE(burnIn && burnIn->isVisible());
  burnIn->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(burnIn->hasFocus());

  QAction* vorschau = nullptr;
  for (QAction* action : window->presetMenu()->menu()->actions()) {
    if (action->text() == "Vorschau") vorschau = action;
  }
  ASSERT_TRUE(vorschau);
  vorschau->trigger();
  QApplication::processEvents();
  ASSERT_EQ(model->outputPurpose(), OutputPurpose::clientPreview);
  EXPECT_FALSE(burnIn->isVisible());
  EXPECT_EQ(QApplication::focusWidget(),
            static_cast<QWidget*>(window->sourcePanel()->fileList()->list()));
  for (auto* field : window->outputPanel()->findChildren<QLineEdit*>()) {
    EXPECT_FALSE(field->hasSelectedText()) << field->text().toStdString();
  }

  // In the toolbar at both window sizes: the mark that the settings left the preset.
  EXPECT_EQ(window->presetMenu()->text(), "Vorschau");
  model->setOutputPurpose(OutputPurpose::editingProxy);
  EXPECT_EQ(window->presetMenu()->text(), "Vorschau (geändert)");
  saveWindowScreenshots(window.get(), "window_preset_changed");
}

}  // namespace
}  // namespace tonaldock::testing
