#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tonal_dock/TonalDockApp/update_controller.h"
#include "tonal_dock/TonalDockApp/updater.h"

namespace tonaldock::app {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateCheckResult::Kind;
using tonaldock::testing::waitFor;

// A certificate for 127.0.0.1 made once for all tests, so the updater talks real TLS to a
// server in this process.
struct TestCertificate {
  QSslCertificate certificate;
  QSslKey key;
};

const TestCertificate& testCertificate() {
  static const TestCertificate made = [] {
    TestCertificate result;
    QTemporaryDir dir;
    if (!dir.isValid()) return result;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) return result;
    QFile cert(dir.filePath("cert.pem")), key(dir.filePath("key.pem"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return result;
    result.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    result.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    return result;
  }();
  return made;
}

// A small HTTPS server on 127.0.0.1 that answers each path as it was told, or not at all.
class LocalHttpsServer {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    QByteArray location;
    // Takes the request and never answers.
    bool hang = false;
    // Sends the body one byte at a time, this many milliseconds apart.
    int trickleMs = 0;
  };
  static Response ok(QByteArray body) {
    Response r;
    r.body = std::move(body);
    return r;
  }
  static Response status(int code, QByteArray body = {}) {
    Response r;
    r.status = code;
    r.body = std::move(body);
    return r;
  }
  static Response redirect(QByteArray location) {
    Response r = status(302);
    r.location = std::move(location);
    return r;
  }
  static Response hanging() {
    Response r;
    r.hang = true;
    return r;
  }
  static Response trickling(QByteArray body, int everyMs) {
    Response r = ok(std::move(body));
    r.trickleMs = everyMs;
    return r;
  }

  LocalHttpsServer() {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(testCertificate().certificate);
    ssl.setPrivateKey(testCertificate().key);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(ssl);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_,
                     [this] { acceptAll(); });
    listening_ = server_.listen(QHostAddress::LocalHost);
  }

  bool isListening() const { return listening_; }
  QUrl url(const QString& path, const QString& scheme = QStringLiteral("https")) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(server_.serverPort()).arg(path));
  }
  void route(const QString& path, Response response) { routes_[path] = std::move(response); }
  int requestCount() const { return requests_; }

 private:
  void acceptAll() {
    while (server_.hasPendingConnections()) {
      auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
      if (!socket) continue;
      QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QSslSocket::readyRead, socket,
                       [this, socket] { readRequest(socket); });
      if (socket->bytesAvailable() > 0) readRequest(socket);
    }
  }

  void readRequest(QSslSocket* socket) {
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", buffer);
    if (!buffer.contains("\r\n\r\n")) return;
    ++requests_;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    const auto found = routes_.find(path);
    const Response response = found != routes_.end() ? found->second : status(404);
    if (response.hang) return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    reply += "Content-Type: application/json\r\n";
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.location.isEmpty()) reply += "Location: " + response.location + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (response.trickleMs > 0) {
      socket->write(reply);
      auto* timer = new QTimer(socket);
      QObject::connect(timer, &QTimer::timeout, socket, [socket, body = response.body]() mutable {
        if (body.isEmpty()) return;
        socket->write(body.left(1));
        body.remove(0, 1);
      });
      timer->start(response.trickleMs);
      return;
    }
    socket->write(reply + response.body);
    socket->disconnectFromHost();
  }

  QSslServer server_;
  bool listening_ = false;
  std::map<QString, Response> routes_;
  int requests_ = 0;
};

using Srv = LocalHttpsServer;

QByteArray feed(const QByteArray& version, const QByteArray& url = "https://example.org/neu") {
  return R"({"version": ")" + version + R"(", "notes": "Schnellere Vorschau.", "url": ")" + url +
         R"("})";
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().remove(QStringLiteral("updates"));
    ASSERT_FALSE(testCertificate().certificate.isNull()) << "openssl could not make a certificate";
    ASSERT_TRUE(server.isListening());
  }
  void TearDown() override { QSettings().remove(QStringLiteral("updates")); }

  // An updater on the local server, trusting its certificate, recording what it would show.
  std::unique_ptr<Updater> makeUpdater(const QUrl& feedUrl, const QString& version = "0.9.3") {
    auto updater = std::make_unique<Updater>(feedUrl, version);
    updater->setTrustedCertificatesForTesting({testCertificate().certificate});
    updater->setTimeout(2s);
    updater->setPresenter([this](const UpdateCheckResult& result) { shown.push_back(result); });
    QObject::connect(updater.get(), &Updater::checkFinished,
                     [this](const UpdateCheckResult& result) { finished.push_back(result); });
    return updater;
  }

  bool waitForFinish(size_t count = 1) {
    return waitFor([&] { return finished.size() >= count; }, 10000);
  }

  static bool lastCheckStored() {
    return QSettings().contains(QLatin1String(Updater::kLastCheckDateKey));
  }

  LocalHttpsServer server;
  std::vector<UpdateCheckResult> shown;
  std::vector<UpdateCheckResult> finished;
};

TEST(UpdaterVersions, ComparesComponentsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  for (const Case& c : {Case{"0.10.0", "0.9.3", 1}, Case{"1.2", "1.2.0", 0},
                        Case{"1.2.0.1", "1.2", 1}, Case{"2", "10", -1}, Case{"1.0.0", "1.0.0", 0},
                        Case{"007.1", "7.1", 0}}) {
    const auto a = parseVersion(c.a), b = parseVersion(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compareVersions(*a, *b), c.expected) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "1..2", "1.2.", ".1", "1.x", "v1.2", "1.2-beta", " 1.2", "1,2"}) {
    EXPECT_FALSE(parseVersion(bad)) << '"' << bad << '"';
  }
}

// One check against each kind of answer: what the check came to, and whether it counts as a
// completed check (a readable answer) for the last-check date.
TEST_F(UpdaterTest, ReadsEachAnswer) {
  struct Case {
    const char* name;
    LocalHttpsServer::Response response;
    const char* runningVersion;
    Kind kind;
    const char* errorPart;
    bool completed;
  };
  const QByteArray httpFeed = server.url("/feed", "http").toEncoded();
  const QByteArray httpsFeed = server.url("/newer").toEncoded();
  const std::vector<Case> cases = {
      {"newer", Srv::ok(feed("0.10.0")), "0.9.3", Kind::updateAvailable, "", true},
      {"same", Srv::ok(feed("1.2")), "1.2.0", Kind::upToDate, "", true},
      {"older", Srv::ok(feed("0.9.3")), "0.10.0", Kind::upToDate, "", true},
      {"malformed JSON", Srv::ok(R"({"version": "1.0")"), "0.9.3", Kind::failed, "nicht lesbar",
       false},
      {"no object", Srv::ok("[]"), "0.9.3", Kind::failed, "nicht lesbar", false},
      {"malformed version", Srv::ok(feed("1.x")), "0.9.3", Kind::failed, "nicht lesbar", false},
      {"plain download page", Srv::ok(feed("2.0", "http://example.org/neu")), "0.9.3",
       Kind::failed, "nicht verschlüsselt", false},
      {"server error", Srv::status(500, "{}"), "0.9.3", Kind::failed, "Status 500", false},
      {"redirect to http", Srv::redirect(httpFeed), "0.9.3", Kind::failed,
       "unverschlüsselte Adresse", false},
      {"redirect to https", Srv::redirect(httpsFeed), "0.9.3",
       Kind::updateAvailable, "", true},
  };
  server.route("/newer", Srv::ok(feed("3.0")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSettings().remove(QStringLiteral("updates"));
    finished.clear();
    server.route("/case", c.response);
    auto updater = makeUpdater(server.url("/case"), c.runningVersion);
    updater->checkForUpdates();
    ASSERT_TRUE(waitForFinish());
    const UpdateCheckResult& result = finished.front();
    EXPECT_EQ(result.kind, c.kind) << result.error.toStdString();
    EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.errorPart)))
        << result.error.toStdString();
    EXPECT_EQ(lastCheckStored(), c.completed);
    EXPECT_EQ(updater->lastUpdateCheckDate().has_value(), c.completed);
    EXPECT_TRUE(updater->canCheckForUpdates());
  }
}

TEST_F(UpdaterTest, OffersTheNewVersionWithItsNotesAndPage) {
  server.route("/feed.json", Srv::ok(feed("0.10.0", "https://example.org/download")));
  auto updater = makeUpdater(server.url("/feed.json"), "0.9.3");
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  updater->checkForUpdatesInBackground();
  ASSERT_TRUE(waitForFinish());
  ASSERT_EQ(shown.size(), 1u) << "a newer version is offered even after a quiet check";
  EXPECT_EQ(shown[0].version, "0.10.0");
  EXPECT_EQ(shown[0].notes, "Schnellere Vorschau.");
  EXPECT_EQ(shown[0].downloadPage, QUrl("https://example.org/download"));
  ASSERT_TRUE(updater->lastUpdateCheckDate());
  EXPECT_GE(*updater->lastUpdateCheckDate(), before);
}

TEST_F(UpdaterTest, TimesOutWithoutStoringACheck) {
  server.route("/slow", Srv::hanging());
  auto updater = makeUpdater(server.url("/slow"));
  updater->setTimeout(300ms);
  updater->checkForUpdates();
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(finished[0].kind, Kind::failed);
  EXPECT_TRUE(finished[0].error.contains("nicht rechtzeitig")) << finished[0].error.toStdString();
  EXPECT_FALSE(lastCheckStored());
  EXPECT_TRUE(updater->canCheckForUpdates());
}

// Qt's transfer timeout starts again with every byte; the check as a whole still ends.
TEST_F(UpdaterTest, ATricklingServerCannotKeepACheckOpen) {
  server.route("/trickle", Srv::trickling(feed("9.0"), 50));
  auto updater = makeUpdater(server.url("/trickle"));
  updater->setTimeout(400ms);
  updater->checkForUpdates();
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(finished[0].kind, Kind::failed);
  EXPECT_TRUE(finished[0].error.contains("nicht rechtzeitig")) << finished[0].error.toStdString();
  EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(UpdaterTest, LongReleaseNotesAreShownCut) {
  const QString line = QStringLiteral("Schnellere Vorschau und viele kleine Verbesserungen.\n");
  const QString huge = line.repeated(900 * 1024 / line.size());
  const QString shown = Updater::shownNotes(huge);
  EXPECT_LE(shown.size(), Updater::kShownNotesLimit + 2);
  EXPECT_TRUE(shown.endsWith(QStringLiteral(" …")));
  EXPECT_TRUE(huge.startsWith(shown.chopped(2)));
  EXPECT_TRUE(shown.chopped(2).endsWith(QStringLiteral("Verbesserungen.")))
      << "cut at the end of a line";
  EXPECT_EQ(Updater::shownNotes(QStringLiteral("Kurz.")), QStringLiteral("Kurz."));

  // The dialog itself gets the cut text.
  UpdateCheckResult result;
  result.kind = Kind::updateAvailable;
  result.version = QStringLiteral("9.0");
  result.notes = huge;
  Updater::presentInDialog(result, QStringLiteral("0.9.3"), nullptr);
  QMessageBox* box = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<QMessageBox*>(widget)) box = found;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_LT(box->informativeText().size(), Updater::kShownNotesLimit + 200);
  delete box;
}

TEST_F(UpdaterTest, RefusesAPlainFeedWithoutAsking) {
  server.route("/feed.json", Srv::ok(feed("9.0")));
  auto updater = makeUpdater(server.url("/feed.json", "http"));
  updater->checkForUpdates();
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(finished[0].kind, Kind::failed);
  EXPECT_TRUE(finished[0].error.contains("nicht verschlüsselt")) << finished[0].error.toStdString();
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_FALSE(lastCheckStored());
}

TEST_F(UpdaterTest, RefusesAServerItCannotTrust) {
  server.route("/feed.json", Srv::ok(feed("9.0")));
  Updater updater(server.url("/feed.json"), "0.9.3");
  updater.setTrustedCertificatesForTesting({});
  updater.setPresenter([](const UpdateCheckResult&) {});
  QObject::connect(&updater, &Updater::checkFinished,
                   [this](const UpdateCheckResult& result) { finished.push_back(result); });
  updater.checkForUpdates();
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(finished[0].kind, Kind::failed);
  EXPECT_TRUE(finished[0].error.contains("verschlüsselte Verbindung")) << finished[0].error.toStdString();
  EXPECT_FALSE(lastCheckStored());
}

// What the user hears of a check: asked checks always answer, launch checks only with news.
TEST_F(UpdaterTest, SpeaksUpOnlyWhenAskedOrWithNews) {
  struct Case {
    const char* name;
    LocalHttpsServer::Response response;
    bool userInitiated;
    bool shown;
    const char* dialogText;
    const char* screenshot;
  };
  const std::vector<Case> cases = {
      {"asked, same", Srv::ok(feed("0.9.3")), true, true, "Sie verwenden die neueste Version.",
       "update_up_to_date"},
      {"launch, same", Srv::ok(feed("0.9.3")), false, false, "", ""},
      {"asked, failed", Srv::status(404), true, true,
       "Die Suche nach Updates ist fehlgeschlagen: ", "update_failed"},
      {"launch, failed", Srv::status(404), false, false, "", ""},
      {"launch, newer", Srv::ok(feed("1.0")), false, true, "Zur Download-Seite",
       "update_available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    finished.clear();
    server.route("/case", c.response);
    auto updater = makeUpdater(server.url("/case"));
    c.userInitiated ? updater->checkForUpdates() : updater->checkForUpdatesInBackground();
    ASSERT_TRUE(waitForFinish());
    ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
    if (!c.shown) continue;
    // The dialog the application shows for the same result.
    Updater::presentInDialog(shown[0], "0.9.3", nullptr);
    QWidget* box = nullptr;
    ASSERT_TRUE(waitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("QMessageBox")) box = w;
      }
      return box != nullptr;
    }));
    const QString wanted = QString::fromUtf8(c.dialogText);
    const QStringList texts = tonaldock::testing::visibleTexts(box);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const QString& t) { return t.startsWith(wanted); }))
        << texts.join(" | ").toStdString();
    tonaldock::testing::saveScreenshot(box, QString::fromLatin1(c.screenshot));
    box->close();
    QApplication::processEvents();
  }
}

TEST_F(UpdaterTest, CannotCheckWhileACheckRuns) {
  server.route("/feed.json", Srv::ok(feed("0.9.3")));
  auto updater = makeUpdater(server.url("/feed.json"));
  UpdateController controller(updater.get());
  QSignalSpy canCheckChanges(&controller, &UpdateController::canCheckChanged);
  ASSERT_TRUE(controller.canCheck());

  controller.checkForUpdates();
  EXPECT_FALSE(updater->canCheckForUpdates());
  EXPECT_FALSE(controller.canCheck());
  // A second request while the first runs is not a second check.
  controller.checkForUpdates();
  ASSERT_TRUE(waitForFinish());
  EXPECT_TRUE(controller.canCheck());
  EXPECT_EQ(canCheckChanges.count(), 2);
  QApplication::processEvents();
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(UpdaterTest, WithoutAFeedNothingCanBeChecked) {
  Updater updater(QUrl(), "0.9.3");
  UpdateController controller(&updater);
  EXPECT_FALSE(controller.isEnabled());
  EXPECT_FALSE(controller.canCheck());
  EXPECT_FALSE(controller.lastCheckDate());
}

using UpdaterControllerTest = UpdaterTest;

TEST_F(UpdaterControllerTest, ReadsTheFlagWithoutWritingItBack) {
  {
    Updater updater(QUrl(), "0.9.3");
    UpdateController controller(&updater);
    EXPECT_TRUE(controller.checksOnLaunch()) << "checks at launch unless switched off";
    EXPECT_FALSE(QSettings().contains(QLatin1String(Updater::kChecksOnLaunchKey)));
  }
  QSettings().setValue(QLatin1String(Updater::kChecksOnLaunchKey), false);
  Updater updater(QUrl(), "0.9.3");
  UpdateController controller(&updater);
  EXPECT_FALSE(controller.checksOnLaunch());
}

TEST_F(UpdaterControllerTest, WritesTheFlagOnlyWhenItDiffers) {
  Updater updater(QUrl(), "0.9.3");
  UpdateController controller(&updater);
  QSignalSpy controllerChanges(&controller, &UpdateController::checksOnLaunchChanged);
  QSignalSpy updaterWrites(&updater, &Updater::automaticallyChecksForUpdatesChanged);

  controller.setChecksOnLaunch(true);
  EXPECT_FALSE(QSettings().contains(QLatin1String(Updater::kChecksOnLaunchKey)));
  EXPECT_EQ(updaterWrites.count(), 0);
  EXPECT_EQ(controllerChanges.count(), 0);

  controller.setChecksOnLaunch(false);
  EXPECT_FALSE(controller.checksOnLaunch());
  EXPECT_FALSE(updater.automaticallyChecksForUpdates());
  EXPECT_EQ(QSettings().value(QLatin1String(Updater::kChecksOnLaunchKey)), QVariant(false));
  EXPECT_EQ(updaterWrites.count(), 1);
  EXPECT_EQ(controllerChanges.count(), 1);
}

// The controller starts the updater: a quiet check once the event loop runs, only when
// automatic checks are on.
TEST_F(UpdaterControllerTest, ChecksAtLaunchOnlyWhenSwitchedOn) {
  server.route("/feed.json", Srv::ok(feed("0.9.3")));
  for (const bool checks : {true, false}) {
    SCOPED_TRACE(checks ? "on" : "off");
    QSettings().setValue(QLatin1String(Updater::kChecksOnLaunchKey), checks);
    const int before = server.requestCount();
    finished.clear();
    auto updater = makeUpdater(server.url("/feed.json"));
    UpdateController controller(updater.get());
    EXPECT_EQ(server.requestCount(), before) << "nothing is asked before the event loop runs";
    if (checks) {
      ASSERT_TRUE(waitForFinish());
      EXPECT_FALSE(finished[0].userInitiated);
      EXPECT_EQ(server.requestCount(), before + 1);
    } else {
      QTest::qWait(100);
      EXPECT_TRUE(finished.empty());
      EXPECT_EQ(server.requestCount(), before);
    }
  }
}

}  // namespace
}  // namespace tonaldock::app
