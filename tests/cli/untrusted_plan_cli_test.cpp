// A plan is a file from a shared folder that anyone with access may have edited; the names in
// it are names, never URLs. Each table below is one kind of hostile or careless plan.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::CommandResult;
using testing::ffmpeg;
using testing::hasTemporaryOutputs;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// An HTTP server on the loopback that hands out one file to anyone and counts who asked.
class CountingServer {
 public:
  explicit CountingServer(std::string body) : body_(std::move(body)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback server";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~CountingServer() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }

  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd wait{socket_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                std::to_string(body_.size()) + "\r\n\r\n" + body_;
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }

  std::string body_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// A planned folder of two clips: <dir>/share/clips → <dir>/share/out, the machine's root.
class UntrustedPlanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempDir;
    for (const char* name : {"a.mp4", "b.mp4"}) {
      ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4", "-c:v",
              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags",
              "+faststart", (media_->path() / name).string()});
    }
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  void SetUp() override {
    fs::create_directories(clips());
    fs::create_directories(out());
    for (const char* name : {"a.mp4", "b.mp4"}) fs::copy_file(media_->path() / name, clips() / name);
    const auto result = cli({"plan", clips().string(), "--dest", out().string(), "--out",
                             planFile().string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
  }

  static CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), cliPath().string());
    return testing::run(args);
  }
  CommandResult runPlan() const {
    return cli({"run-plan", planFile().string(), "--shard", "0/1", "--dest-root", out().string()});
  }
  // The plan with its first job changed by `edit`.
  void editFirstJob(const std::function<void(nlohmann::json&)>& edit) const {
    auto json = nlohmann::json::parse(readFile(planFile()));
    edit(json["jobs"][0]);
    writeFile(planFile(), json.dump(2));
  }

  fs::path clips() const { return dir / "share" / "clips"; }
  fs::path out() const { return dir / "share" / "out"; }
  fs::path planFile() const { return dir / "share" / "plan.json"; }
  static std::string clipBytes() { return readFile(media_->path() / "a.mp4"); }

  TempDir dir;

 private:
  static inline TempDir* media_ = nullptr;
};

// Every destination, after the path map and links, lies below the root this machine named;
// otherwise nothing at all is written and the job is named.
TEST_F(UntrustedPlanTest, DestinationsOutsideTheRootAreRefusedBeforeAnythingIsWritten) {
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  writeFile(outside / "notes.txt", "wichtig");
  fs::create_directory_symlink(outside, out() / "escape");
  writeFile(out() / "neighbour.mp4.sb-0123456789", "someone's half-written file");
  const struct {
    const char* label;
    std::string destination;
  } cases[] = {
      {"absolute elsewhere", (outside / "a_preview.mp4").string()},
      {"an unrelated file elsewhere", (outside / "notes.txt").string()},
      {"climbing out", (out() / ".." / ".." / "outside" / "a_preview.mp4").string()},
      {"relative", "a_preview.mp4"},
      {"a folder that is not there", (dir / "new" / "deep" / "a_preview.mp4").string()},
      {"through a link", (out() / "escape" / "a_preview.mp4").string()},
      {"a URL", "file:" + (outside / "a_preview.mp4").string()},
  };
  const auto before = readFile(planFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(planFile(), before);
    editFirstJob([&](nlohmann::json& job) { job["destination"] = c.destination; });
    const auto result = runPlan();
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_TRUE(result.err.starts_with("Auftrag 1 (a.mp4): Das Ziel " + c.destination +
                                       " liegt nicht im Zielbereich "))
        << result.err;
    EXPECT_EQ(readFile(outside / "notes.txt"), "wichtig");
    EXPECT_FALSE(fs::exists(outside / "a_preview.mp4"));
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_FALSE(fs::exists(dir / "share" / "plan.results")) << "not even the results";
    EXPECT_EQ(readFile(out() / "neighbour.mp4.sb-0123456789"), "someone's half-written file");
    EXPECT_FALSE(fs::exists(out() / "a_preview.mp4"));
  }
  // The plan's own destination field decides nothing.
  writeFile(planFile(), before);
  auto json = nlohmann::json::parse(before);
  json["destination"] = outside.string();
  json["jobs"][0]["destination"] = (outside / "a_preview.mp4").string();
  writeFile(planFile(), json.dump());
  EXPECT_EQ(runPlan().exitStatus, 2);
  EXPECT_FALSE(fs::exists(outside / "a_preview.mp4"));

  // A root that is a file, or none at all.
  writeFile(planFile(), before);
  auto result = cli({"run-plan", planFile().string(), "--shard", "0/1", "--dest-root",
                     (outside / "notes.txt").string()});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "Der Zielbereich " + (outside / "notes.txt").string() +
                            " ist kein Ordner (--dest-root).\n");
  result = cli({"run-plan", planFile().string(), "--shard", "0/1"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_TRUE(result.err.starts_with("Kein Zielbereich angegeben (--dest-root ORDNER)"))
      << result.err;

  // The plan as made renders inside its root.
  result = runPlan();
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(fs::exists(out() / "a_preview.mp4"));
}

// Names that FFmpeg would read as URLs or assemble from the name itself: every one fails
// without a connection, in run-plan, transcode and preview alike.
// Below the root the folders are made and opened one by one from the root held open, never
// through a link: a folder on the way that is one, even one that points back inside, gets
// nothing (a swap during the run, between the check and the write, is made to happen in the
// core's own tests of the writer).
TEST_F(UntrustedPlanTest, DestinationFoldersAreReachedWithoutFollowingLinks) {
  fs::create_directories(out() / "elsewhere");
  fs::create_directory_symlink(out() / "elsewhere", out() / "tag");
  editFirstJob([&](nlohmann::json& job) { job["destination"] = (out() / "tag" / "a.mp4").string(); });
  const auto result = runPlan();
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.out.find("a.mp4: Der Ordner „" + (out() / "tag").string() +
                            "“ konnte nicht angelegt werden. Auf dem Weg dorthin steht ein "
                            "Verweis, der aus dem Zielbereich führt."),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::is_empty(out() / "elsewhere"));
  EXPECT_FALSE(hasTemporaryOutputs(out()));
}

TEST_F(UntrustedPlanTest, SourcesAreLocalFilesNeverURLs) {
  CountingServer server(clipBytes());
  const std::string local = (clips() / "a.mp4").string();
  const std::string size = std::to_string(fs::file_size(clips() / "a.mp4"));
  const std::vector<std::string> sources{
      server.url("clip.mp4"),
      "concat:" + server.url("clip.mp4") + "|" + server.url("clip.mp4"),
      "subfile,,start,0,end," + size + ",,:" + server.url("clip.mp4"),
      "cache:" + server.url("clip.mp4"),
      "async:" + server.url("clip.mp4"),
      "data:video/mp4;base64," + base64(clipBytes()),
      "concat:" + local + "|" + local,
      "subfile,,start,0,end," + size + ",,:" + local,
  };
  const auto before = readFile(planFile());
  for (const auto& source : sources) {
    SCOPED_TRACE(source.substr(0, 80));
    writeFile(planFile(), before);
    editFirstJob([&](nlohmann::json& job) { job["source"] = source; });
    auto result = runPlan();
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.out.find("Quelle konnte nicht gelesen werden"), std::string::npos)
        << result.out;
    EXPECT_FALSE(fs::exists(out() / "a_preview.mp4"));

    result = cli({"transcode", source, (out() / "t.mp4").string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_FALSE(fs::exists(out() / "t.mp4"));

    result = cli({"preview", source, "--time", "0", "--before", (out() / "b.png").string(),
                  "--after", (out() / "a.png").string()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_FALSE(fs::exists(out() / "a.png"));
    fs::remove(dir / "share" / "plan.results" / "shard-0-of-1.json");
  }
  EXPECT_EQ(server.connections(), 0);
  EXPECT_FALSE(hasTemporaryOutputs(out()));
}

// --out replaces an earlier plan and nothing else: not a clip, not the LUT, not a document.
TEST_F(UntrustedPlanTest, PlanOutReplacesOnlyAPlan) {
  writeFile(dir / "warm.cube",
            "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  writeFile(dir / "notes.json", "{\"meeting\": \"Montag\"}");
  fs::create_directories(dir / "folder.json");
  const struct {
    const char* label;
    fs::path out;
  } cases[] = {
      {"a source clip", clips() / "b.mp4"},
      {"the LUT", dir / "warm.cube"},
      {"other JSON", dir / "notes.json"},
      {"a folder", dir / "folder.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool folder = fs::is_directory(c.out);
    const std::string before = folder ? "" : readFile(c.out);
    const auto result = cli({"plan", clips().string(), "--dest", out().string(), "--lut",
                             (dir / "warm.cube").string(), "--out", c.out.string()});
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_TRUE(result.err.starts_with("Die Datei " + c.out.string() +
                                       " gibt es schon, und sie ist kein Plan."))
        << result.err;
    if (folder) {
      EXPECT_TRUE(fs::is_directory(c.out));
    } else {
      EXPECT_EQ(readFile(c.out), before);
    }
  }
  // An earlier plan is replaced, as before.
  const auto result = cli({"plan", clips().string(), "--dest", out().string(), "--out",
                           planFile().string()});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
}

// A shard reports what it wrote; summarize believes only what is still there.
TEST_F(UntrustedPlanTest, SummarizeCountsOnlyOutputsThatAreStillThere) {
  ASSERT_EQ(runPlan().exitStatus, 0);
  auto result = cli({"summarize", planFile().string(), "--json"});
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  fs::remove(out() / "a_preview.mp4");
  writeFile(out() / "b_preview.mp4", "ersetzt");
  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("a.mp4: Die Ausgabe " + (out() / "a_preview.mp4").string() +
                            " ist nicht mehr da."),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("b.mp4: Die Ausgabe " + (out() / "b_preview.mp4").string() +
                            " wurde seit dem Rendern verändert."),
            std::string::npos)
      << result.out;
  const auto json = nlohmann::json::parse(cli({"summarize", planFile().string(), "--json"}).out);
  EXPECT_EQ(json["finished"], 0);
  EXPECT_EQ(json["failed"], 2);
}

// Hand-made plans that name one clip or one output twice, or a source file as an output.
TEST_F(UntrustedPlanTest, PlansThatWouldOverwriteThemselvesOrTheirSourcesAreRefused) {
  const auto before = nlohmann::json::parse(readFile(planFile()));
  const struct {
    const char* label;
    std::function<void(nlohmann::json&)> edit;
    std::string message;
  } cases[] = {
      {"one clip twice",
       [](nlohmann::json& p) { p["jobs"][1]["source"] = p["jobs"][0]["source"]; },
       "Auftrag 2: Die Quelle " + (clips() / "a.mp4").string() + " steht mehrfach im Plan."},
      {"one output twice",
       [](nlohmann::json& p) { p["jobs"][1]["destination"] = p["jobs"][0]["destination"]; },
       "Auftrag 2: Das Ziel " + (out() / "a_preview.mp4").string() + " steht mehrfach im Plan."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto json = before;
    c.edit(json);
    writeFile(planFile(), json.dump());
    for (const char* command : {"run-plan", "summarize"}) {
      auto args = std::vector<std::string>{command, planFile().string()};
      if (std::string(command) == "run-plan") {
        args.insert(args.end(), {"--shard", "0/1", "--dest-root", out().string()});
      }
      const auto result = cli(args);
      EXPECT_EQ(result.exitStatus, 2) << command;
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_TRUE(fs::is_empty(out()));
  }

  // A source folder that is also the root: a destination on a clip of it is refused, also
  // one the plan does not render.
  auto json = before;
  json["jobs"] = nlohmann::json::array({before["jobs"][0]});
  json["jobs"][0]["destination"] = (clips() / "b.mp4").string();
  writeFile(planFile(), json.dump());
  const std::string clip = readFile(clips() / "b.mp4");
  const auto result = cli({"run-plan", planFile().string(), "--shard", "0/1", "--dest-root",
                           (dir / "share").string()});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "Die Ausgabe " + (clips() / "b.mp4").string() +
                            " wäre ein Quell-Clip und würde ihn überschreiben. Bitte einen "
                            "anderen Zielordner oder ein anderes Namensmuster wählen. Nichts "
                            "wurde geschrieben.\n");
  EXPECT_EQ(readFile(clips() / "b.mp4"), clip);
}

}  // namespace
}  // namespace tonaldock
