#include "tonal_dock/main_window/file_list_view.h"

#include <algorithm>
#include <cmath>

#include <QAbstractListModel>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "TonalDockCore/localization.h"
#include "tonal_dock/main_window/elided_label.h"
#include "tonal_dock/main_window/file_row.h"
#include "tonal_dock/main_window/link_button.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

namespace {

// 28 at the designed font size; taller with a larger desktop font.
int rowHeight() { return static_cast<int>(std::lround(28 * systemFontScale())); }
// Rows and their selection sit this far inside the list, as in a sidebar.
constexpr int kInset = 8;

// Paints only the rounded selection behind a row; the row widget on top draws the content.
class RowBackground : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, rowHeight()};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex&) const override {
    if (!(option.state & QStyle::State_Selected)) return;
    const QPalette& palette = option.palette;
    // The highlight while the list has the keyboard, a neutral fill otherwise, faint enough
    // that the row keeps its own text colours either way.
    QColor fill = quaternaryFill(palette);
    if (option.widget && option.widget->hasFocus()) {
      fill = palette.color(QPalette::Active, QPalette::Highlight);
      fill.setAlphaF(isDark(palette) ? 0.45f : 0.28f);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(kInset, 1, -kInset, -1), 5, 5);
    painter->restore();
  }
};

QString lastComponent(const model::OptionalPath& folder) {
  if (!folder) return {};
  auto name = folder->filename();
  if (name.empty()) name = folder->parent_path().filename();  // "/clips/" names "clips"
  return model::toQString(name);
}

}  // namespace

// The clips as rows of an item view: only their number and names (for type-ahead and
// accessibility); everything else a row shows comes from the model through FileRow.
class FileListView::ClipModel : public QAbstractListModel {
 public:
  ClipModel(model::AppModel* model, QObject* parent)
      : QAbstractListModel(parent), model_(model) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : count_;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const auto& files = model_->files();
    if (!index.isValid() || index.row() >= static_cast<int>(files.size())) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      return QString::fromStdString(files[static_cast<std::size_t>(index.row())].basename());
    }
    return {};
  }

  void reload() {
    beginResetModel();
    count_ = static_cast<int>(model_->files().size());
    endResetModel();
  }

 private:
  model::AppModel* model_;
  int count_ = 0;  // the rows the view knows of, until the next reload
};

FileListView::FileListView(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      clips_(new ClipModel(model, this)),
      folderName_(new ElidedLabel(Qt::ElideMiddle, this)),
      selectAll_(new LinkButton(QString(), this)),
      list_(new QListView(this)),
      nothingFound_(new QLabel(tr("Nichts gefunden"), this)),
      hiddenRow_(new QWidget(this)),
      hiddenText_(new QLabel(hiddenRow_)),
      showAll_(new LinkButton(tr("Alle Clips zeigen"), hiddenRow_)) {
  folderName_->setObjectName(QStringLiteral("folderName"));
  folderName_->setFont(systemFont(11, QFont::DemiBold));
  selectAll_->setObjectName(QStringLiteral("selectAll"));
  selectAll_->setFont(captionFont());
  // The header keeps its height without the button, so the rows do not jump when it comes.
  QSizePolicy keepSpace = selectAll_->sizePolicy();
  keepSpace.setRetainSizeWhenHidden(true);
  selectAll_->setSizePolicy(keepSpace);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(14, 8, 14, 4);
  header->setSpacing(6);
  header->addWidget(folderName_, 1);
  header->addWidget(selectAll_);

  list_->setModel(clips_);
  list_->setItemDelegate(new RowBackground(list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->viewport()->setAutoFillBackground(false);
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->verticalScrollBar()->setSingleStep(rowHeight() / 2);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setAccessibleName(tr("Clips"));
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);

  nothingFound_->setObjectName(QStringLiteral("nothingFound"));
  nothingFound_->setFont(calloutFont());
  nothingFound_->setAlignment(Qt::AlignCenter);
  nothingFound_->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* body = new QGridLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(list_, 0, 0);
  body->addWidget(nothingFound_, 0, 0, Qt::AlignCenter);

  hiddenRow_->setObjectName(QStringLiteral("hiddenClips"));
  hiddenText_->setFont(captionFont());
  showAll_->setFont(captionFont());
  showAll_->setToolTip(tr("Schaltet „Nur Proxies“ aus und listet auch das Originalmaterial."));
  hiddenLine_ = new QBoxLayout(QBoxLayout::LeftToRight, hiddenRow_);
  hiddenLine_->setContentsMargins(14, 4, 14, 6);
  hiddenLine_->setSpacing(0);
  hiddenLine_->addWidget(hiddenText_, 0, Qt::AlignLeft);
  hiddenDash_ = new QLabel(QStringLiteral(" – "), hiddenRow_);
  hiddenLine_->addWidget(hiddenDash_, 0, Qt::AlignLeft);
  hiddenLine_->addWidget(showAll_, 0, Qt::AlignLeft);
  hiddenLine_->addStretch(1);
  for (auto* label : hiddenRow_->findChildren<QLabel*>()) label->setFont(captionFont());
  hiddenRow_->installEventFilter(this);
  connect(showAll_, &QAbstractButton::clicked, model_, [this] { model_->showAllClips(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addLayout(body, 1);
  layout->addWidget(hiddenRow_);

  connect(selectAll_, &QAbstractButton::clicked, this, [this] {
    const auto readable = model_->readableFiles().size();
    model_->setAllIncluded(model_->selectedFiles().size() != readable);
  });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &FileListView::refreshRows);
  connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &FileListView::refreshRows);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FileListView::selectionDidChange);

  connect(model_, &model::AppModel::filesChanged, this, &FileListView::filesDidChange);
  connect(model_, &model::AppModel::sourceFolderChanged, this, &FileListView::refreshHeader);
  connect(model_, &model::AppModel::hiddenClipCountChanged, this,
          &FileListView::refreshHiddenClips);
  connect(model_, &model::AppModel::excludedFilesChanged, this, [this] {
    refreshSelectAll();
    refreshRows();
  });
  connect(model_, &model::AppModel::isRunningChanged, this, [this] {
    refreshSelectAll();
    refreshRows();
  });
  connect(model_, &model::AppModel::selectedFileChanged, this,
          &FileListView::showModelSelection);
  connect(model_->progress(), &model::BatchProgress::statesChanged, this,
          &FileListView::refreshRows);
  connect(model_->progress(), &model::BatchProgress::statesChanged, this,
          &FileListView::followRunningClip);

  followPalette(this, [this] { applyColours(); });
  refreshHeader();
  filesDidChange();
}

FileListView::~FileListView() {
  // The list is deleted with the children of QWidget, after this class is gone; whatever it
  // signals on the way out must not reach the slots here.
  list_->selectionModel()->disconnect(this);
  list_->verticalScrollBar()->disconnect(this);
  list_->removeEventFilter(this);
  list_->viewport()->removeEventFilter(this);
}

FileRow* FileListView::rowFor(const std::filesystem::path& url) const {
  for (FileRow* row : rows_) {
    if (row->isVisibleTo(list_->viewport()) && row->file() && row->file()->url == url) return row;
  }
  return nullptr;
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) {
    refreshRows();
  } else if (watched == hiddenRow_ && event->type() == QEvent::Resize) {
    arrangeHiddenClips();
  } else if (watched == list_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      toggleCurrent();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FileListView::filesDidChange() {
  showingModelSelection_ = true;
  clips_->reload();
  showingModelSelection_ = false;
  nothingFound_->setVisible(model_->files().empty());
  refreshHiddenClips();
  refreshSelectAll();
  refreshRows();
  showModelSelection();
}

void FileListView::refreshHiddenClips() {
  const std::size_t hidden = model_->hiddenClipCount();
  hiddenRow_->setVisible(hidden > 0);
  hiddenText_->setText(QString::fromStdString(
      fillIn(localizedPlural("%1 Original ausgeblendet", "%1 Originale ausgeblendet", hidden),
             {std::to_string(hidden)})));
  // Readable clips are there, only filtered out: the empty list must not claim otherwise.
  nothingFound_->setText(hidden > 0 ? tr("Keine Proxies gefunden") : tr("Nichts gefunden"));
  arrangeHiddenClips();
}

void FileListView::arrangeHiddenClips() {
  // On one line while it fits, else the link goes below the count: squeezed into one line,
  // the count lost its last letters ("2 Originale ausgeblende –").
  const QMargins margins = hiddenLine_->contentsMargins();
  const int oneLine = margins.left() + hiddenText_->sizeHint().width() +
                      hiddenDash_->sizeHint().width() + showAll_->sizeHint().width() +
                      margins.right();
  const bool fits = hiddenRow_->width() >= oneLine;
  hiddenDash_->setVisible(fits);
  hiddenLine_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void FileListView::refreshHeader() { folderName_->setText(lastComponent(model_->sourceFolder())); }

void FileListView::refreshSelectAll() {
  // Counted in place: the derived lists would copy every clip on each tick of a box.
  std::size_t readable = 0, selected = 0;
  const auto& excluded = model_->excludedFiles();
  for (const auto& file : model_->files()) {
    if (file.unavailable) continue;
    ++readable;
    if (!excluded.contains(file.url)) ++selected;
  }
  selectAll_->setVisible(readable > 0);
  const bool all = selected == readable;
  selectAll_->setText(all ? tr("Keine") : tr("Alle"));
  selectAll_->setToolTip(all ? tr("Alle Clips abwählen") : tr("Alle Clips anwählen"));
  selectAll_->setEnabled(!model_->isRunning());
  selectAll_->updateGeometry();
}

void FileListView::refreshRows() {
  QWidget* viewport = list_->viewport();
  const auto& files = model_->files();
  const int count = std::min(clips_->rowCount({}), static_cast<int>(files.size()));
  const int height = viewport->height();
  const std::size_t needed = static_cast<std::size_t>(std::max(height, 0) / rowHeight() + 2);
  while (rows_.size() < needed) {
    auto* row = new FileRow(model_, viewport);
    row->hide();
    rows_.push_back(row);
  }

  // Row r always goes to the same widget while the pool keeps its size, so scrolling by a row
  // rebinds one widget and only moves the others.
  std::vector<bool> used(rows_.size(), false);
  QModelIndex first = count > 0 ? list_->indexAt(QPoint(kInset, 0)) : QModelIndex();
  if (count > 0 && !first.isValid()) {
    // The view lays its items out later than the rows arrive (a new folder, a resize): asked
    // now, it answers from the old layout, and the rows would stay hidden until the next
    // resize. Laid out at once, it answers for the rows it has.
    list_->doItemsLayout();
    first = list_->indexAt(QPoint(kInset, 0));
  }
  if (first.isValid()) {
    const auto& states = model_->progress()->states();
    const auto& excluded = model_->excludedFiles();
    const bool running = model_->isRunning();
    for (int r = first.row(); r < count; ++r) {
      const QRect cell = list_->visualRect(clips_->index(r));
      if (cell.top() >= height) break;
      const std::size_t slot = static_cast<std::size_t>(r) % rows_.size();
      if (used[slot]) break;  // more rows in sight than the pool holds; the next resize grows it
      used[slot] = true;
      const MediaFile& file = files[static_cast<std::size_t>(r)];
      const auto state = states.find(file.url);
      FileRow* row = rows_[slot];
      row->setContent(file,
                      state == states.end() ? std::nullopt : std::optional<JobState>(state->second),
                      running, !file.unavailable && !excluded.contains(file.url));
      row->setGeometry(kInset, cell.top(), viewport->width() - 2 * kInset, cell.height());
      row->show();
    }
  }
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    if (!used[slot]) rows_[slot]->hide();
  }
}

void FileListView::followRunningClip() {
  if (!model_->isRunning()) {
    followed_.reset();
    return;
  }
  const auto& states = model_->progress()->states();
  const auto& files = model_->files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto state = states.find(files[i].url);
    if (state == states.end() || state->second.kind() != JobState::Kind::running) continue;
    // Scrolls once per clip, so the user can still look elsewhere while it renders.
    if (followed_ != files[i].url) {
      followed_ = files[i].url;
      list_->scrollTo(clips_->index(static_cast<int>(i)), QAbstractItemView::EnsureVisible);
    }
    return;
  }
}

void FileListView::showModelSelection() {
  const auto& selected = model_->selectedFile();
  const auto& files = model_->files();
  QModelIndex index;
  if (selected) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const MediaFile& file) {
      return file.url == selected->url;
    });
    if (found != files.end()) index = clips_->index(static_cast<int>(found - files.begin()));
  }
  showingModelSelection_ = true;
  if (index.isValid()) {
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index);
  } else {
    list_->selectionModel()->clear();
  }
  showingModelSelection_ = false;
}

void FileListView::selectionDidChange() {
  if (showingModelSelection_) return;
  const auto rows = list_->selectionModel()->selectedRows();
  const auto& files = model_->files();
  if (rows.isEmpty()) {
    model_->setSelectedFile(std::nullopt);
    return;
  }
  const auto row = static_cast<std::size_t>(rows.first().row());
  if (row < files.size()) model_->setSelectedFile(files[row]);
}

void FileListView::toggleCurrent() {
  const QModelIndex current = list_->currentIndex();
  const auto& files = model_->files();
  if (!current.isValid() || model_->isRunning()) return;
  const auto row = static_cast<std::size_t>(current.row());
  if (row >= files.size() || files[row].unavailable) return;
  const MediaFile file = files[row];
  model_->setIncluded(file, model_->excludedFiles().contains(file.url));
}

void FileListView::applyColours() {
  setTextColor(folderName_, secondaryText(palette()));
  setTextColor(nothingFound_, secondaryText(palette()));
  for (auto* label : hiddenRow_->findChildren<QLabel*>()) setTextColor(label, secondaryText(palette()));
}

}  // namespace tonaldock::ui
