#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tonal_dock/TonalDockApp/about_window.h"

namespace tonaldock::app {
namespace {

using testing::ApplicationPalette;
using testing::saveScreenshot;

QString labelText(const QWidget& window, const char* name) {
  auto* label = window.findChild<QLabel*>(QLatin1String(name));
  if (label) return label->text();
  QString all;
  if (auto* box = window.findChild<QWidget*>(QLatin1String(name))) {
    for (auto* l : box->findChildren<QLabel*>()) all += l->text() + "\n";
  }
  return all;
}

// The application's own icon from the source tree, as the installed program has it.
class WithApplicationIcon {
 public:
  WithApplicationIcon() : previous_(QApplication::windowIcon()) {
    const QDir root = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../.."));
    QApplication::setWindowIcon(
        QIcon(root.filePath(QStringLiteral("data/icons/hicolor/scalable/apps/tonal_dock.svg"))));
  }
  ~WithApplicationIcon() { QApplication::setWindowIcon(previous_); }

 private:
  QIcon previous_;
};

TEST(AboutWindow, VersionLineShowsADashForAMissingPart) {
  struct Case {
    const char* version;
    const char* build;
    const char* line;
  };
  for (const Case& c : {Case{"1.2.0", "57", "Version 1.2.0 (57)"},
                        Case{"1.2.0", "", "Version 1.2.0 (—)"},
                        Case{"", "", "Version — (—)"}}) {
    EXPECT_EQ(AboutWindow::versionLine(c.version, c.build), QString::fromUtf8(c.line));
  }
  AboutWindow window({"0.1.0", "", "updates.example.org"});
  auto* line = window.findChild<QLabel*>(QStringLiteral("versionLine"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QString::fromUtf8("Version 0.1.0 (—)"));
  EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse) << "the user copies it";
}

TEST(AboutWindow, TellsWhatItDoesAndWhatItSends) {
  AboutWindow window({"0.1.0", "12", "updates.example.org"});
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Über tonal.dock"));
  EXPECT_EQ(window.size(), QSize(460, 560));
  const QStringList texts = testing::visibleTexts(&window);
  for (const char* wanted : {"tonal.dock", "Anbieter", "Datenschutz", "Hinweise"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(wanted))) << wanted;
  }
  EXPECT_TRUE(texts.join('\n').contains(QString::fromUtf8("Versieht Proxy-Videos stapelweise")));

  const QString privacy = labelText(window, "privacy");
  EXPECT_TRUE(privacy.contains(QString::fromUtf8(
      "tonal.dock verarbeitet alle Videos ausschließlich auf diesem Rechner.")));
  EXPECT_TRUE(privacy.contains("updates.example.org")) << privacy.toStdString();

  const QString notes = labelText(window, "notes");
  EXPECT_TRUE(notes.contains("tonal.dock bringt keine LUTs mit."));
  for (const char* library : {"FFmpeg", "libx264", "libx265", "Qt ", "FreeType", "ICU",
                              "nlohmann/json", "GPL-3.0-or-later"}) {
    EXPECT_TRUE(notes.contains(QLatin1String(library))) << library;
  }
  EXPECT_TRUE(notes.contains(QStringLiteral("Qt %1").arg(qVersion()))) << "the running Qt";
}

TEST(AboutWindow, SaysWhenThisBuildHasNoUpdateCheck) {
  AboutWindow window({"0.1.0", "", ""});
  const QString privacy = labelText(window, "privacy");
  EXPECT_TRUE(privacy.contains("nicht eingebaut")) << privacy.toStdString();
  EXPECT_FALSE(privacy.contains("IP-Adresse"));
}

TEST(AboutWindow, ScrollsWhenTheTextsAreLongerThanTheWindow) {
  AboutWindow window({"0.1.0", "12", "updates.example.org"});
  QFont large = window.font();
  large.setPixelSize(22);
  for (auto* label : window.findChildren<QLabel*>()) label->setFont(large);
  window.show();
  QApplication::processEvents();
  auto* scroll = window.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(window.size(), QSize(460, 560)) << "the window keeps its size";
}

TEST(AboutWindow, Screenshots) {
  WithApplicationIcon icon;
  {
    AboutWindow window({"0.1.0", "", "updates.tonaldock.example"});
    saveScreenshot(&window, "about_window");
    // The notes at the end, where the library list wraps.
    auto* bar = window.findChild<QScrollArea*>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    saveScreenshot(&window, "about_window_notes");
  }
  ApplicationPalette dark(testing::darkPalette());
  AboutWindow window({"0.1.0", "42", "updates.tonaldock.example"});
  saveScreenshot(&window, "about_window_dark");
}

}  // namespace
}  // namespace tonaldock::app
