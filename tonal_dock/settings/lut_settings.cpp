#include "tonal_dock/settings/lut_settings.h"

#include <system_error>
#include <utility>

#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TonalDockCore/localization.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/settings/form_section.h"
#include "tonal_dock/settings/lut_folder_list.h"

namespace tonaldock::ui {

namespace {

bool somethingAt(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

LUTSettings::PathProbe& pathProbe() {
  static LUTSettings::PathProbe probe = somethingAt;
  return probe;
}

std::filesystem::path resolveFolder() {
  return std::filesystem::path(std::string(LUTLibrary::resolveLUTPath));
}

}  // namespace

LUTSettings::PathProbe LUTSettings::setPathProbe(PathProbe probe) {
  PathProbe previous = std::move(pathProbe());
  pathProbe() = probe ? std::move(probe) : PathProbe(somethingAt);
  return previous;
}

LUTSettings::LUTSettings(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      folderList_(new LUTFolderList(model, this)),
      addFolder_(new QPushButton(tr("Ordner hinzufügen…"), this)),
      resolve_(new QPushButton(tr("Resolve-Ordner"), this)),
      count_(new QLabel(this)),
      note_(new QLabel(this)),
      watcher_(new QFileSystemWatcher(this)),
      lookAgain_(new QTimer(this)) {
  auto* section = new FormSection(tr("LUT-Ordner"), this);

  addFolder_->setObjectName(QStringLiteral("addFolder"));
  addFolder_->setAutoDefault(false);
  resolve_->setObjectName(QStringLiteral("addResolveFolder"));
  resolve_->setAutoDefault(false);
  resolve_->setToolTip(model::toQString(resolveFolder()));
  count_->setObjectName(QStringLiteral("lutCount"));
  count_->setFont(monospacedDigits(captionFont()));
  note_->setObjectName(QStringLiteral("note"));
  note_->setFont(captionFont());
  note_->setWordWrap(true);
  note_->setText(
      tr("Die App bringt keine LUTs mit — Hersteller-LUTs sind nicht frei weiterverteilbar. "
         "Gelesen werden .cube-Dateien mit 3D- oder 1D-Tabelle."));

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  buttons->addWidget(addFolder_, 0, Qt::AlignVCenter);
  buttons->addWidget(resolve_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  buttons->addWidget(count_, 0, Qt::AlignVCenter);

  section->content()->addWidget(folderList_);
  section->content()->addLayout(buttons);
  section->content()->addWidget(note_);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(20, 16, 20, 16);
  page->setSpacing(0);
  page->addWidget(section);
  page->addStretch(1);

  connect(addFolder_, &QPushButton::clicked, model_, [this] { model_->addLUTFolder(); });
  connect(resolve_, &QPushButton::clicked, model_, [this] { model_->addResolveLUTFolder(); });
  connect(model_, &model::AppModel::lutEntriesChanged, this, [this] {
    refreshCount();
    folderList_->refreshPresence();  // a new index is a new look at the folders
  });
  connect(model_, &model::AppModel::lutFolderPathsChanged, this, [this] {
    if (isVisible()) watchFolders();
  });
  // A deletion or a copy touches the folder many times; one look once it has settled.
  lookAgain_->setSingleShot(true);
  lookAgain_->setInterval(150);
  connect(lookAgain_, &QTimer::timeout, this, &LUTSettings::refreshFromDisk);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    for (const auto& folder : model_->lutFolderURLs()) {
      if (model::toQString(folder) == path) contentsChanged_ = true;
    }
    lookAgain_->start();
  });

  refreshCount();
  refreshResolve();
  followPalette(this, [this] { applyColours(); });
}

void LUTSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Resolve may have been installed, a volume mounted or a folder deleted while the window
  // was closed or the other tab was in front.
  refreshFromDisk();
}

void LUTSettings::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  lookAgain_->stop();
  if (const QStringList watched = watcher_->directories(); !watched.isEmpty()) {
    watcher_->removePaths(watched);
  }
}

void LUTSettings::refreshFromDisk() {
  refreshResolve();
  const bool cameOrWent = folderList_->refreshPresence();
  // The count is the index's; a folder that went still counted its LUTs until indexed again.
  if (cameOrWent || std::exchange(contentsChanged_, false)) model_->reloadLUTLibrary();
  if (isVisible()) watchFolders();
}

void LUTSettings::watchFolders() {
  QStringList wanted;
  for (const auto& folder : model_->lutFolderURLs()) {
    // The folder itself for its LUTs, the one it lies in for the folder coming back.
    for (const auto& path : {folder, folder.parent_path()}) {
      if (somethingAt(path) && !wanted.contains(model::toQString(path))) {
        wanted << model::toQString(path);
      }
    }
  }
  QStringList stale;
  for (const QString& path : watcher_->directories()) {
    if (!wanted.contains(path)) stale << path;
  }
  if (!stale.isEmpty()) watcher_->removePaths(stale);
  QStringList added;
  for (const QString& path : wanted) {
    if (!watcher_->directories().contains(path)) added << path;
  }
  if (!added.isEmpty()) watcher_->addPaths(added);
}

void LUTSettings::refreshCount() {
  const auto count = model_->lutEntries().size();
  count_->setText(QString::fromStdString(
      fillIn(localizedPlural("%1 LUT", "%1 LUTs", count), {std::to_string(count)})));
}

void LUTSettings::refreshResolve() { resolve_->setVisible(pathProbe()(resolveFolder())); }

void LUTSettings::applyColours() {
  const QColor secondary = secondaryText(palette());
  setTextColor(count_, secondary);
  setTextColor(note_, secondary);
}

}  // namespace tonaldock::ui
