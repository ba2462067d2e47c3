#include "tonal_dock/main_window/file_row.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>

#include "TonalDockCore/batch/status_texts.h"
#include "tonal_dock/main_window/circular_progress.h"
#include "tonal_dock/main_window/elided_label.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {

namespace {

constexpr int kOrientationSize = 12;  // the caption2 text size, as a symbol
constexpr int kStateSize = 14;
const char* const kSymbolProperty = "symbol";
const char* const kColourProperty = "symbolColour";

QLabel* makeSymbolLabel(QWidget* parent, int size) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

FileRow::FileRow(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      include_(new QCheckBox(this)),
      name_(new ElidedLabel(Qt::ElideMiddle, this)),
      warning_(makeSymbolLabel(this, kStateSize)),
      orientation_(makeSymbolLabel(this, kOrientationSize)),
      resolution_(new QLabel(this)),
      stateIcon_(makeSymbolLabel(this, kStateSize)),
      progress_(new CircularProgress(kStateSize, this)) {
  include_->setObjectName(QStringLiteral("include"));
  include_->setAccessibleName(tr("Rendern"));
  // The list keeps the keyboard: Space there ticks the current row. A box that could take the
  // focus would carry it to another clip when the row is reused while scrolling.
  include_->setFocusPolicy(Qt::NoFocus);
  name_->setObjectName(QStringLiteral("name"));
  name_->setFont(bodyFont());
  warning_->setObjectName(QStringLiteral("unavailable"));
  orientation_->setObjectName(QStringLiteral("orientation"));
  resolution_->setObjectName(QStringLiteral("resolution"));
  resolution_->setFont(monospacedDigits(captionFont()));
  stateIcon_->setObjectName(QStringLiteral("stateIcon"));
  progress_->setObjectName(QStringLiteral("progress"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(6);
  layout->addWidget(include_);
  // The name takes the free width, so the gap before the symbols grows with the row; the
  // spacing keeps at least 6 pixels between them.
  layout->addWidget(name_, 1);
  layout->addWidget(warning_);
  layout->addWidget(orientation_);
  layout->addWidget(resolution_);
  layout->addWidget(stateIcon_);
  layout->addWidget(progress_);

  connect(include_, &QCheckBox::toggled, this, [this](bool included) {
    if (file_) model_->setIncluded(*file_, included);
  });

  for (QWidget* part : std::initializer_list<QWidget*>{warning_, orientation_, resolution_,
                                                      stateIcon_, progress_})
    part->hide();
}

void FileRow::setContent(const MediaFile& file, const std::optional<JobState>& state,
                         bool isLocked, bool isIncluded) {
  const bool sameFile = file_ && *file_ == file;
  if (sameFile && state_ == state && isLocked_ == isLocked && isIncluded_ == isIncluded) return;
  if (!sameFile) file_ = file;
  state_ = state;
  isLocked_ = isLocked;
  isIncluded_ = isIncluded;
  refresh();
}

QString FileRow::orientationSymbol() const {
  return orientation_->isVisibleTo(this) ? orientation_->property(kSymbolProperty).toString()
                                         : QString();
}

QString FileRow::stateSymbol() const {
  return stateIcon_->isVisibleTo(this) ? stateIcon_->property(kSymbolProperty).toString()
                                       : QString();
}

void FileRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && file_) applyColours();
}

void FileRow::refresh() {
  const MediaFile& file = *file_;
  const bool unavailable = file.unavailable.has_value();

  {
    const QSignalBlocker quiet(include_);
    include_->setChecked(isIncluded_);
  }
  include_->setEnabled(!unavailable && !isLocked_);
  include_->setToolTip(unavailable ? tr("Nicht lesbar — wird nicht gerendert")
                                   : tr("Diesen Clip rendern"));
  name_->setText(QString::fromStdString(file.basename()));

  warning_->setVisible(unavailable);
  orientation_->setVisible(!unavailable);
  resolution_->setVisible(!unavailable);
  if (unavailable) {
    warning_->setToolTip(QString::fromStdString(*file.unavailable));
  } else {
    const QString orientation = QString::fromStdString(file.orientationLabel());
    const QString resolution = QString::fromStdString(file.resolutionLabel());
    orientation_->setToolTip(orientation);
    resolution_->setText(resolution);
    QString detail = resolution + QStringLiteral(", ") + orientation;
    if (file.matchedRule) {
      detail += tr(" — erkannt über: ") + QString::fromStdString(label(*file.matchedRule));
    }
    resolution_->setToolTip(detail);
  }
  refreshState();
  applyColours();
}

void FileRow::refreshState() {
  const bool shown = state_ && !file_->unavailable;
  const bool running = shown && state_->kind() == JobState::Kind::running;
  progress_->setVisible(running);
  stateIcon_->setVisible(shown && !running);
  if (!shown) return;
  if (running) {
    progress_->setValue(state_->fraction());
    progress_->setToolTip(QString::fromStdString(percentText(state_->fraction())));
    return;
  }
  switch (state_->kind()) {
    case JobState::Kind::failed:
    case JobState::Kind::skipped:
      stateIcon_->setToolTip(QString::fromStdString(state_->reason()));
      break;
    default:
      stateIcon_->setToolTip({});
      break;
  }
}

void FileRow::applyColours() {
  const QPalette& colours = palette();
  const QColor secondary = secondaryText(colours);
  const bool unavailable = file_->unavailable.has_value();
  setTextColor(name_, !unavailable && isIncluded_ ? primaryText(colours) : secondary);
  setTextColor(resolution_, secondary);
  if (unavailable) {
    setSymbol(warning_, QStringLiteral("exclamationmark.triangle"), kStateSize, secondary);
  } else {
    setSymbol(orientation_,
              file_->isPortrait() ? QStringLiteral("rectangle.portrait")
                                  : QStringLiteral("rectangle"),
              kOrientationSize, secondary);
  }
  if (stateIcon_->isVisibleTo(this)) {
    switch (state_->kind()) {
      case JobState::Kind::failed:
        setSymbol(stateIcon_, QStringLiteral("exclamationmark.triangle.fill"), kStateSize,
                  brandAmber(colours));
        break;
      case JobState::Kind::skipped:
        setSymbol(stateIcon_, QStringLiteral("minus.circle"), kStateSize, secondary);
        break;
      case JobState::Kind::waiting:
        setSymbol(stateIcon_, QStringLiteral("clock"), kStateSize, secondary);
        break;
      case JobState::Kind::finished:
        setSymbol(stateIcon_, QStringLiteral("checkmark.circle.fill"), kStateSize,
                  brandTeal(colours));
        break;
      case JobState::Kind::running:
        break;
    }
  }
}

void FileRow::setSymbol(QLabel* label, const QString& name, int size, const QColor& colour) {
  // Rows are rebound on every scroll step; drawing a symbol only when it or its colour
  // changed keeps that cheap.
  if (label->property(kSymbolProperty).toString() == name &&
      label->property(kColourProperty).value<QColor>() == colour) {
    return;
  }
  label->setProperty(kSymbolProperty, name);
  label->setProperty(kColourProperty, colour);
  // Few symbols in few colours serve every row; each is drawn once.
  const qreal ratio = devicePixelRatioF();
  const QString key = QStringLiteral("tonaldock.fileRow.%1.%2.%3.%4")
                          .arg(name)
                          .arg(size)
                          .arg(colour.rgba(), 8, 16)
                          .arg(ratio);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = tintedSymbol(name, size, colour, ratio);
    QPixmapCache::insert(key, pixmap);
  }
  label->setPixmap(pixmap);
}

}  // namespace tonaldock::ui
