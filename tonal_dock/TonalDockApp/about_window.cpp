#include "tonal_dock/TonalDockApp/about_window.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QtGlobal>
#include <QVBoxLayout>

#include "TonalDockCore/library_versions.h"
#include "tonal_dock/TonalDockApp/version_info.h"
#include "tonal_dock/main_window/close_shortcuts.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"

namespace tonaldock::app {

using namespace tonaldock::ui;

namespace {

constexpr int kIconSize = 72;

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  return label;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = textLabel(text, font, parent);
  followPalette(label, [label] { setTextColor(label, secondaryText(label->palette())); });
  return label;
}

// A hairline between two items, in the separator colour of the current palette.
QFrame* hairline(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  line->setAutoFillBackground(true);
  followPalette(line, [line] {
    QPalette p = line->palette();
    p.setColor(QPalette::Window, separator(p));
    line->setPalette(p);
  });
  return line;
}

// A heading above its text, with the given space between them.
QWidget* section(const QString& heading, const QList<QWidget*>& content, int spacing,
                 QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->addWidget(textLabel(heading, headlineFont(), box));
  for (QWidget* w : content) {
    w->setParent(box);
    layout->addWidget(w);
  }
  return box;
}

QString dashIfEmpty(const QString& text) {
  return text.trimmed().isEmpty() ? QStringLiteral("—") : text.trimmed();
}

}  // namespace

AboutWindow::BuildFacts AboutWindow::BuildFacts::ofThisBuild() {
  return {app::marketingVersion(), app::buildNumber(), app::updateFeedUrl().host()};
}

AboutWindow::AboutWindow(QWidget* parent) : AboutWindow(BuildFacts::ofThisBuild(), parent) {}

AboutWindow::AboutWindow(const BuildFacts& facts, QWidget* parent) : QWidget(parent) {
  setWindowTitle(tr("Über tonal.dock"));
  setFixedSize(460, 560);
  ui::addCloseShortcuts(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(scroll);

  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("aboutContent"));
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(20);

  // Header: icon beside name and version.
  auto* header = new QWidget(content);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(16);
  icon_ = new QLabel(header);
  icon_->setFixedSize(kIconSize, kIconSize);
  headerRow->addWidget(icon_, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* name = new QLabel(QStringLiteral("tonal.dock"), header);
  name->setFont(systemFont(26, QFont::DemiBold));
  titles->addWidget(name);
  auto* version = secondaryLabel(versionLine(facts.version, facts.buildNumber), calloutFont(),
                                 header);
  version->setObjectName(QStringLiteral("versionLine"));
  version->setWordWrap(false);
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  version->setCursor(Qt::IBeamCursor);
  titles->addWidget(version);
  titles->addStretch(1);
  headerRow->addLayout(titles, 1);

  auto* description = textLabel(
      tr("Versieht Proxy-Videos stapelweise mit einer 3D-LUT und gibt sie web-tauglich aus — "
         "damit Kunden und Kollegen bei der Freigabe sehen, wie das Log-Material gemeint ist."),
      calloutFont(), content);

  auto* provider = section(
      tr("Anbieter"),
      {textLabel(tr("tonal.dock wird von seinen Entwicklern als freie Software bereitgestellt."),
                 calloutFont(), nullptr),
       textLabel(tr("Sie dürfen es unter den Bedingungen der GNU General Public License, "
                    "Version 3 oder später, weitergeben und verändern. tonal.dock wird ohne "
                    "jede Gewährleistung bereitgestellt; der Lizenztext liegt dem Programm "
                    "bei."),
                 calloutFont(), nullptr)},
      10, content);

  const QString updateParagraph =
      facts.updateHost.isEmpty()
          ? tr("In dieser Ausgabe von tonal.dock ist die Suche nach Updates nicht eingebaut: "
               "Es wird keine Verbindung zu einem Update-Server aufgenommen.")
          : tr("Einzige Ausnahme ist die Suche nach Updates: Ist sie in den Einstellungen "
               "eingeschaltet oder suchen Sie selbst nach Updates, lädt tonal.dock die "
               "Versionsliste von %1 und übermittelt dabei die IP-Adresse dieses Rechners. Ist "
               "sie ausgeschaltet, geschieht das beim Start nicht.")
                .arg(facts.updateHost);
  auto* privacy = section(
      tr("Datenschutz"),
      {textLabel(tr("tonal.dock verarbeitet alle Videos ausschließlich auf diesem Rechner. Es "
                    "werden keine Dateien, Nutzungsdaten oder Fehlerberichte übertragen, und es "
                    "findet keine Registrierung statt.") +
                     QStringLiteral("\n\n") + updateParagraph,
                 calloutFont(), nullptr)},
      6, content);
  privacy->setObjectName(QStringLiteral("privacy"));

  const LibraryVersions libraries = libraryVersions();
  const bool withX26x = libraries.hasX264 && libraries.hasX265;
  const QString ffmpeg =
      withX26x ? tr("FFmpeg %1 mit libx264 und libx265 (in dieser Zusammenstellung GPL-2.0 oder "
                    "später; FFmpeg selbst LGPL-2.1 oder später)")
                     .arg(QString::fromStdString(libraries.ffmpeg))
               : tr("FFmpeg %1 (LGPL-2.1 oder später bzw. GPL-2.0 oder später)")
                     .arg(QString::fromStdString(libraries.ffmpeg));
  const QString licence =
      withX26x ? tr("Weil FFmpeg hier mit x264 und x265 gebaut ist, steht tonal.dock als Ganzes "
                    "unter der GNU General Public License, Version 3 oder später "
                    "(GPL-3.0-or-later).")
               : tr("tonal.dock als Ganzes steht unter der GNU General Public License, Version 3 "
                    "oder später (GPL-3.0-or-later).");
  const QString componentsParagraph =
      tr("Die Suche nach Updates erledigt tonal.dock selbst mit Qt; ein fremdes Update-Framework "
         "ist nicht eingebaut. Daneben verwendet es nur Bestandteile des Betriebssystems und "
         "diese Bibliotheken: %1, Qt %2 (LGPL-3.0), FreeType %3 (FreeType-Lizenz bzw. GPL-2.0), "
         "ICU %4 (Unicode-Lizenz) und nlohmann/json %5 (MIT).")
          .arg(ffmpeg, QString::fromLatin1(qVersion()),
               QString::fromStdString(libraries.freetype), QString::fromStdString(libraries.icu),
               QString::fromStdString(libraries.json)) +
      QLatin1Char(' ') + licence;
  auto* notes = section(
      tr("Hinweise"),
      {secondaryLabel(tr("tonal.dock bringt keine LUTs mit. Die Farbprofile der "
                         "Kamerahersteller unterliegen deren Lizenzbedingungen und sind nicht "
                         "frei weitergebbar — sie werden aus den selbst hinterlegten Ordnern "
                         "gelesen.") +
                          QStringLiteral("\n\n") + componentsParagraph,
                      captionFont(), nullptr)},
      6, content);
  notes->setObjectName(QStringLiteral("notes"));

  const QList<QWidget*> items = {header, description, provider, privacy, notes};
  for (int i = 0; i < items.size(); ++i) {
    if (i > 0) stack->addWidget(hairline(content));
    stack->addWidget(items[i]);
  }
  stack->addStretch(1);
  scroll->setWidget(content);

  followPalette(this, [this] {
    tintWithBrand(this);
    refreshIcon();
  });
}

QString AboutWindow::versionLine(const QString& version, const QString& buildNumber) {
  return tr("Version %1 (%2)").arg(dashIfEmpty(version), dashIfEmpty(buildNumber));
}

void AboutWindow::refreshIcon() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("tonal_dock"));
  icon_->setPixmap(icon.isNull() ? QPixmap()
                                 : icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
}

}  // namespace tonaldock::app
