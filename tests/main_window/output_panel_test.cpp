// The output column: its pickers show and write the model's settings, and only what the user
// changed goes back.
#include "tonal_dock/main_window/output_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "TonalDockCore/batch/preset.h"
#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;
using ui::OutputPanel;

const QString kFooterProxy =
    QStringLiteral("Der Proxy bleibt unbearbeitet. Die Vorschau zeigt die LUT weiterhin.");

class OutputPanelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    panel = std::make_unique<OutputPanel>(model.get());
    panel->resize(310, 820);
    panel->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    panel.reset();
    ModelTest::TearDown();
  }

  // The control of the row labelled `label`.
  template <class T>
  T* field(const QString& label) {
    auto* text = qobject_cast<QLabel*>(findText(panel.get(), label));
    if (!text) return nullptr;
    return qobject_cast<T*>(text->buddy());
  }
  template <class T>
  T* visible(const QString& text) {
    return qobject_cast<T*>(findText(panel.get(), text));
  }
  // What a user's pick in a picker does: select the item and report it as activated.
  static void pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  // A click on the box itself: the row is wider than the box and its text.
  static void tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }

  std::unique_ptr<OutputPanel> panel;
};

TEST_F(OutputPanelTest, PickersListTheirChoicesAndShowTheDefaults) {
  struct Case {
    QString row;
    int index;
    QString text;
  };
  const Case cases[] = {
      {"Auflösung", 0, "Wie Quelle"},
      {"Auflösung", 2, "720p"},
      {"Bildrate", 0, "Wie Quelle"},
      {"Bildrate", 1, "Höchstens 30 Bilder/s"},
      {"Bildrate", 2, "Höchstens 25 Bilder/s"},
      {"Codec", 1, "HEVC"},
      {"Qualität", 0, "sparsam — kleine Dateien  ·  4 Mbit/s"},
      {"Qualität", 2, "sehr gut — Standard  ·  10 Mbit/s"},
      {"Qualität", 4, "maximal — große Dateien  ·  25 Mbit/s"},
      {"Audio", 0, "sparsam  ·  96 kbit/s"},
      {"Audio", 2, "sehr gut — Standard  ·  192 kbit/s"},
      {"Audio", 4, "maximal  ·  320 kbit/s"},
  };
  for (const Case& c : cases) {
    auto* box = field<QComboBox>(c.row);
    ASSERT_TRUE(box) << c.row.toStdString();
    EXPECT_EQ(box->itemText(c.index), c.text) << c.row.toStdString() << " " << c.index;
  }
  EXPECT_EQ(field<QComboBox>("Qualität")->count(), 5);
  EXPECT_EQ(field<QComboBox>("Audio")->count(), 5);
  EXPECT_EQ(field<QComboBox>("Auflösung")->currentText(), "Wie Quelle");
  EXPECT_EQ(field<QComboBox>("Bildrate")->currentText(), "Wie Quelle");
  EXPECT_EQ(field<QComboBox>("Codec")->currentText(), "H.264");
  EXPECT_EQ(field<QComboBox>("Qualität")->currentIndex(), 2);
  EXPECT_EQ(field<QComboBox>("Audio")->currentIndex(), 2);
  // In the narrow column the shown item is shortened in the middle: the rate stays readable.
  for (const QString row : {"Qualität", "Audio"}) {
    auto* box = qobject_cast<ui::ElidingComboBox*>(field<QComboBox>(row));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->shownText().endsWith("bit/s")) << box->shownText().toStdString();
    EXPECT_TRUE(box->shownText().startsWith("sehr gut")) << box->shownText().toStdString();
  }
  EXPECT_TRUE(field<QComboBox>("Audio")->toolTip().startsWith("Wirkt nur, wenn die Tonspur"));
  EXPECT_TRUE(field<QComboBox>("Auflösung")->toolTip().startsWith("Gemessen an der kürzeren"));
  EXPECT_TRUE(visible<QToolButton>("Kundenvorschau")->isChecked());
  EXPECT_FALSE(visible<QToolButton>("Schnitt-Proxy")->isChecked());
  EXPECT_TRUE(visible<QLabel>("MP4 fürs Web, läuft im Browser ohne vollständigen Download an."));
  EXPECT_TRUE(visible<QLabel>("{name}  {lut}  {date}  {parent}"));
  EXPECT_EQ(visible<QLabel>("{name}  {lut}  {date}  {parent}")->toolTip(),
            "{name}: Basisname ohne Endung\n{lut}: LUT-Name ohne Endung\n"
            "{date}: Renderdatum, JJJJ-MM-TT\n{parent}: Name des übergeordneten Ordners");
  saveScreenshot(panel.get(), "output_panel_preview");
}

// As the column narrows, a rate's picker drops whole parts, in this order, before it cuts
// anything: "sehr g…  ·  10 Mbit/s" reads as if something were missing.
TEST(ElidingComboBox, DropsTheNoteThenTheWordAndCutsOnlyWhenTheFigureAloneIsTooWide) {
  ui::ElidingComboBox box;
  box.addItem("sehr gut — Standard  ·  10 Mbit/s");
  box.show();
  const QStringList forms = {"sehr gut — Standard  ·  10 Mbit/s", "sehr gut  ·  10 Mbit/s",
                             "sehr gut · 10 Mbit/s", "10 Mbit/s"};
  qsizetype last = 0;
  QSet<QString> seen;
  for (int width = 400; width >= 40; width -= 2) {
    box.resize(width, box.sizeHint().height());
    const QString shown = box.shownText();
    SCOPED_TRACE(std::to_string(width) + ": " + shown.toStdString());
    EXPECT_LT(box.fontMetrics().horizontalAdvance(shown), width);
    const qsizetype rank = forms.indexOf(shown);
    if (rank < 0) {
      EXPECT_TRUE(shown.contains(QChar(0x2026)));
      last = forms.size();
      continue;
    }
    EXPECT_GE(rank, last) << "a wider form came back at a smaller width";
    last = rank;
    seen.insert(shown);
  }
  EXPECT_EQ(seen.size(), forms.size()) << "a step was skipped";
}

TEST_F(OutputPanelTest, BitRateOutsideTheTableSelectsNothingAndStaysUntilTheUserPicks) {
  auto* quality = field<QComboBox>("Qualität");
  auto* audio = field<QComboBox>("Audio");
  OutputSettings settings = model->outputSettings();
  settings.bitrate = 12'000'000;
  settings.audioBitrate = 160'000;
  QSignalSpy written(model.get(), &model::AppModel::outputSettingsChanged);
  model->setOutputSettings(settings);
  EXPECT_EQ(written.count(), 1);  // the refresh wrote nothing back
  EXPECT_EQ(quality->currentIndex(), -1);
  EXPECT_EQ(audio->currentIndex(), -1);

  // Another picker writes a copy of the settings: the odd rates travel along untouched.
  pick(field<QComboBox>("Codec"), 1);
  EXPECT_EQ(model->outputSettings().codec, OutputCodec::hevc);
  EXPECT_EQ(model->outputSettings().bitrate, 12'000'000);
  EXPECT_EQ(model->outputSettings().audioBitrate, 160'000);
  EXPECT_EQ(quality->currentIndex(), -1);

  pick(quality, 3);
  EXPECT_EQ(model->outputSettings().bitrate, 16'000'000);
  EXPECT_EQ(model->outputSettings().audioBitrate, 160'000);
  pick(audio, 0);
  EXPECT_EQ(model->outputSettings().audioBitrate, 96'000);
  pick(field<QComboBox>("Auflösung"), 1);
  EXPECT_EQ(model->outputSettings().resolution, TargetResolution::hd1080);
  EXPECT_EQ(model->outputSettings().codec, OutputCodec::hevc);

  // A frame-rate limit the list does not offer (from a preset made elsewhere) selects nothing.
  auto* frameRate = field<QComboBox>("Bildrate");
  settings = model->outputSettings();
  settings.maxFrameRate = 24;
  model->setOutputSettings(settings);
  EXPECT_EQ(frameRate->currentIndex(), -1);
  pick(frameRate, 2);
  EXPECT_EQ(model->outputSettings().maxFrameRate, 25);
  EXPECT_EQ(model->outputSettings().resolution, TargetResolution::hd1080);
}

// Editing proxies offer ProRes and DNxHR, ProRes 422 Proxy first and chosen on the switch;
// the profile sets their rate and the sound is PCM, so both rate pickers are greyed and the
// size per minute at the chosen resolution stands below them.
TEST_F(OutputPanelTest, ProxyCodecsGreyTheRatesAndShowTheSizePerMinute) {
  auto* codec = field<QComboBox>("Codec");
  auto* size = panel->findChild<QLabel*>(QStringLiteral("sizePerMinute"));
  ASSERT_TRUE(size);
  EXPECT_EQ(codec->count(), 2);
  EXPECT_FALSE(size->isVisible());

  visible<QToolButton>("Schnitt-Proxy")->click();
  const QStringList offered{"ProRes 422 Proxy", "ProRes 422 LT", "ProRes 422 HQ",
                            "DNxHR LB",         "DNxHR SQ",      "DNxHR HQX (10 Bit)",
                            "H.264",            "HEVC"};
  ASSERT_EQ(codec->count(), offered.size());
  for (int i = 0; i < codec->count(); ++i) EXPECT_EQ(codec->itemText(i), offered[i]);
  EXPECT_EQ(codec->currentText(), "ProRes 422 Proxy");
  EXPECT_EQ(model->outputSettings().codec, OutputCodec::proresProxy);
  EXPECT_FALSE(field<QComboBox>("Qualität")->isEnabled());
  EXPECT_FALSE(field<QComboBox>("Audio")->isEnabled());
  EXPECT_TRUE(size->isVisible());
  EXPECT_EQ(size->text(), "Die Bitrate legt das Profil fest: etwa 296,8 MB pro Minute bei "
                          "1920×1080 und 25 Bildern/s.");
  pick(field<QComboBox>("Auflösung"), 2);
  EXPECT_EQ(size->text(), "Die Bitrate legt das Profil fest: etwa 148,5 MB pro Minute bei "
                          "1280×720 und 25 Bildern/s.");
  pick(codec, 3);
  EXPECT_EQ(model->outputSettings().codec, OutputCodec::dnxhrLB);
  saveScreenshot(panel.get(), "output_panel_proxy_codecs");

  pick(codec, 6);
  EXPECT_EQ(model->outputSettings().codec, OutputCodec::h264);
  EXPECT_TRUE(field<QComboBox>("Qualität")->isEnabled());
  EXPECT_FALSE(size->isVisible());
  visible<QToolButton>("Kundenvorschau")->click();
  EXPECT_EQ(codec->count(), 2);
  EXPECT_EQ(codec->currentText(), "H.264");
}

// Outputs that should carry the look say under "Bild" when no LUT is chosen; proxies without
// the look are ungraded on purpose and say that instead.
TEST_F(OutputPanelTest, PictureFooterSaysWhenTheOutputsGetNoLook) {
  const QString noLook = QStringLiteral("Keine LUT gewählt: Die Ausgaben bekommen keinen Look.");
  const auto cube = writeCube(temp / "luts" / "Look.cube");
  model->setLutFolderPaths(model::toQString(cube.parent_path()));
  model->reloadLUTLibrary();
  waitForLUTs();
  ASSERT_FALSE(model->lutEntries().empty());
  struct Case {
    const char* what;
    OutputPurpose purpose;
    bool burnIn, lut;
    QString footer;  // empty: none shows
  };
  const Case cases[] = {
      {"preview without LUT", OutputPurpose::clientPreview, false, false, noLook},
      {"preview with LUT", OutputPurpose::clientPreview, false, true, {}},
      {"proxy with the look, no LUT", OutputPurpose::editingProxy, true, false, noLook},
      {"proxy with the look and LUT", OutputPurpose::editingProxy, true, true, {}},
      {"proxy without the look", OutputPurpose::editingProxy, false, false, kFooterProxy},
      {"proxy without the look, LUT chosen", OutputPurpose::editingProxy, false, true,
       kFooterProxy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model->setOutputPurpose(c.purpose);
    model->setBurnInLUT(c.burnIn);
    model->setSelectedLUT(c.lut ? std::optional(model->lutEntries().front()) : std::nullopt);
    waitForLUTs();
    EXPECT_EQ(model->missingLookNote().isEmpty(), c.footer != noLook);
    EXPECT_EQ(findText(panel.get(), noLook) != nullptr, c.footer == noLook);
    EXPECT_EQ(findText(panel.get(), kFooterProxy) != nullptr, c.footer == kFooterProxy);
  }
}

TEST_F(OutputPanelTest, PurposeShowsTheBurnInRowWhileBurnInKeepsItsValue) {
  pick(field<QComboBox>("Bildrate"), 1);
  QTest::mouseClick(visible<QToolButton>("Schnitt-Proxy"), Qt::LeftButton);
  EXPECT_EQ(model->outputPurpose(), OutputPurpose::editingProxy);
  // A proxy keeps the source's frame rate, or it would not relink; the previews' limit waits.
  EXPECT_FALSE(field<QComboBox>("Bildrate")->isEnabled());
  EXPECT_EQ(field<QComboBox>("Bildrate")->currentText(), "Wie Quelle");
  EXPECT_EQ(model->outputSettings().maxFrameRate, 30);
  // The model's purpose defaults show at once.
  EXPECT_EQ(field<QLineEdit>("Schema")->text(), "{name}");
  EXPECT_TRUE(
      visible<QLabel>("MOV mit Timecode und unverändertem Dateinamen — als Proxy verknüpfbar. "
                      "ProRes und DNxHR lesen Resolve (auch unter Linux), Premiere, Avid und "
                      "Kdenlive, ProRes auch Final Cut Pro; H.264 und HEVC lesen Premiere, "
                      "Final Cut Pro und Kdenlive, Resolve unter Linux nicht."));
  auto* burnIn = visible<QCheckBox>("LUT einbrennen");
  ASSERT_TRUE(burnIn);
  EXPECT_TRUE(burnIn->isChecked());
  EXPECT_TRUE(burnIn->toolTip().startsWith("Eingebrannt schneidet man im fertigen Look."));
  EXPECT_FALSE(visible<QLabel>(kFooterProxy));

  tick(burnIn);
  EXPECT_FALSE(model->burnInLUT());
  EXPECT_TRUE(visible<QLabel>(kFooterProxy));
  saveScreenshot(panel.get(), "output_panel_proxy");

  QTest::mouseClick(visible<QToolButton>("Kundenvorschau"), Qt::LeftButton);
  EXPECT_EQ(model->outputPurpose(), OutputPurpose::clientPreview);
  EXPECT_TRUE(field<QComboBox>("Bildrate")->isEnabled());
  EXPECT_EQ(field<QComboBox>("Bildrate")->currentText(), "Höchstens 30 Bilder/s");
  EXPECT_FALSE(visible<QCheckBox>("LUT einbrennen"));
  EXPECT_FALSE(visible<QLabel>(kFooterProxy));
  EXPECT_FALSE(model->burnInLUT());
  EXPECT_EQ(field<QLineEdit>("Schema")->text(), "{name}_preview");

  model->setOutputPurpose(OutputPurpose::editingProxy);
  ASSERT_TRUE(visible<QCheckBox>("LUT einbrennen"));
  EXPECT_FALSE(visible<QCheckBox>("LUT einbrennen")->isChecked());
  EXPECT_TRUE(visible<QToolButton>("Schnitt-Proxy")->isChecked());
  model->setBurnInLUT(true);
  EXPECT_FALSE(visible<QLabel>(kFooterProxy));
}

// The review page is for the client: the option shows with client previews only, and keeps
// its value while proxies hide it.
TEST_F(OutputPanelTest, ReviewPageShowsForClientPreviewsOnlyAndWritesTheModel) {
  auto* box = visible<QCheckBox>("Übersichtsseite");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(box->toolTip().startsWith("Am Ende des Stapels eine Seite index.html"))
      << box->toolTip().toStdString();
  QSignalSpy written(model.get(), &model::AppModel::reviewPageChanged);
  tick(box);
  EXPECT_TRUE(model->reviewPage());
  EXPECT_EQ(written.count(), 1);
  EXPECT_TRUE(box->isChecked());
  saveScreenshot(panel.get(), "output_panel_review_page");
  {
    ApplicationPalette dark(darkPalette());
    saveScreenshot(panel.get(), "output_panel_review_page_dark");
  }

  QTest::mouseClick(visible<QToolButton>("Schnitt-Proxy"), Qt::LeftButton);
  EXPECT_FALSE(visible<QCheckBox>("Übersichtsseite"));
  EXPECT_TRUE(model->reviewPage());
  saveScreenshot(panel.get(), "output_panel_review_page_proxy");
  // Changed elsewhere while hidden: it shows the model's value when it comes back.
  model->setReviewPage(false);
  QTest::mouseClick(visible<QToolButton>("Kundenvorschau"), Qt::LeftButton);
  box = visible<QCheckBox>("Übersichtsseite");
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isChecked());
  Preset preset;
  preset.name = "Kunde";
  preset.reviewPage = true;
  model->applyPreset(preset);
  EXPECT_TRUE(box->isChecked());
  tick(box);
  EXPECT_FALSE(model->reviewPage());
}

TEST_F(OutputPanelTest, PatternFieldWritesEveryKeystrokeAndKeepsTheCursor) {
  auto* pattern = field<QLineEdit>("Schema");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->text(), "{name}_preview");
  EXPECT_EQ(pattern->placeholderText(), "{name}_preview");
  pattern->setFocus();
  pattern->setCursorPosition(0);
  QTest::keyClicks(pattern, "A_");
  EXPECT_EQ(model->namingRule().pattern, "A_{name}_preview");
  EXPECT_EQ(pattern->cursorPosition(), 2);

  pattern->selectAll();
  QTest::keyClick(pattern, Qt::Key_Backspace);
  EXPECT_EQ(model->namingRule().pattern, "");
  EXPECT_TRUE(pattern->text().isEmpty());

  NamingRule rule = model->namingRule();
  rule.pattern = "{parent}_{name}";
  model->setNamingRule(rule);
  EXPECT_EQ(pattern->text(), "{parent}_{name}");

  auto* mirror = visible<QCheckBox>("Ordnerstruktur spiegeln");
  ASSERT_TRUE(mirror);
  EXPECT_TRUE(mirror->toolTip().startsWith("Legt die Unterordner der Quelle im Ziel neu an."));
  tick(mirror);
  EXPECT_TRUE(model->namingRule().mirrorSourceStructure);
  EXPECT_EQ(model->namingRule().pattern, "{parent}_{name}");
}

TEST_F(OutputPanelTest, FolderButtonChoosesAndNamesTheDestination) {
  auto* button = visible<QPushButton>("Wählen …");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->toolTip(), "Noch kein Ordner gewählt");

  const fs::path folder = temp / "Ausgabe Kunde";
  fs::create_directories(folder);
  picker.answers.push_back(folder);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(picker.titles.size(), 1u);
  EXPECT_EQ(picker.titles[0], "Zielordner wählen");
  EXPECT_EQ(model->destinationFolder(), folder);
  EXPECT_EQ(button->text(), "Ausgabe Kunde");
  EXPECT_EQ(button->toolTip(), model::toQString(folder));

  // A long name is shortened in the middle and does not widen the column.
  const fs::path longFolder =
      temp / "Projekt_2025_Kunde_Sehr_Langer_Name_Mit_Vielen_Teilen_Zur_Abnahme_Final";
  model->setDestinationFolder(longFolder);
  QApplication::processEvents();
  EXPECT_TRUE(button->text().contains(QChar(0x2026)));
  EXPECT_TRUE(button->text().startsWith("Projekt"));
  EXPECT_TRUE(button->text().endsWith("Final"));
  EXPECT_LE(panel->widget()->minimumSizeHint().width(), 310);
  EXPECT_LE(panel->widget()->width(), panel->viewport()->width());
}

TEST_F(OutputPanelTest, DitherFollowsTheClipsAndWritesTheFilterSettings) {
  auto* dither = visible<QCheckBox>("Dither");
  ASSERT_TRUE(dither);
  EXPECT_EQ(dither->toolTip(), model->ditherHint());
  EXPECT_TRUE(dither->toolTip().contains("Bittiefe unbekannt"));

  ClipSpec clip;
  clip.name = "A001.mov";
  makeClip(temp / "Quelle", clip);
  openAndScan(temp / "Quelle");
  EXPECT_EQ(dither->toolTip(), model->ditherHint());
  EXPECT_TRUE(dither->toolTip().contains("Material ist 8 bit"));
  EXPECT_TRUE(dither->isChecked());  // the model switches it on for 8-bit clips

  tick(dither);
  EXPECT_FALSE(model->filterSettings().dither);

  // Codecs that write 10 bits take no dither: the box is off for them and says why.
  model->setOutputPurpose(OutputPurpose::editingProxy);
  const struct {
    OutputCodec codec;
    bool applies;
  } codecs[] = {{OutputCodec::proresProxy, false}, {OutputCodec::proresHQ, false},
                {OutputCodec::dnxhrHQX, false},    {OutputCodec::dnxhrLB, true},
                {OutputCodec::dnxhrSQ, true},      {OutputCodec::h264, true}};
  for (const auto& c : codecs) {
    SCOPED_TRACE(std::string(storedValue(c.codec)));
    OutputSettings settings = model->outputSettings();
    settings.codec = c.codec;
    model->setOutputSettings(settings);
    EXPECT_EQ(dither->isEnabled(), c.applies);
    EXPECT_EQ(dither->toolTip().contains("schreibt 10 bit"), !c.applies)
        << dither->toolTip().toStdString();
  }
}

TEST_F(OutputPanelTest, PresetWarningShowsInAmberUntilTheNextPreset) {
  const QString text = "Die LUT dieses Presets ist nicht mehr da: Kalt.cube";
  EXPECT_FALSE(visible<QLabel>(text));
  Preset gone;
  gone.name = "Alt";
  gone.lutPath = (temp / "Weg" / "Kalt.cube").string();
  model->applyPreset(gone);
  auto* warning = visible<QLabel>(text);
  ASSERT_TRUE(warning);
  const QColor lightAmber = ui::brandAmber(panel->palette());
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), lightAmber);
  // The wrapped text gets its full height once the layout has settled.
  EXPECT_TRUE(waitFor(
      [&] { return warning->height() >= warning->heightForWidth(warning->width()); }, 2000));
  saveScreenshot(panel.get(), "output_panel_warning");
  {
    ApplicationPalette dark(darkPalette());
    const QColor darkAmber = ui::brandAmber(panel->palette());
    EXPECT_NE(darkAmber, lightAmber);
    EXPECT_EQ(warning->palette().color(QPalette::WindowText), darkAmber);
    saveScreenshot(panel.get(), "output_panel_warning_dark");
  }

  model->applyPreset(Preset{});
  EXPECT_FALSE(visible<QLabel>(text));
}

// A warning that names a long file (a settings copy "….conf.unlesbar-20270104-020041", a LUT
// deep in a share) wraps inside the column instead of running out of it and losing its end.
TEST_F(OutputPanelTest, LongFileNamesInAWarningWrapInsideTheColumn) {
  const std::string name = "Projekt_Kunde-A_Abnahme-2027-01-04.Fassung-3.Kalt.cube";
  Preset gone;
  gone.name = "Alt";
  gone.lutPath = (temp / "Weg" / name).string();
  model->applyPreset(gone);
  QLabel* warning = nullptr;
  for (auto* label : panel->findChildren<QLabel*>()) {
    if (label->isVisible() && label->text().contains("Projekt_")) warning = label;
  }
  ASSERT_TRUE(warning);
  ASSERT_TRUE(waitFor(
      [&] { return warning->height() >= warning->heightForWidth(warning->width()); }, 2000));
  // Every piece the wrap may not break must fit the label's width.
  const QStringList pieces =
      warning->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]")), Qt::SkipEmptyParts);
  for (const QString& piece : pieces) {
    EXPECT_LE(warning->fontMetrics().horizontalAdvance(piece), warning->contentsRect().width())
        << piece.toStdString();
  }
  QString shown = warning->text();
  shown.remove(QChar(0x200B));
  EXPECT_TRUE(shown.contains(QString::fromStdString(name))) << "the name itself is unchanged";
  saveScreenshot(panel.get(), "output_panel_warning_long_name");
}

TEST_F(OutputPanelTest, UnreadableStoredPresetsAreNamedInTheWarning) {
  model->setPresetsJSON(QStringLiteral("{kein JSON"));
  ASSERT_TRUE(model->presetStorageWarning());
  EXPECT_TRUE(visible<QLabel>(*model->presetStorageWarning()));
  model->setPresetsJSON(QString());
  EXPECT_FALSE(model->presetStorageWarning());
  for (auto* label : panel->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->isVisibleTo(panel.get()) && label->text().contains("presetsBackup"));
  }
}

}  // namespace
}  // namespace tonaldock::testing
