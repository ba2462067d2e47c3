#include "tonal_dock/main_window/main_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/drop_highlight.h"
#include "tonal_dock/main_window/escape_target.h"
#include "tonal_dock/main_window/file_list_view.h"
#include "tonal_dock/main_window/link_button.h"
#include "tonal_dock/main_window/output_panel.h"
#include "tonal_dock/main_window/preset_menu.h"
#include "tonal_dock/main_window/source_panel.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/prominent_button_style.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/main_window/wrapped_tool_tips.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {
namespace {

constexpr int kSidebarMin = 230, kSidebarIdeal = 270, kSidebarMax = 360;
constexpr int kInspectorMin = 280, kInspectorIdeal = 310, kInspectorMax = 380;

QString lastComponent(const model::OptionalPath& folder) {
  if (!folder) return {};
  auto path = *folder;
  if (!path.has_filename()) path = path.parent_path();  // "/clips/" names "clips"
  return model::toQString(path.filename());
}

// A drag the window takes: a non-empty list of local files or folders.
bool carriesFiles(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  const auto urls = mime->urls();
  return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

MainWindow::MainWindow(model::AppModel* model, QWidget* parent)
    : QMainWindow(parent), model_(model) {
  setObjectName(QStringLiteral("MainWindow"));
  setAcceptDrops(true);
  // For every window of the application, the settings and dialogs included.
  wrapLongToolTips();

  columns_ = new QSplitter(Qt::Horizontal, this);
  columns_->setChildrenCollapsible(false);
  sourcePanel_ = new SourcePanel(model_, columns_);
  detailColumn_ = new DetailColumn(model_, columns_);
  outputPanel_ = new OutputPanel(model_, columns_);
  // The side columns grow with a larger desktop font, so their labels keep their words.
  const auto scaled = [](int width) {
    return static_cast<int>(std::lround(width * systemFontScale()));
  };
  sourcePanel_->setMinimumWidth(scaled(kSidebarMin));
  sourcePanel_->setMaximumWidth(scaled(kSidebarMax));
  outputPanel_->setMinimumWidth(scaled(kInspectorMin));
  outputPanel_->setMaximumWidth(scaled(kInspectorMax));
  columns_->addWidget(sourcePanel_);
  columns_->addWidget(detailColumn_);
  columns_->addWidget(outputPanel_);
  columns_->setStretchFactor(0, 0);
  columns_->setStretchFactor(1, 1);
  columns_->setStretchFactor(2, 0);
  columns_->setSizes({scaled(kSidebarIdeal),
                      kDefaultSize.width() - scaled(kSidebarIdeal) - scaled(kInspectorIdeal),
                      scaled(kInspectorIdeal)});
  setCentralWidget(columns_);
  // Over the whole window, toolbar included; a child of the splitter would become a column.
  dropHighlight_ = new DropHighlight(this);

  buildToolbar();
  resize(kDefaultSize);

  using model::AppModel;
  connect(model_, &AppModel::sourceFolderChanged, this, &MainWindow::refreshTitle);
  connect(model_, &AppModel::destinationFolderChanged, this, &MainWindow::refreshDestination);
  for (auto signal : {&AppModel::sourceFolderChanged, &AppModel::filesChanged,
                      &AppModel::excludedFilesChanged, &AppModel::destinationFolderChanged,
                      &AppModel::lutErrorChanged, &AppModel::loadedLUTChanged,
                      &AppModel::watermarkErrorChanged, &AppModel::selectedLUTChanged,
                      &AppModel::outputPurposeChanged, &AppModel::burnInLUTChanged,
                      &AppModel::isRunningChanged}) {
    connect(model_, signal, this, &MainWindow::refreshRunButtons);
  }
  refreshTitle();
  refreshDestination();
  refreshRunButtons();
  followPalette(this, [this] { tintWithBrand(this); });
  // Drags are taken wherever they are over the window, also over a text field that would
  // otherwise swallow a dropped path as text.
  qApp->installEventFilter(this);
  // Whenever the clip list comes up, the keyboard starts there and not on the "Alle/Keine"
  // link above it, where Space would untick every clip.
  connect(model_, &AppModel::sourceFolderChanged, this, [this] { focusClipsNext_ = true; });
  connect(model_, &AppModel::filesChanged, this, &MainWindow::focusClipsIfIdle);
  // A control that goes away under the keyboard (a preset for previews hides "LUT
  // einbrennen") hands it to the next one in the chain, often a text field that then takes
  // the next keys with its text selected. The keyboard goes back to the clips instead.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (!old || !now || old->window() != this || now->window() != this || old->isVisible()) {
      return;
    }
    QWidget* list = sourcePanel_->fileList()->list();
    if (now != list && list->isVisibleTo(this)) list->setFocus(Qt::OtherFocusReason);
  });
}

void MainWindow::focusClipsIfIdle() {
  QWidget* list = sourcePanel_->fileList()->list();
  QWidget* focus = QApplication::focusWidget();
  // A new folder's clips take the keyboard unless the user is typing somewhere.
  const bool newFolder = std::exchange(focusClipsNext_, false) && escapeReachesWindow(this);
  const bool idle = newFolder || !focus || focus->window() != this || !focus->isVisible() ||
                    focus == sourcePanel_->fileList()->selectAllButton();
  if (idle && list->isVisibleTo(this)) list->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  focusClipsIfIdle();
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::buildToolbar() {
  auto* bar = addToolBar(tr("Werkzeugleiste"));
  bar->setObjectName(QStringLiteral("MainToolbar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->setIconSize(QSize(16, 16));

  bar->addAction(sourcePanel_->chooseFolderAction());
  // Toolbar buttons take the keyboard from Tab only: a click must not park a focus frame on
  // them, but the preset menu and "Ausgabe" have no other keyboard route. Made after the
  // columns, they close the focus ring after the output panel and so come first on the way
  // round, as they stand at the top of the window.
  const auto tabOnly = [](QWidget* button) { button->setFocusPolicy(Qt::TabFocus); };
  tabOnly(bar->widgetForAction(sourcePanel_->chooseFolderAction()));
  addAction(sourcePanel_->chooseFolderAction());  // Strg+O also while the toolbar is hidden

  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);

  destinationButton_ = new QToolButton(bar);
  destinationButton_->setObjectName(QStringLiteral("DestinationButton"));
  destinationButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  destinationButton_->setIcon(symbol(QStringLiteral("folder")));
  connect(destinationButton_, &QToolButton::clicked, model_,
          &model::AppModel::chooseDestinationFolder);
  tabOnly(destinationButton_);
  bar->addWidget(destinationButton_);

  presetMenu_ = new PresetMenu(model_, bar);
  tabOnly(presetMenu_);
  bar->addWidget(presetMenu_);

  startButton_ = new QPushButton(tr("Start"), bar);
  startButton_->setObjectName(QStringLiteral("StartButton"));
  startButton_->setStyle(ProminentButtonStyle::shared());
  connect(startButton_, &QPushButton::clicked, model_, &model::AppModel::startRender);
  cancelButton_ = new QPushButton(tr("Abbrechen"), bar);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  tabOnly(startButton_);
  tabOnly(cancelButton_);
  connect(cancelButton_, &QPushButton::clicked, this, &MainWindow::cancelBatch);
  // Both take the same slot; of equal height, the window does not move when they swap.
  const int slot = std::max(startButton_->sizeHint().height(), cancelButton_->sizeHint().height());
  startButton_->setFixedHeight(slot);
  cancelButton_->setFixedHeight(slot);
  startAction_ = bar->addWidget(startButton_);
  cancelAction_ = bar->addWidget(cancelButton_);

  // The shortcuts live on the window, so they work wherever the focus is.
  auto* start = new QAction(this);
  start->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  connect(start, &QAction::triggered, this, [this] {
    if (model_->canRender()) model_->startRender();
  });
  addAction(start);
  auto* cancel = new QAction(this);
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  new EscapeTarget(this);
  connect(cancel, &QAction::triggered, this, [this] {
    if (!escapeReachesWindow(this)) return;
    if (model_->isRunning()) {
      cancelBatch();
    } else if (model_->pendingRun()) {
      model_->cancelPendingRun();  // as the prompt's "Abbrechen"
    }
  });
  addAction(cancel);

  outputToggle_ = new QToolButton(bar);
  outputToggle_->setObjectName(QStringLiteral("OutputToggle"));
  outputToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  outputToggle_->setText(tr("Ausgabe"));
  outputToggle_->setIcon(symbol(QStringLiteral("sidebar.trailing")));
  outputToggle_->setToolTip(tr("Ausgabe-Einstellungen ein- oder ausblenden"));
  outputToggle_->setCheckable(true);
  outputToggle_->setChecked(showsOutput_);
  connect(outputToggle_, &QToolButton::clicked, this, [this] { setShowsOutput(!showsOutput_); });
  tabOnly(outputToggle_);
  bar->addWidget(outputToggle_);
}

void MainWindow::setShowsOutput(bool shows) {
  if (shows == showsOutput_) return;
  showsOutput_ = shows;
  outputPanel_->setVisible(shows);
  outputToggle_->setChecked(shows);
  emit showsOutputChanged();
}

void MainWindow::refreshTitle() {
  const QString folder = lastComponent(model_->sourceFolder());
  setWindowTitle(folder.isEmpty() ? QStringLiteral("tonal.dock")
                                  : folder + QStringLiteral(" — tonal.dock"));
}

void MainWindow::refreshDestination() {
  const auto& folder = model_->destinationFolder();
  destinationButton_->setText(folder ? lastComponent(folder) : tr("Zielordner wählen …"));
  destinationButton_->setToolTip(folder ? model::toQString(*folder)
                                        : tr("Hierhin werden die Vorschauen geschrieben."));
}

void MainWindow::refreshRunButtons() {
  const bool running = model_->isRunning();
  startAction_->setVisible(!running);
  cancelAction_->setVisible(running);
  const bool can = model_->canRender();
  startButton_->setEnabled(can);
  QString tip = can ? tr("Angewählte Clips rendern (Strg+↩)") : model_->renderBlockReason();
  // Start does not refuse a batch without a LUT, but says what it will make.
  if (const QString note = model_->missingLookNote(); can && !note.isEmpty()) {
    tip += QLatin1Char('\n') + note;
  }
  startButton_->setToolTip(tip);
}

void MainWindow::cancelBatch() {
  // Asks the batch to stop without waiting for it; the model reports the end as usual.
  if (const auto& coordinator = model_->coordinator()) coordinator->cancel();
}

void MainWindow::setDropTargeted(bool targeted) {
  if (targeted == isDropTargeted_) return;
  isDropTargeted_ = targeted;
  dropHighlight_->setVisible(targeted);
  if (targeted) dropHighlight_->raise();
  emit isDropTargetedChanged();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->window() == this) return handleDrag(event);
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::handleDrag(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!carriesFiles(drag->mimeData())) {
        drag->ignore();
        setDropTargeted(false);
        return true;
      }
      drag->acceptProposedAction();
      setDropTargeted(true);
      return true;
    }
    case QEvent::DragLeave:
      setDropTargeted(false);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      setDropTargeted(false);
      const auto urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>{};
      if (urls.isEmpty() || !carriesFiles(drop->mimeData())) {
        drop->ignore();
        return true;
      }
      // Several folders at once: the first one is opened, as a file manager would do.
      model_->openSourceFolder(model::toPath(urls.first().toLocalFile()));
      drop->acceptProposedAction();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tonaldock::ui
