#include "tonal_dock/main_window/preset_save_popover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {

namespace {

constexpr int kFieldWidth = 220;

// Only spaces and tabs count as blank here; the model trims more when it saves.
bool isBlank(const QString& name) {
  for (QChar c : name) {
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
  }
  return true;
}

}  // namespace

PresetSavePopover::PresetSavePopover(model::AppModel* model, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model) {
  setFont(bodyFont());
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(14, 14, 14, 14);
  stack->setSpacing(8);
  stack->setSizeConstraint(QLayout::SetFixedSize);

  auto* headline = new QLabel(tr("Preset sichern"));
  headline->setFont(headlineFont());
  stack->addWidget(headline, 0, Qt::AlignLeft);

  nameField_ = new QLineEdit;
  nameField_->setPlaceholderText(tr("Name"));
  nameField_->setFixedWidth(kFieldWidth);
  stack->addWidget(nameField_, 0, Qt::AlignLeft);

  note_ = new QLabel(tr("Sichert alles außer Quell- und Zielordner: LUT mit Stärke und Levels, "
                        "Zweck, Auflösung, Bildrate, Codec, Qualität, Audio, Dither, "
                        "Beschriftung, Wasserzeichen und Namensschema."));
  note_->setFont(captionFont());
  note_->setWordWrap(true);
  note_->setFixedWidth(kFieldWidth);
  note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stack->addWidget(note_, 0, Qt::AlignLeft);

  question_ = new QLabel;
  question_->setObjectName(QStringLiteral("replaceQuestion"));
  question_->setFont(captionFont());
  question_->setWordWrap(true);
  question_->setFixedWidth(kFieldWidth);
  question_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  question_->hide();
  stack->addWidget(question_, 0, Qt::AlignLeft);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancelButton_ = new QPushButton(tr("Abbrechen"));
  cancelButton_->setAutoDefault(false);
  saveButton_ = new QPushButton(tr("Sichern"));
  saveButton_->setDefault(true);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(saveButton_);
  stack->addLayout(buttons);

  connect(cancelButton_, &QPushButton::clicked, this, &QWidget::close);
  connect(saveButton_, &QPushButton::clicked, this, &PresetSavePopover::save);
  connect(nameField_, &QLineEdit::returnPressed, this, &PresetSavePopover::save);
  connect(nameField_, &QLineEdit::textChanged, this, &PresetSavePopover::updateSaveButton);
  connect(nameField_, &QLineEdit::textChanged, this, &PresetSavePopover::stopAsking);
  followPalette(this, [this] { applyColours(); });
  updateSaveButton();
}

void PresetSavePopover::open(QWidget* anchor, const QString& name) {
  nameField_->setText(name);
  stopAsking();
  nameField_->selectAll();
  adjustSize();
  // Below the anchor, centred on it, kept on the anchor's screen.
  QPoint topLeft =
      anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
  if (QScreen* screen = anchor->screen()) {
    const QRect room = screen->availableGeometry();
    topLeft.setX(
        std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() - width())));
  }
  move(topLeft);
  show();
  nameField_->setFocus(Qt::PopupFocusReason);
}

void PresetSavePopover::save() {
  const QString name = nameField_->text();
  // Return with a blank name only closes; the button cannot be pressed then.
  if (isBlank(name)) {
    close();
    return;
  }
  const QString key = name.trimmed().toLower();
  if (const auto existing = model_->presetNamed(name); existing && asked_ != key) {
    asked_ = key;
    question_->setText(tr("Das Preset „%1“ gibt es schon. „Ersetzen“ überschreibt es mit den "
                          "aktuellen Einstellungen.")
                           .arg(QString::fromStdString(existing->name)));
    question_->show();
    saveButton_->setText(tr("Ersetzen"));
    adjustSize();
    return;
  }
  model_->savePreset(name);
  close();
}

void PresetSavePopover::stopAsking() {
  asked_.clear();
  question_->hide();
  saveButton_->setText(tr("Sichern"));
  adjustSize();
}

void PresetSavePopover::updateSaveButton() {
  saveButton_->setEnabled(!isBlank(nameField_->text()));
}

void PresetSavePopover::applyColours() {
  setTextColor(note_, secondaryText(palette()));
  setTextColor(question_, brandAmber(palette()));
}

void PresetSavePopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(separator(palette()));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tonaldock::ui
