#include "tonal_dock/main_window/summary_view.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/batch/summary_texts.h"
#include "tonal_dock/main_window/counting_percent.h"
#include "tonal_dock/main_window/line_limited_label.h"
#include "tonal_dock/main_window/link_button.h"
#include "tonal_dock/main_window/size_bar.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/main_window/summary_badge.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::ui {
namespace {

constexpr int kRadius = 12;
constexpr int kPadding = 14;
constexpr int kSpacing = 12;
constexpr int kRevealDelayMs = 150;
constexpr int kRevealMs = 900;
constexpr double kBadgeStartScale = 0.6;
constexpr int kAccentInset = 14;
constexpr double kAccentHeight = 2;
constexpr int kSavingWidth = 96;
constexpr int kFolderIconSize = 14;
constexpr int kDismissIconSize = 10;
constexpr int kFailureIconSize = 12;

bool gAnimationsEnabled = true;

// xdg-open says whether a file manager took the folder: it exits with a failure when none
// answers, which QDesktopServices would not report.
void openInFileManager(const std::filesystem::path& folder, std::function<void()> failed) {
  const QString path = model::toQString(folder);
  auto* process = new QProcess(qApp);
  QObject::connect(process, &QProcess::finished, process,
                   [process, failed](int code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || code != 0) failed();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, failed, path](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     // No xdg-open: whatever else the desktop offers.
                     if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) failed();
                     process->deleteLater();
                   });
  process->start(QStringLiteral("xdg-open"), {path});
}

SummaryView::FolderOpener& folderOpener() {
  static SummaryView::FolderOpener opener = openInFileManager;
  return opener;
}

bool openInBrowser(const std::filesystem::path& page) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(model::toQString(page)));
}

SummaryView::PageOpener& pageOpener() {
  static SummaryView::PageOpener opener = openInBrowser;
  return opener;
}

QString fromCore(const std::string& text) { return QString::fromStdString(text); }

QString argb(const QColor& color) { return color.name(QColor::HexArgb); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(captionFont());
  return label;
}

bool isWarning(const BatchSummary& summary) {
  return summaryOutcome(summary) != SummaryOutcome::succeeded;
}

}  // namespace

SummaryView::FolderOpener SummaryView::setFolderOpener(FolderOpener opener) {
  FolderOpener previous = std::move(folderOpener());
  folderOpener() = opener ? std::move(opener) : FolderOpener(openInFileManager);
  return previous;
}

SummaryView::PageOpener SummaryView::setPageOpener(PageOpener opener) {
  PageOpener previous = std::move(pageOpener());
  pageOpener() = opener ? std::move(opener) : PageOpener(openInBrowser);
  return previous;
}

void SummaryView::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }

SummaryView::SummaryView(model::AppModel* model, const BatchSummary& summary,
                         std::optional<std::filesystem::path> destination,
                         std::optional<ReviewPageOutcome> page, QWidget* parent)
    : Panel(parent, kRadius, kPadding),
      model_(model),
      summary_(summary),
      destination_(std::move(destination)),
      page_(std::move(page)),
      reveal_(new QVariantAnimation(this)) {
  layout()->setSpacing(kSpacing);
  static_cast<QVBoxLayout*>(layout())->setAlignment(Qt::AlignTop);
  buildHeader();
  buildSizes();
  buildReviewPage();
  buildFailures();

  delay_.setSingleShot(true);
  delay_.setInterval(kRevealDelayMs);
  connect(&delay_, &QTimer::timeout, this, &SummaryView::startReveal);
  reveal_->setStartValue(0.0);
  reveal_->setEndValue(1.0);
  reveal_->setDuration(kRevealMs);
  reveal_->setEasingCurve(QEasingCurve::OutCubic);
  connect(reveal_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setRevealProgress(value.toDouble()); });

  setRevealProgress(0);
  followPalette(this, [this] { applyPalette(); });
}

void SummaryView::buildHeader() {
  auto* header = new QHBoxLayout;
  header->setSpacing(10);

  badge_ = new SummaryBadge(summaryOutcome(summary_), this);
  header->addWidget(badge_);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  // In a narrow column the words give way to the buttons, shortened rather than cut off.
  auto* title = new LineLimitedLabel(1, this);
  title->setFont(systemFont(14, QFont::DemiBold));
  title->setText(fromCore(summaryTitle(summary_)));
  titles->addWidget(title);
  counts_ = new LineLimitedLabel(1, this);
  counts_->setFont(captionFont());
  counts_->setText(fromCore(summaryCounts(summary_)));
  secondaryLabels_.push_back(counts_);
  titles->addWidget(counts_);
  header->addLayout(titles);

  header->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

  if (destination_) {
    openFolder_ = new QPushButton(tr("Zielordner öffnen"), this);
    openFolder_->setFont(bodyFont());
    openFolder_->setIconSize(QSize(kFolderIconSize, kFolderIconSize));
    openFolder_->setToolTip(model::toQString(*destination_));
    openFolder_->setAutoDefault(false);
    openFolder_->setCursor(Qt::PointingHandCursor);
    connect(openFolder_, &QPushButton::clicked, this, [this] {
      openFailure_->hide();
      QPointer<SummaryView> self(this);
      folderOpener()(*destination_, [self] {
        if (self) self->openFailure_->show();
      });
    });
    header->addWidget(openFolder_);
  }

  dismiss_ = new QToolButton(this);
  dismiss_->setToolTip(tr("Ausblenden"));
  dismiss_->setAutoRaise(true);
  dismiss_->setIconSize(QSize(kDismissIconSize, kDismissIconSize));
  dismiss_->setCursor(Qt::PointingHandCursor);
  connect(dismiss_, &QToolButton::clicked, this, [this] { model_->dismissSummary(); });
  header->addWidget(dismiss_);

  static_cast<QVBoxLayout*>(layout())->addLayout(header);

  if (destination_) {
    // When no file manager answers, the path at least can be copied from here.
    openFailure_ = new QLabel(this);
    openFailure_->setObjectName(QStringLiteral("openFailure"));
    openFailure_->setFont(captionFont());
    openFailure_->setWordWrap(true);
    openFailure_->setTextFormat(Qt::PlainText);
    openFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    openFailure_->setText(tr("Kein Dateimanager hat den Ordner geöffnet. Er liegt hier:\n%1")
                              .arg(model::toQString(*destination_)));
    openFailure_->hide();
    layout()->addWidget(openFailure_);
  }
}

void SummaryView::buildSizes() {
  if (summary_.finished < 1 || summary_.inputBytes < 1) return;
  const double ratio = static_cast<double>(summary_.outputBytes) /
                       static_cast<double>(std::max<std::int64_t>(summary_.inputBytes, 1));
  // The larger side fills its track; the other is drawn to the same scale.
  const double scale = std::max(ratio, 1.0);

  auto* row = new QHBoxLayout;
  row->setSpacing(18);
  auto* bars = new QVBoxLayout;
  bars->setSpacing(7);

  const QFont valueFont = monospacedDigits(systemFont(11, QFont::Medium));
  auto addBar = [&](const QString& name, std::int64_t bytes, SizeBar::Fill fill, double fraction) {
    auto* block = new QVBoxLayout;
    block->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* label = captionLabel(name, this);
    secondaryLabels_.push_back(label);
    line->addWidget(label);
    line->addStretch(1);
    auto* value = new QLabel(fromCore(byteCountText(bytes)), this);
    value->setFont(valueFont);
    line->addWidget(value);
    block->addLayout(line);
    auto* bar = new SizeBar(fill, this);
    bar->setFraction(fraction);
    block->addWidget(bar);
    bars->addLayout(block);
    return bar;
  };
  processedBar_ = addBar(tr("Verarbeitet"), summary_.inputBytes, SizeBar::Fill::quaternary,
                         1.0 / scale);
  resultBar_ = addBar(tr("Ergebnis"), summary_.outputBytes, SizeBar::Fill::gradient,
                      ratio / scale);
  if (summary_.elapsed > 0) {
    auto* elapsed =
        new QLabel(tr("in %1").arg(fromCore(remainingTimeText(summary_.elapsed))), this);
    elapsed->setFont(caption2Font());
    secondaryLabels_.push_back(elapsed);
    bars->addWidget(elapsed);
  }
  row->addLayout(bars, 1);

  if (const auto saved = summary_.savedFraction(); saved && summary_.outputBytes >= 1) {
    auto* saving = new QWidget(this);
    auto* column = new QVBoxLayout(saving);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    percent_ = new CountingPercent(saving);
    percent_->setAmber(*saved < 0);
    percentTarget_ = std::abs(*saved) * 100;
    // Outputs several times the inputs give four digits; the column then widens once instead
    // of cutting the figure or jumping while it counts up.
    const int finalWidth = QFontMetrics(percent_->font())
                               .horizontalAdvance(QString::fromStdString(
                                   roundedPercentText(percentTarget_))) + 4;
    saving->setFixedWidth(std::max(kSavingWidth, finalWidth));
    column->addWidget(percent_, 0, Qt::AlignHCenter);
    auto* word = captionLabel(fromCore(savingWord(*saved)), saving);
    word->setAlignment(Qt::AlignHCenter);
    secondaryLabels_.push_back(word);
    column->addWidget(word, 0, Qt::AlignHCenter);
    row->addWidget(saving, 0, Qt::AlignVCenter);
  }

  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void SummaryView::buildFailures() {
  if (summary_.failures.empty()) return;
  auto* list = new QVBoxLayout;
  list->setSpacing(3);
  for (const auto& failure : summary_.failures) {
    auto* line = new QHBoxLayout;
    line->setSpacing(5);
    auto* icon = new QLabel(this);
    icon->setFixedSize(kFailureIconSize, QFontMetrics(captionFont()).height());
    icon->setAlignment(Qt::AlignCenter);
    failureIcons_.push_back(icon);
    line->addWidget(icon, 0, Qt::AlignTop);
    const auto name = failure.source.filename();
    const QString file = model::toQString(name.empty() ? failure.source : name);
    auto* text = new LineLimitedLabel(2, this);
    text->setObjectName(QStringLiteral("failure"));
    text->setFont(captionFont());
    text->setText(tr("%1: %2").arg(file, fromCore(failure.reason)));
    failureLines_.push_back(text);
    line->addWidget(text, 1);
    list->addLayout(line);
  }
  static_cast<QVBoxLayout*>(layout())->addLayout(list);
}

void SummaryView::buildReviewPage() {
  if (!page_) return;
  auto* line = new QHBoxLayout;
  line->setSpacing(5);
  const QString file = model::toQString(page_->page.filename());
  if (page_->kind == ReviewPageOutcome::Kind::failed) {
    // The previews are there all the same; only the page is missing, and why is said here.
    auto* icon = new QLabel(this);
    icon->setFixedSize(kFailureIconSize, QFontMetrics(captionFont()).height());
    icon->setAlignment(Qt::AlignCenter);
    failureIcons_.push_back(icon);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new LineLimitedLabel(3, this);
    text->setObjectName(QStringLiteral("reviewPageFailure"));
    text->setFont(captionFont());
    text->setText(fromCore(page_->message));
    text->setToolTip(fromCore(page_->message));
    failureLines_.push_back(text);
    line->addWidget(text, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(line);
    return;
  }

  pageLine_ = new QLabel(this);
  pageLine_->setObjectName(QStringLiteral("reviewPage"));
  pageLine_->setFont(captionFont());
  pageLine_->setTextFormat(Qt::PlainText);
  pageLine_->setText(page_->kind == ReviewPageOutcome::Kind::keptExisting
                         ? tr("Übersichtsseite: %1 (lag schon vor und bleibt)").arg(file)
                         : tr("Übersichtsseite: %1").arg(file));
  pageLine_->setToolTip(model::toQString(page_->page));
  secondaryLabels_.push_back(pageLine_);
  line->addWidget(pageLine_);
  openPage_ = new LinkButton(tr("Im Browser öffnen"), this);
  openPage_->setFont(captionFont());
  openPage_->setToolTip(model::toQString(page_->page));
  connect(openPage_, &LinkButton::clicked, this, [this] {
    pageOpenFailure_->setVisible(!pageOpener()(page_->page));
  });
  line->addWidget(openPage_);
  line->addStretch(1);
  static_cast<QVBoxLayout*>(layout())->addLayout(line);

  pageOpenFailure_ = new QLabel(this);
  pageOpenFailure_->setObjectName(QStringLiteral("pageOpenFailure"));
  pageOpenFailure_->setFont(captionFont());
  pageOpenFailure_->setWordWrap(true);
  pageOpenFailure_->setTextFormat(Qt::PlainText);
  pageOpenFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
  pageOpenFailure_->setText(tr("Kein Browser hat die Seite geöffnet. Sie liegt hier:\n%1")
                                .arg(model::toQString(page_->page)));
  pageOpenFailure_->hide();
  layout()->addWidget(pageOpenFailure_);
}

void SummaryView::applyPalette() {
  const QPalette& colors = palette();
  const qreal ratio = devicePixelRatioF();
  for (QLabel* label : secondaryLabels_) setTextColor(label, secondaryText(colors));

  if (openFailure_) setTextColor(openFailure_, brandAmber(colors));
  if (pageOpenFailure_) setTextColor(pageOpenFailure_, brandAmber(colors));
  if (openFolder_) {
    const QColor teal = brandTeal(colors);
    openFolder_->setIcon(QIcon(tintedSymbol(QStringLiteral("folder"), kFolderIconSize, teal, ratio)));
    openFolder_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2;"
                       " border: 1px solid transparent; border-radius: 6px; padding: 3px 10px; }"
                       "QPushButton:hover { background-color: %3; }"
                       "QPushButton:pressed { background-color: %4; }"
                       "QPushButton:focus { border-color: %5; }")
            .arg(argb(withAlpha(teal, 0.15)), argb(teal), argb(withAlpha(teal, 0.22)),
                 argb(withAlpha(teal, 0.3)), argb(colors.color(QPalette::Highlight))));
  }

  dismiss_->setIcon(
      QIcon(tintedSymbol(QStringLiteral("xmark"), kDismissIconSize, secondaryText(colors), ratio)));
  dismiss_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px;"
                                         " border-radius: 4px; }"
                                         "QToolButton:hover { background-color: %1; }")
                              .arg(argb(quaternaryFill(colors))));

  const QColor amber = brandAmber(colors);
  const QPixmap warning = tintedSymbol(QStringLiteral("exclamationmark.triangle.fill"),
                                       kFailureIconSize, amber, ratio);
  for (QLabel* icon : failureIcons_) icon->setPixmap(warning);
  for (LineLimitedLabel* line : failureLines_) setTextColor(line, amber);
}

void SummaryView::setRevealProgress(double progress) {
  progress_ = progress;
  badge_->setScale(kBadgeStartScale + (1 - kBadgeStartScale) * progress);
  if (processedBar_) processedBar_->setReveal(progress);
  if (resultBar_) resultBar_->setReveal(progress);
  if (percent_) percent_->setValue(percentTarget_ * progress);
  update();
}

void SummaryView::showEvent(QShowEvent* event) {
  Panel::showEvent(event);
  if (revealed_) return;
  revealed_ = true;
  if (!gAnimationsEnabled) {
    setRevealProgress(1);
    return;
  }
  delay_.start();
}

void SummaryView::startReveal() {
  reveal_->start();
  badge_->bounce();
}

void SummaryView::finishRevealForTest() {
  revealed_ = true;
  delay_.stop();
  reveal_->stop();
  badge_->finishBounce();
  setRevealProgress(1);
}

void SummaryView::paintEvent(QPaintEvent* event) {
  Panel::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The accent line grows from its leading end as the card reveals itself.
  const double full = std::max(0.0, width() - 2.0 * kAccentInset);
  const double length = full * std::clamp(progress_, 0.0, 1.0);
  if (length <= 0) return;
  const QRectF line(kAccentInset, 0, length, kAccentHeight);
  QPainterPath capsule;
  capsule.addRoundedRect(line, kAccentHeight / 2, kAccentHeight / 2);
  if (isWarning(summary_)) {
    painter.fillPath(capsule, brandAmber(palette()));
  } else {
    painter.fillPath(capsule, brandGradient(line));
  }
}

}  // namespace tonaldock::ui
