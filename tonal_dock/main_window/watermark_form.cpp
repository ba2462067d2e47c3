#include "tonal_dock/main_window/watermark_form.h"

#include <cmath>

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::ui {

namespace {

enum KindItem { kNone = 0, kImage = 1, kText = 2 };

constexpr int kProblemSymbolSize = 12;

int percent(float share) { return static_cast<int>(std::lround(share * 100.0f)); }

QLabel* makeNote() {
  auto* note = new QLabel;
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  note->setFont(captionFont());
  // Wraps to the column instead of widening it with a long path.
  note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return note;
}

QSpinBox* makePercentBox(const QString& tip) {
  auto* box = new QSpinBox;
  box->setRange(1, 100);
  box->setSuffix(QStringLiteral(" %"));
  box->setToolTip(tip);
  return box;
}

}  // namespace

WatermarkForm::WatermarkForm(model::AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
  form_ = new QFormLayout(this);
  form_->setContentsMargins(0, 0, 0, 0);
  form_->setHorizontalSpacing(10);
  form_->setVerticalSpacing(8);
  form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  // Refreshing blocks the controls' signals, so whatever they emit is the user's doing.
  // Every edit goes through here: the current watermark (or a new one), changed, stored.
  const auto edit = [this](auto change) {
    FilterSettings settings = model_->filterSettings();
    Watermark watermark = settings.watermark.value_or(Watermark{});
    change(watermark);
    settings.watermark = watermark;
    model_->setFilterSettings(settings);
  };

  kindBox_ = new ElidingComboBox;
  kindBox_->addItems({tr("Keines"), tr("Bild"), tr("Text")});
  kindBox_->setToolTip(tr("Wird in Kundenvorschauen eingebrannt, in Schnitt-Proxys nur mit "
                          "eingebrannter LUT."));
  connect(kindBox_, &QComboBox::activated, model_, [this, edit](int index) {
    if (index == kNone) {
      FilterSettings settings = model_->filterSettings();
      settings.watermark.reset();
      model_->setFilterSettings(settings);
      return;
    }
    // Each kind has its own field, which keeps what was typed there: switching to an image
    // and back brings the lettering back instead of an empty one.
    const bool image = index == kImage;
    const QString content = (image ? imageField_ : textField_)->text();
    edit([image, &content](Watermark& w) {
      w.kind = image ? WatermarkKind::image : WatermarkKind::text;
      w.content = content.toStdString();
    });
  });
  form_->addRow(tr("Art"), kindBox_);

  imageRow_ = new QWidget;
  auto* imageLayout = new QHBoxLayout(imageRow_);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  imageLayout->setSpacing(4);
  imageField_ = new QLineEdit;
  imageField_->setPlaceholderText(tr("PNG- oder SVG-Datei"));
  imageField_->setMinimumWidth(40);
  connect(imageField_, &QLineEdit::textEdited, model_, [edit](const QString& text) {
    edit([&text](Watermark& w) { w.content = text.toStdString(); });
  });
  chooseButton_ = new QToolButton;
  chooseButton_->setText(tr("Wählen …"));
  connect(chooseButton_, &QToolButton::clicked, this, &WatermarkForm::chooseImage);
  imageLayout->addWidget(imageField_, 1);
  imageLayout->addWidget(chooseButton_);
  form_->addRow(tr("Datei"), imageRow_);

  // Right under the file: why it cannot be used, until it is mended.
  problemRow_ = new QWidget;
  problemRow_->setObjectName(QStringLiteral("watermarkProblem"));
  auto* problemLine = new QHBoxLayout(problemRow_);
  problemLine->setContentsMargins(0, 0, 0, 0);
  problemLine->setSpacing(4);
  problemIcon_ = new QLabel;
  problemIcon_->setFixedSize(kProblemSymbolSize + 2, kProblemSymbolSize + 2);
  problemText_ = makeNote();
  problemLine->addWidget(problemIcon_, 0, Qt::AlignTop);
  problemLine->addWidget(problemText_, 1);
  form_->addRow(problemRow_);

  textField_ = new QLineEdit;
  textField_->setPlaceholderText(tr("z. B. VORSCHAU"));
  textField_->setMinimumWidth(60);
  connect(textField_, &QLineEdit::textEdited, model_, [edit](const QString& text) {
    edit([&text](Watermark& w) { w.content = text.toStdString(); });
  });
  form_->addRow(tr("Schriftzug"), textField_);

  positionBox_ = new ElidingComboBox;
  for (WatermarkPosition position : kAllWatermarkPositions) {
    positionBox_->addItem(QString::fromStdString(label(position)));
  }
  connect(positionBox_, &QComboBox::activated, model_, [edit](int index) {
    edit([index](Watermark& w) { w.position = kAllWatermarkPositions[static_cast<std::size_t>(index)]; });
  });
  form_->addRow(tr("Lage"), positionBox_);

  opacityBox_ = makePercentBox(tr("Deckkraft des Wasserzeichens"));
  connect(opacityBox_, &QSpinBox::valueChanged, model_, [edit](int value) {
    edit([value](Watermark& w) { w.opacity = static_cast<float>(value) / 100.0f; });
  });
  form_->addRow(tr("Deckkraft"), opacityBox_);

  widthBox_ = makePercentBox(tr("Breite des Wasserzeichens als Anteil der Bildbreite"));
  connect(widthBox_, &QSpinBox::valueChanged, model_, [edit](int value) {
    edit([value](Watermark& w) { w.width = static_cast<float>(value) / 100.0f; });
  });
  form_->addRow(tr("Breite"), widthBox_);

  unusedHint_ = makeNote();
  unusedHint_->setObjectName(QStringLiteral("watermarkUnused"));
  unusedHint_->setText(tr("Schnitt-Proxys ohne eingebrannte LUT bekommen kein Wasserzeichen."));
  form_->addRow(unusedHint_);

  using model::AppModel;
  for (auto signal : {&AppModel::filterSettingsChanged, &AppModel::watermarkErrorChanged,
                      &AppModel::outputPurposeChanged, &AppModel::burnInLUTChanged}) {
    connect(model_, signal, this, &WatermarkForm::refresh);
  }
  followPalette(this, [this] { applyColours(); });
  refresh();
}

void WatermarkForm::chooseImage() {
  const QString file = QFileDialog::getOpenFileName(
      this, tr("Wasserzeichen wählen"), imageField_->text(), tr("Bilder (*.png *.svg)"));
  if (file.isEmpty()) return;
  FilterSettings settings = model_->filterSettings();
  Watermark watermark = settings.watermark.value_or(Watermark{});
  watermark.kind = WatermarkKind::image;
  watermark.content = file.toStdString();
  settings.watermark = watermark;
  model_->setFilterSettings(settings);
}

void WatermarkForm::refresh() {
  const std::optional<Watermark>& watermark = model_->filterSettings().watermark;
  const int kind = !watermark ? kNone : watermark->kind == WatermarkKind::image ? kImage : kText;
  const Watermark shown = watermark.value_or(Watermark{});
  {
    const QSignalBlocker a(kindBox_), b(positionBox_), c(opacityBox_), d(widthBox_);
    kindBox_->setCurrentIndex(kind);
    const auto found = std::find(kAllWatermarkPositions.begin(), kAllWatermarkPositions.end(),
                                 shown.position);
    positionBox_->setCurrentIndex(static_cast<int>(found - kAllWatermarkPositions.begin()));
    opacityBox_->setValue(percent(shown.opacity));
    widthBox_->setValue(percent(shown.width));
  }
  const QString content = QString::fromStdString(shown.content);
  QLineEdit* field = kind == kImage ? imageField_ : textField_;
  if (kind != kNone && field->text() != content) {
    const QSignalBlocker block(field);
    field->setText(content);
  }
  form_->setRowVisible(imageRow_, kind == kImage);
  form_->setRowVisible(textField_, kind == kText);
  form_->setRowVisible(positionBox_, kind != kNone);
  form_->setRowVisible(opacityBox_, kind != kNone);
  form_->setRowVisible(widthBox_, kind != kNone);

  const auto& problem = model_->watermarkError();
  problemText_->setText(problem.value_or(QString()));
  form_->setRowVisible(problemRow_, problem.has_value());
  // The rows stay as they are, greyed, while the outputs would not get the watermark.
  const bool applies = model_->watermarkApplies();
  for (QWidget* control : std::initializer_list<QWidget*>{kindBox_, imageRow_, textField_,
                                                          positionBox_, opacityBox_, widthBox_}) {
    control->setEnabled(applies);
    if (QWidget* label = form_->labelForField(control)) label->setEnabled(applies);
  }
  form_->setRowVisible(unusedHint_, !applies);
}

void WatermarkForm::applyColours() {
  const QColor amber = brandAmber(palette());
  setTextColor(problemText_, amber);
  problemIcon_->setPixmap(tintedSymbol(QStringLiteral("exclamationmark.triangle.fill"),
                                       kProblemSymbolSize, amber, devicePixelRatioF()));
  setTextColor(unusedHint_, secondaryText(palette()));
}

}  // namespace tonaldock::ui
