#include "tonal_dock/main_window/output_panel.h"

#include <functional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "TonalDockCore/batch/naming_rule.h"
#include "TonalDockCore/transcode/output_purpose.h"
#include "TonalDockCore/transcode/output_settings.h"
#include "TonalDockCore/transcode/quality_choices.h"
#include "tonal_dock/main_window/caption_form.h"
#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/watermark_form.h"
#include "tonal_dock/main_window/wheel_needs_focus.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/panel.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {

namespace {

constexpr int kSideMargin = 10;
constexpr int kPanelPadding = 12;
constexpr int kWarningIconSize = 14;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString css(const QColor& colour) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alpha());
}

QFormLayout* makeForm() {
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(8);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  return form;
}

QComboBox* makePicker() { return new ElidingComboBox; }

// Writes what the user picks (activated fires for user picks only) into one field of the
// model's output settings.
void writeOnPick(QComboBox* box, model::AppModel* model,
                 std::function<void(OutputSettings&, int index)> write) {
  QObject::connect(box, &QComboBox::activated, model, [model, write = std::move(write)](int index) {
    OutputSettings settings = model->outputSettings();
    write(settings, index);
    model->setOutputSettings(settings);
  });
}

QLabel* makeFooter(const QString& text = {}) {
  auto* footer = new QLabel(text);
  footer->setTextFormat(Qt::PlainText);
  footer->setWordWrap(true);
  footer->setFont(captionFont());
  footer->setContentsMargins(4, 0, 4, 0);
  return footer;
}

}  // namespace

OutputPanel::OutputPanel(model::AppModel* model, QWidget* parent)
    : QScrollArea(parent), model_(model) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes to the controls, which scroll into sight; the area itself would be a stop
  // without a mark.
  setFocusPolicy(Qt::NoFocus);
  setFont(bodyFont());

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kSideMargin, 10, kSideMargin, 14);
  column->setSpacing(16);

  buildWarningSection(content);
  buildDestinationSection(content);
  buildFormatSection(content);
  buildNamingSection(content);
  buildPictureSection(content);
  buildOverlaySections(content);
  column->addStretch(1);
  // The controls stay open during a batch, to prepare the next one; they do not reach into
  // the running one, and that must be said where it is seen: along the column's bottom edge,
  // outside the scrolled form. The form only gains or loses room at its end, so nothing
  // moves under the pointer when a batch starts or ends.
  runningHint_ = makeFooter(tr("Der Stapel läuft. Änderungen hier gelten erst für den nächsten."));
  runningHint_->setParent(this);
  runningHint_->setObjectName(QStringLiteral("runningHint"));
  runningHint_->setAutoFillBackground(true);
  runningHint_->setContentsMargins(kSideMargin + 4, 6, kSideMargin + 4, 8);
  footers_ << runningHint_;
  setWidget(content);
  viewport()->setAutoFillBackground(false);
  // Scrolling the column must not change the pickers that pass under the pointer.
  wheelNeedsFocus(this);

  using model::AppModel;
  connect(model_, &AppModel::presetWarningChanged, this, &OutputPanel::refreshWarning);
  connect(model_, &AppModel::presetStorageWarningChanged, this, &OutputPanel::refreshWarning);
  connect(model_, &AppModel::destinationFolderChanged, this, &OutputPanel::refreshDestination);
  connect(model_, &AppModel::outputPurposeChanged, this, &OutputPanel::refreshPurpose);
  connect(model_, &AppModel::outputSettingsChanged, this, &OutputPanel::refreshOutputSettings);
  connect(model_, &AppModel::selectedFileChanged, this, &OutputPanel::refreshSizeHint);
  connect(model_, &AppModel::namingRuleChanged, this, &OutputPanel::refreshNamingRule);
  connect(model_, &AppModel::filterSettingsChanged, this, &OutputPanel::refreshDither);
  connect(model_, &AppModel::filesChanged, this, &OutputPanel::refreshDither);
  connect(model_, &AppModel::outputSettingsChanged, this, &OutputPanel::refreshDither);
  connect(model_, &AppModel::burnInLUTChanged, this, &OutputPanel::refreshBurnIn);
  connect(model_, &AppModel::selectedLUTChanged, this, &OutputPanel::refreshBurnIn);
  connect(model_, &AppModel::reviewPageChanged, this, &OutputPanel::refreshReviewPage);
  connect(model_, &AppModel::isRunningChanged, this, &OutputPanel::placeRunningHint);
  placeRunningHint();

  followPalette(this, [this] { applyColours(); });
  refreshWarning();
  refreshDestination();
  refreshPurpose();
  refreshOutputSettings();
  refreshNamingRule();
  refreshDither();
  refreshBurnIn();
  refreshReviewPage();
}

// ---- Building ----

namespace {

// One section of the grouped form: an optional header above a card, an optional footer
// below. Returns the section's widget and hands out its card through `card`.
QWidget* makeSection(QWidget* content, const QString& header, Panel** card,
                     QList<QLabel*>& headers) {
  auto* section = new QWidget(content);
  auto* stack = new QVBoxLayout(section);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(5);
  if (!header.isEmpty()) {
    auto* title = new QLabel(header);
    title->setFont(systemFont(11, QFont::DemiBold));
    title->setContentsMargins(4, 0, 4, 0);
    headers << title;
    stack->addWidget(title);
  }
  *card = new Panel(section, 10, kPanelPadding);
  stack->addWidget(*card);
  static_cast<QVBoxLayout*>(content->layout())->addWidget(section);
  return section;
}

void addForm(Panel* card, QFormLayout* form) {
  if (auto* box = qobject_cast<QBoxLayout*>(card->layout())) {
    box->addLayout(form);
  }
}

}  // namespace

void OutputPanel::buildWarningSection(QWidget* content) {
  ui::Panel* card = nullptr;
  warningSection_ = makeSection(content, {}, &card, headers_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  warningIcon_ = new QLabel;
  warningIcon_->setFixedSize(kWarningIconSize + 2, kWarningIconSize + 2);
  warningIcon_->setAlignment(Qt::AlignCenter);
  warningText_ = new QLabel;
  warningText_->setTextFormat(Qt::PlainText);
  warningText_->setWordWrap(true);
  warningText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(warningIcon_, 0, Qt::AlignTop);
  row->addWidget(warningText_, 1);
  if (auto* box = qobject_cast<QBoxLayout*>(card->layout())) box->addLayout(row);
}

void OutputPanel::buildDestinationSection(QWidget* content) {
  ui::Panel* card = nullptr;
  makeSection(content, tr("Ziel"), &card, headers_);
  QFormLayout* form = makeForm();
  destinationForm_ = form;
  folderLabel_ = new QLabel(tr("Ordner"));
  folderButton_ = new QPushButton;
  // The title is elided to whatever width the row gives, so the button never widens it.
  folderButton_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  folderButton_->setMinimumWidth(60);
  folderButton_->installEventFilter(this);
  connect(folderButton_, &QPushButton::clicked, model_,
          [this] { model_->chooseDestinationFolder(); });
  folderLabel_->setBuddy(folderButton_);
  form->addRow(folderLabel_, folderButton_);

  // The page lands in the destination folder beside the previews, so it is asked for here.
  reviewPageBox_ = new QCheckBox(tr("Übersichtsseite"));
  reviewPageBox_->setToolTip(
      tr("Am Ende des Stapels eine Seite index.html mit allen Vorschauen und Standbildern im "
         "Zielordner, zum Ansehen im Browser oder als Kontaktbogen zum Drucken."));
  connect(reviewPageBox_, &QCheckBox::clicked, model_,
          [this](bool checked) { model_->setReviewPage(checked); });
  form->addRow(reviewPageBox_);
  addForm(card, form);
}

void OutputPanel::buildFormatSection(QWidget* content) {
  ui::Panel* card = nullptr;
  QWidget* section = makeSection(content, tr("Format"), &card, headers_);
  QFormLayout* form = makeForm();

  purposePicker_ = new QFrame;
  purposePicker_->setObjectName(QStringLiteral("segmentedPicker"));
  auto* segments = new QHBoxLayout(purposePicker_);
  segments->setContentsMargins(2, 2, 2, 2);
  segments->setSpacing(2);
  purposeGroup_ = new QButtonGroup(this);
  purposeGroup_->setExclusive(true);
  for (std::size_t i = 0; i < kAllOutputPurposes.size(); ++i) {
    auto* segment = new QToolButton;
    segment->setText(qs(label(kAllOutputPurposes[i])));
    segment->setCheckable(true);
    segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Never narrower than the label: a clipped "(undenvorschau" names nothing.
    segment->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    purposeGroup_->addButton(segment, static_cast<int>(i));
    segments->addWidget(segment, 1);
  }
  connect(purposeGroup_, &QButtonGroup::idClicked, model_, [this](int id) {
    model_->setOutputPurpose(kAllOutputPurposes[static_cast<std::size_t>(id)]);
  });
  purposePicker_->setAccessibleName(tr("Zweck"));
  form->addRow(purposePicker_);

  resolutionBox_ = makePicker();
  for (TargetResolution resolution : kAllTargetResolutions) {
    resolutionBox_->addItem(qs(label(resolution)), static_cast<int>(resolution));
  }
  const QString resolutionTip =
      tr("Gemessen an der kürzeren Bildseite, damit es bei hochkantem Material genauso greift. "
         "Kleiner als die Quelle wird nie hochgerechnet.");
  auto* resolutionLabel = new QLabel(tr("Auflösung"));
  resolutionLabel->setToolTip(resolutionTip);
  resolutionBox_->setToolTip(resolutionTip);
  writeOnPick(resolutionBox_, model_, [](OutputSettings& settings, int index) {
    settings.resolution = kAllTargetResolutions[static_cast<std::size_t>(index)];
  });
  resolutionLabel->setBuddy(resolutionBox_);
  form->addRow(resolutionLabel, resolutionBox_);

  // Items carry their limit; a limit from elsewhere (the command line) selects nothing.
  frameRateBox_ = makePicker();
  frameRateBox_->addItem(tr("Wie Quelle"), 0);
  for (int limit : {30, 25}) frameRateBox_->addItem(tr("Höchstens %1 Bilder/s").arg(limit), limit);
  const QString frameRateTip =
      tr("Nur für Kunden-Vorschauen: Höhere Bildraten werden durch eine ganze Zahl geteilt, "
         "damit Bewegungen gleichmäßig bleiben (50 → 25, 60 → 30). Schnitt-Proxys behalten "
         "immer die Bildrate der Quelle.");
  frameRateLabel_ = new QLabel(tr("Bildrate"));
  frameRateLabel_->setToolTip(frameRateTip);
  frameRateBox_->setToolTip(frameRateTip);
  writeOnPick(frameRateBox_, model_, [box = frameRateBox_](OutputSettings& settings, int index) {
    settings.maxFrameRate = box->itemData(index).toInt();
  });
  frameRateLabel_->setBuddy(frameRateBox_);
  form->addRow(frameRateLabel_, frameRateBox_);

  // Items carry their codec and follow the purpose (refreshCodecs).
  codecBox_ = makePicker();
  writeOnPick(codecBox_, model_, [box = codecBox_](OutputSettings& settings, int index) {
    settings.codec = static_cast<OutputCodec>(box->itemData(index).toInt());
  });
  form->addRow(tr("Codec"), codecBox_);

  // Items carry their rate; a rate from elsewhere selects nothing and is left alone until
  // the user picks (activated fires for user picks only).
  qualityBox_ = makePicker();
  for (const QualityChoice& choice : videoQualityChoices()) {
    qualityBox_->addItem(qs(videoQualityText(choice)), QVariant::fromValue<qlonglong>(choice.rate));
  }
  writeOnPick(qualityBox_, model_, [box = qualityBox_](OutputSettings& settings, int index) {
    settings.bitrate = box->itemData(index).toLongLong();
  });
  form->addRow(tr("Qualität"), qualityBox_);
  // ProRes and DNxHR set their own rate; what it comes to stands where the choice was.
  sizeHint_ = new QLabel;
  sizeHint_->setTextFormat(Qt::PlainText);
  sizeHint_->setWordWrap(true);
  sizeHint_->setFont(captionFont());
  sizeHint_->setObjectName(QStringLiteral("sizePerMinute"));
  form->addRow(sizeHint_);

  audioBox_ = makePicker();
  for (const QualityChoice& choice : audioQualityChoices()) {
    audioBox_->addItem(qs(audioQualityText(choice)), QVariant::fromValue<qlonglong>(choice.rate));
  }
  const QString audioTip =
      tr("Wirkt nur, wenn die Tonspur neu codiert werden muss. Ist sie "
         "schon AAC, wird sie unverändert durchgereicht.");
  auto* audioLabel = new QLabel(tr("Audio"));
  audioLabel->setToolTip(audioTip);
  audioBox_->setToolTip(audioTip);
  writeOnPick(audioBox_, model_, [box = audioBox_](OutputSettings& settings, int index) {
    settings.audioBitrate = box->itemData(index).toLongLong();
  });
  audioLabel->setBuddy(audioBox_);
  form->addRow(audioLabel, audioBox_);
  addForm(card, form);

  formatFooter_ = makeFooter();
  footers_ << formatFooter_;
  section->layout()->addWidget(formatFooter_);
}

void OutputPanel::buildNamingSection(QWidget* content) {
  ui::Panel* card = nullptr;
  QWidget* section = makeSection(content, tr("Dateinamen"), &card, headers_);
  QFormLayout* form = makeForm();

  patternField_ = new QLineEdit;
  patternField_->setPlaceholderText(tr("{name}_preview"));
  patternField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  patternField_->setMinimumWidth(60);
  connect(patternField_, &QLineEdit::textEdited, model_, [this](const QString& text) {
    NamingRule rule = model_->namingRule();
    rule.pattern = text.toStdString();
    model_->setNamingRule(rule);
  });
  form->addRow(tr("Schema"), patternField_);

  mirrorBox_ = new QCheckBox(tr("Ordnerstruktur spiegeln"));
  mirrorBox_->setToolTip(
      tr("Legt die Unterordner der Quelle im Ziel neu an. Proxy-Ordner fallen dabei weg."));
  connect(mirrorBox_, &QCheckBox::clicked, model_, [this](bool checked) {
    NamingRule rule = model_->namingRule();
    rule.mirrorSourceStructure = checked;
    model_->setNamingRule(rule);
  });
  form->addRow(mirrorBox_);
  addForm(card, form);

  QStringList tokens;
  QStringList help;
  for (const NamingToken& token : NamingRule::availableTokens()) {
    tokens << qs(token.token);
    help << qs(token.token) + QStringLiteral(": ") + qs(token.description);
  }
  tokensFooter_ = makeFooter(tokens.join(QStringLiteral("  ")));
  tokensFooter_->setToolTip(help.join(QLatin1Char('\n')));
  footers_ << tokensFooter_;
  section->layout()->addWidget(tokensFooter_);
}

void OutputPanel::buildPictureSection(QWidget* content) {
  ui::Panel* card = nullptr;
  QWidget* section = makeSection(content, tr("Bild"), &card, headers_);
  pictureForm_ = makeForm();

  ditherBox_ = new QCheckBox(tr("Dither"));
  connect(ditherBox_, &QCheckBox::clicked, model_, [this](bool checked) {
    FilterSettings settings = model_->filterSettings();
    settings.dither = checked;
    model_->setFilterSettings(settings);
  });
  pictureForm_->addRow(ditherBox_);

  burnInBox_ = new QCheckBox(tr("LUT einbrennen"));
  burnInBox_->setToolTip(
      tr("Eingebrannt schneidet man im fertigen Look. Für die Farbkorrektur besser abschalten: "
         "dort gilt ein Proxy als Pixel-Ersatz fürs Original, und man würde sonst auf ein "
         "bereits gegradetes Bild graden."));
  connect(burnInBox_, &QCheckBox::clicked, model_,
          [this](bool checked) { model_->setBurnInLUT(checked); });
  pictureForm_->addRow(burnInBox_);
  addForm(card, pictureForm_);

  pictureFooter_ = makeFooter();
  footers_ << pictureFooter_;
  section->layout()->addWidget(pictureFooter_);
}

void OutputPanel::buildOverlaySections(QWidget* content) {
  ui::Panel* card = nullptr;
  QWidget* section = makeSection(content, tr("Beschriftung"), &card, headers_);
  auto* caption = new CaptionForm(model_);
  card->layout()->addWidget(caption);
  footers_ << caption->placeholderHint();
  section->layout()->addWidget(caption->placeholderHint());

  makeSection(content, tr("Wasserzeichen"), &card, headers_);
  card->layout()->addWidget(new WatermarkForm(model_));
}

void OutputPanel::applyColours() {
  const QPalette& p = palette();
  for (QLabel* header : headers_) setTextColor(header, secondaryText(p));
  for (QLabel* footer : footers_) setTextColor(footer, secondaryText(p));

  const QColor amber = brandAmber(p);
  setTextColor(warningText_, amber);
  warningIcon_->setPixmap(tintedSymbol(QStringLiteral("exclamationmark.triangle.fill"),
                                       kWarningIconSize, amber, devicePixelRatioF()));

  // The segmented picker: a sunken track with the chosen segment raised on it.
  const bool dark = isDark(p);
  const QColor track = quaternaryFill(p);
  const QColor chosen = dark ? QColor(255, 255, 255, 46) : p.color(QPalette::Base);
  const QColor chosenBorder = dark ? QColor(255, 255, 255, 20) : separator(p);
  purposePicker_->setStyleSheet(
      QStringLiteral("QFrame#segmentedPicker { background: %1; border-radius: 7px; }"
                     "QToolButton { border: 1px solid transparent; border-radius: 5px;"
                     " padding: 2px 4px; background: transparent; color: %2; }"
                     "QToolButton:checked { background: %3; border-color: %4; }"
                     // The keyboard's place must show, as on every other control.
                     "QToolButton:focus { border-color: %5; }")
          .arg(css(track), css(primaryText(p)), css(chosen), css(chosenBorder),
               css(p.color(QPalette::Highlight))));
}

// ---- Following the model ----

QWidget* OutputPanel::runningHint() const { return runningHint_; }

void OutputPanel::placeRunningHint() {
  const bool running = model_->isRunning();
  runningHint_->setVisible(running);
  if (!running) {
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  const int w = width();
  const int h = runningHint_->heightForWidth(w);
  setViewportMargins(0, 0, 0, h);
  runningHint_->setGeometry(0, height() - h, w, h);
  runningHint_->raise();
}

void OutputPanel::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  placeRunningHint();
}

bool OutputPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == folderButton_ && event->type() == QEvent::Resize) refreshDestination();
  return QScrollArea::eventFilter(watched, event);
}

namespace {

// The warnings name files such as "…/tonal_dock.conf.unlesbar-20270104-020041": a word wrap
// breaks only at spaces, so a long name would run out of the narrow column and be cut off.
// A zero-width space after each separator of a long word lets it break there, and shows
// nothing; ordinary words and short names stay as they are.
QString breakableAfterSeparators(const QString& text) {
  constexpr int kLongWord = 24;
  QString result;
  result.reserve(text.size() + text.size() / 8);
  int wordStart = 0;
  for (int i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !text.at(i).isSpace()) continue;
    const QString word = text.mid(wordStart, i - wordStart);
    if (word.size() <= kLongWord) {
      result += word;
    } else {
      for (const QChar c : word) {
        result += c;
        if (c == u'/' || c == u'.' || c == u'-' || c == u'_') result += QChar(0x200B);
      }
    }
    if (i < text.size()) result += text.at(i);
    wordStart = i + 1;
  }
  return result;
}

}  // namespace

void OutputPanel::refreshWarning() {
  // A preset that could not be applied in full, and stored presets that cannot be read: both
  // are about presets and both need the user's eye before the next save.
  QStringList warnings;
  if (const auto& file = model_->settingsFileWarning()) warnings << *file;
  if (const auto& applied = model_->presetWarning()) warnings << *applied;
  if (const auto& stored = model_->presetStorageWarning()) warnings << *stored;
  warningText_->setText(breakableAfterSeparators(warnings.join(QStringLiteral("\n\n"))));
  // The whole section comes and goes with the warnings.
  warningSection_->setVisible(!warnings.isEmpty());
}

void OutputPanel::refreshDestination() {
  const auto& folder = model_->destinationFolder();
  QString title = tr("Wählen …");
  QString tip = tr("Noch kein Ordner gewählt");
  if (folder) {
    tip = model::toQString(*folder);
    title = model::toQString(folder->filename());
    if (title.isEmpty()) title = model::toQString(folder->parent_path().filename());
    if (title.isEmpty()) title = tip;
  }
  QStyleOptionButton option;
  option.initFrom(folderButton_);
  const int room = folderButton_->style()
                       ->subElementRect(QStyle::SE_PushButtonContents, &option, folderButton_)
                       .width() -
                   8;
  if (room > 0) title = folderButton_->fontMetrics().elidedText(title, Qt::ElideMiddle, room);
  folderButton_->setText(title);
  folderButton_->setToolTip(tip);
  folderLabel_->setToolTip(tip);
}

void OutputPanel::refreshPurpose() {
  const OutputPurpose purpose = model_->outputPurpose();
  for (std::size_t i = 0; i < kAllOutputPurposes.size(); ++i) {
    if (kAllOutputPurposes[i] != purpose) continue;
    QAbstractButton* segment = purposeGroup_->button(static_cast<int>(i));
    const QSignalBlocker block(segment);
    segment->setChecked(true);
  }
  formatFooter_->setText(qs(explanation(purpose)));
  refreshCodecs();
  refreshFrameRate();
  refreshBurnIn();
  refreshReviewPage();
}

void OutputPanel::refreshOutputSettings() {
  const OutputSettings& settings = model_->outputSettings();
  const auto indexOf = [](const auto& cases, auto value) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i] == value) return static_cast<int>(i);
    }
    return -1;
  };
  const auto select = [](QComboBox* box, int index) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
  };
  select(resolutionBox_, indexOf(kAllTargetResolutions, settings.resolution));
  select(codecBox_, codecBox_->findData(static_cast<int>(settings.codec)));
  const auto quality = qualityChoiceIndex(videoQualityChoices(), settings.bitrate);
  select(qualityBox_, quality ? static_cast<int>(*quality) : -1);
  const auto audio = qualityChoiceIndex(audioQualityChoices(), settings.audioBitrate);
  select(audioBox_, audio ? static_cast<int>(*audio) : -1);
  // The profile sets the video rate and the sound is PCM: neither rate applies.
  const bool ratesApply = !isIntraFrame(settings.codec);
  qualityBox_->setEnabled(ratesApply);
  audioBox_->setEnabled(ratesApply);
  refreshSizeHint();
  refreshFrameRate();
}

void OutputPanel::refreshCodecs() {
  const QSignalBlocker block(codecBox_);
  codecBox_->clear();
  for (OutputCodec codec : codecs(model_->outputPurpose())) {
    codecBox_->addItem(qs(label(codec)), static_cast<int>(codec));
  }
  codecBox_->setCurrentIndex(codecBox_->findData(static_cast<int>(model_->outputSettings().codec)));
}

void OutputPanel::refreshSizeHint() {
  std::optional<Size> clip;
  if (const auto& file = model_->selectedFile(); file && file->width > 0 && file->height > 0) {
    clip = Size{static_cast<double>(file->width), static_cast<double>(file->height)};
  }
  const auto text = expectedSizeText(model_->outputSettings(), clip);
  sizeHint_->setText(text ? qs(*text) : QString());
  sizeHint_->setVisible(text.has_value());
}

// A proxy keeps the source's rate whatever limit previews have; the box says so.
void OutputPanel::refreshFrameRate() {
  const bool preview = model_->outputPurpose() == OutputPurpose::clientPreview;
  frameRateBox_->setEnabled(preview);
  frameRateLabel_->setEnabled(preview);
  const QSignalBlocker block(frameRateBox_);
  frameRateBox_->setCurrentIndex(
      frameRateBox_->findData(preview ? model_->outputSettings().maxFrameRate : 0));
}

void OutputPanel::refreshNamingRule() {
  const NamingRule& rule = model_->namingRule();
  const QString pattern = qs(rule.pattern);
  // The field's own edits come back unchanged: leaving the text alone keeps the cursor.
  if (patternField_->text() != pattern) {
    const QSignalBlocker block(patternField_);
    const int cursor = patternField_->cursorPosition();
    patternField_->setText(pattern);
    patternField_->setCursorPosition(std::min(cursor, static_cast<int>(pattern.size())));
  }
  const QSignalBlocker block(mirrorBox_);
  mirrorBox_->setChecked(rule.mirrorSourceStructure);
}

void OutputPanel::refreshDither() {
  const QSignalBlocker block(ditherBox_);
  ditherBox_->setChecked(model_->filterSettings().dither);
  ditherBox_->setToolTip(model_->ditherHint());
  ditherBox_->setEnabled(model_->ditherApplies());
}

void OutputPanel::refreshBurnIn() {
  const bool proxy = model_->outputPurpose() == OutputPurpose::editingProxy;
  {
    const QSignalBlocker block(burnInBox_);
    burnInBox_->setChecked(model_->burnInLUT());
  }
  pictureForm_->setRowVisible(burnInBox_, proxy);
  // Unburnt proxies are ungraded on purpose; outputs meant to carry the look say when they
  // get none.
  const QString missingLook = model_->missingLookNote();
  const bool ungraded = proxy && !model_->burnInLUT();
  pictureFooter_->setText(ungraded ? tr("Der Proxy bleibt unbearbeitet. Die Vorschau zeigt die "
                                        "LUT weiterhin.")
                                   : missingLook);
  pictureFooter_->setVisible(ungraded || !missingLook.isEmpty());
}

// Proxies go into an edit, not to a client: there is nothing to look at in a browser. The value
// stays for when the purpose comes back.
void OutputPanel::refreshReviewPage() {
  {
    const QSignalBlocker block(reviewPageBox_);
    reviewPageBox_->setChecked(model_->reviewPage());
  }
  destinationForm_->setRowVisible(reviewPageBox_,
                                  model_->outputPurpose() == OutputPurpose::clientPreview);
}

}  // namespace tonaldock::ui
