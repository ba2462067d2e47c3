#include "tonal_dock/TonalDockApp/updater.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QSslConfiguration>
#include <QTimer>

namespace tonaldock::app {

namespace {

// The feed is a few hundred bytes; anything far larger is not our feed.
constexpr qint64 kMaximumFeedBytes = 1 << 20;

bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

UpdateCheckResult failure(const QString& error, bool userInitiated) {
  UpdateCheckResult result;
  result.kind = UpdateCheckResult::Kind::failed;
  result.userInitiated = userInitiated;
  result.error = error;
  return result;
}

}  // namespace

std::optional<std::vector<unsigned long long>> parseVersion(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  std::vector<unsigned long long> components;
  for (const auto& part : text.split(QLatin1Char('.'))) {
    if (part.isEmpty() || part.size() > 18) return std::nullopt;
    if (!std::all_of(part.begin(), part.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
      return std::nullopt;
    }
    components.push_back(part.toULongLong());
  }
  return components;
}

int compareVersions(const std::vector<unsigned long long>& a,
                    const std::vector<unsigned long long>& b) {
  const size_t count = std::max(a.size(), b.size());
  for (size_t i = 0; i < count; ++i) {
    const unsigned long long left = i < a.size() ? a[i] : 0;
    const unsigned long long right = i < b.size() ? b[i] : 0;
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

Updater::Updater(QUrl feed, QString currentVersion, QObject* parent)
    : QObject(parent),
      feed_(std::move(feed)),
      currentVersion_(std::move(currentVersion)),
      network_(new QNetworkAccessManager(this)),
      presenter_([this](const UpdateCheckResult& result) {
        presentInDialog(result, currentVersion_, QApplication::activeWindow());
      }) {}

Updater::~Updater() {
  // A check still under way ends with the updater, without reporting to anybody.
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

bool Updater::automaticallyChecksForUpdates() const {
  return QSettings().value(QLatin1String(kChecksOnLaunchKey), true).toBool();
}

void Updater::setAutomaticallyChecksForUpdates(bool checks) {
  QSettings settings;
  const bool stored = settings.contains(QLatin1String(kChecksOnLaunchKey));
  if (stored && settings.value(QLatin1String(kChecksOnLaunchKey)).toBool() == checks) return;
  settings.setValue(QLatin1String(kChecksOnLaunchKey), checks);
  emit automaticallyChecksForUpdatesChanged();
}

bool Updater::canCheckForUpdates() const { return isEnabled() && !isChecking(); }

std::optional<QDateTime> Updater::lastUpdateCheckDate() const {
  const QVariant value = QSettings().value(QLatin1String(kLastCheckDateKey));
  const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!date.isValid()) return std::nullopt;
  return date;
}

void Updater::start() {
  if (started_) return;
  started_ = true;
  if (!isEnabled() || !automaticallyChecksForUpdates()) return;
  // Not before the event loop runs, so the first window is up before the network is asked.
  QTimer::singleShot(0, this, [this] {
    if (automaticallyChecksForUpdates()) checkForUpdatesInBackground();
  });
}

void Updater::checkForUpdates() { beginCheck(true); }

void Updater::checkForUpdatesInBackground() { beginCheck(false); }

void Updater::setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

void Updater::setTrustedCertificatesForTesting(const QList<QSslCertificate>& authorities) {
  trustedAuthorities_ = authorities;
  network_->setProxy(QNetworkProxy::NoProxy);
}

void Updater::beginCheck(bool userInitiated) {
  if (isChecking()) return;
  userInitiated_ = userInitiated;
  if (!isEnabled()) {
    finish(failure(tr("Dieses Programm wurde ohne Update-Adresse gebaut."), userInitiated));
    return;
  }
  if (!isHttps(feed_)) {
    finish(failure(
        tr("Die Update-Adresse ist nicht verschlüsselt (https) und wird nicht verwendet."),
        userInitiated));
    return;
  }

  QNetworkRequest request(feed_);
  request.setTransferTimeout(static_cast<int>(timeout_.count()));
  // Every redirect is looked at: the feed must never come over plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                       QNetworkRequest::AlwaysNetwork);
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("tonal.dock/%1").arg(currentVersion_));
  request.setRawHeader("Accept", "application/json");
  if (trustedAuthorities_) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(*trustedAuthorities_);
    request.setSslConfiguration(ssl);
  }

  abortReason_.clear();
  QNetworkReply* reply = network_->get(request);
  reply_ = reply;
  connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
    if (isHttps(target)) {
      emit reply->redirectAllowed();
      return;
    }
    abortReason_ = tr("Der Server leitet auf eine unverschlüsselte Adresse um.");
    QTimer::singleShot(0, reply, &QNetworkReply::abort);
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
    if (received <= kMaximumFeedBytes || !abortReason_.isEmpty()) return;
    abortReason_ = tr("Die Antwort des Servers ist zu groß.");
    QTimer::singleShot(0, reply, &QNetworkReply::abort);
  });
  connect(reply, &QNetworkReply::finished, this, &Updater::finishReply);
  // The deadline of the whole check; a reply that finished first takes its timer with it.
  QTimer::singleShot(timeout_, reply, [this, reply] {
    if (!abortReason_.isEmpty()) return;
    abortReason_ = tr("Der Server hat nicht rechtzeitig geantwortet.");
    reply->abort();
  });
  emit canCheckForUpdatesChanged();
}

void Updater::finishReply() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  reply->deleteLater();
  reply_ = nullptr;

  UpdateCheckResult result;
  if (!abortReason_.isEmpty()) {
    result.error = abortReason_;
  } else if (reply->error() == QNetworkReply::OperationCanceledError ||
             reply->error() == QNetworkReply::TimeoutError) {
    // Nobody else stops a reply: this is the transfer timeout.
    result.error = tr("Der Server hat nicht rechtzeitig geantwortet.");
  } else if (reply->error() != QNetworkReply::NoError) {
    result.error = networkErrorText(reply);
  } else {
    result = readFeed(reply->readAll());
  }
  result.userInitiated = userInitiated_;
  finish(std::move(result));
}

QString Updater::networkErrorText(QNetworkReply* reply) const {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) return tr("Der Server antwortete mit dem Status %1.").arg(status.toInt());
  const QString host = reply->url().host();
  switch (reply->error()) {
    case QNetworkReply::SslHandshakeFailedError:
      return tr("Die verschlüsselte Verbindung zu %1 ließ sich nicht bestätigen.").arg(host);
    case QNetworkReply::HostNotFoundError:
      return tr("Der Server %1 wurde nicht gefunden.").arg(host);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
      return tr("Der Server %1 ist nicht erreichbar.").arg(host);
    default:
      // Qt's own text is English.
      return tr("Die Verbindung zu %1 ist fehlgeschlagen (Fehler %2).")
          .arg(host)
          .arg(static_cast<int>(reply->error()));
  }
}

UpdateCheckResult Updater::readFeed(const QByteArray& body) const {
  UpdateCheckResult result;
  const QString unreadable = tr("Die Versionsliste des Servers ist nicht lesbar.");
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    result.error = unreadable;
    return result;
  }
  const QJsonObject feed = document.object();
  const QString version = feed.value(QLatin1String("version")).toString();
  const auto offered = parseVersion(version);
  const auto running = parseVersion(currentVersion_);
  if (!offered || !running) {
    result.error = unreadable;
    return result;
  }
  if (compareVersions(*offered, *running) <= 0) {
    result.kind = UpdateCheckResult::Kind::upToDate;
    result.version = version;
    return result;
  }
  const QUrl page(feed.value(QLatin1String("url")).toString(), QUrl::StrictMode);
  if (!isHttps(page)) {
    result.error = tr("Die Download-Seite der neuen Version ist nicht verschlüsselt (https).");
    return result;
  }
  result.kind = UpdateCheckResult::Kind::updateAvailable;
  result.version = version;
  result.notes = feed.value(QLatin1String("notes")).toString();
  result.downloadPage = page;
  return result;
}

void Updater::finish(UpdateCheckResult result) {
  if (result.kind != UpdateCheckResult::Kind::failed) {
    QSettings().setValue(QLatin1String(kLastCheckDateKey),
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    emit lastUpdateCheckDateChanged();
  }
  emit canCheckForUpdatesChanged();
  emit checkFinished(result);
  // A check at launch speaks up only when it found something.
  const bool show =
      result.kind == UpdateCheckResult::Kind::updateAvailable || result.userInitiated;
  if (show && presenter_) presenter_(result);
}

QString Updater::shownNotes(const QString& notes) {
  if (notes.size() <= kShownNotesLimit) return notes;
  QString cut = notes.left(kShownNotesLimit);
  // A break in the last quarter keeps the last line or word whole.
  for (const QChar at : {QChar(u'\n'), QChar(u' ')}) {
    const auto position = cut.lastIndexOf(at);
    if (position > kShownNotesLimit * 3 / 4) {
      cut.truncate(position);
      break;
    }
  }
  return cut + QStringLiteral(" …");
}

void Updater::presentInDialog(const UpdateCheckResult& result, const QString& currentVersion,
                              QWidget* parent) {
  auto* box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->setTextFormat(Qt::PlainText);
  switch (result.kind) {
    case UpdateCheckResult::Kind::updateAvailable: {
      box->setIcon(QMessageBox::Information);
      box->setWindowTitle(tr("Neue Version verfügbar"));
      box->setText(tr("tonal.dock %1 ist verfügbar.").arg(result.version));
      QString details = tr("Sie verwenden Version %1.").arg(currentVersion);
      if (!result.notes.isEmpty()) details += QStringLiteral("\n\n") + shownNotes(result.notes);
      box->setInformativeText(details);
      auto* download = box->addButton(tr("Zur Download-Seite"), QMessageBox::AcceptRole);
      box->addButton(tr("Später"), QMessageBox::RejectRole);
      box->setDefaultButton(download);
      const QUrl page = result.downloadPage;
      QObject::connect(download, &QPushButton::clicked, box,
                       [page] { QDesktopServices::openUrl(page); });
      break;
    }
    case UpdateCheckResult::Kind::upToDate:
      box->setIcon(QMessageBox::Information);
      box->setWindowTitle(tr("Keine neue Version"));
      box->setText(tr("Sie verwenden die neueste Version."));
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case UpdateCheckResult::Kind::failed:
      box->setIcon(QMessageBox::Warning);
      box->setWindowTitle(tr("Update-Suche fehlgeschlagen"));
      box->setText(tr("Die Suche nach Updates ist fehlgeschlagen: %1").arg(result.error));
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  box->open();
}

}  // namespace tonaldock::app
