// One Zarvo per working directory: a second start there hands over to the running one and ends
// at once without writing anything; a start elsewhere runs on its own; the guard of a killed
// instance does not stand in the way.
#include "app/zarvo_app.h"
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "desktop/single_instance.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"
#include "window/zarvo_dlg.h"

#include <QDataStream>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::FileSnapshot;
using test::WaitUntil;
using test::ZarvoProcess;

constexpr auto kHandOverLimit = 1000ms;
constexpr auto kStartLimit = 20s;
const std::vector<std::string> kTaskIds = {"1", "2", "3"};

// An account whose three tasks all pass, so that a start logs in, fetches every report and then
// sits quietly without alert boxes.
demo::DemoConfig QuietAccount() {
    demo::DemoConfig config;
    config.accounts.push_back(
        {.user = "demo",
         .password = "demo123",
         .tasks = demo::GeneratedTasks(static_cast<int>(kTaskIds.size()), 1000)});
    return config;
}

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                    AppSettings{.apiBase = service.baseUrl()}));
        RememberAccount(work.path());
    }

    static void RememberAccount(const std::filesystem::path& folder) {
        ASSERT_TRUE(SaveAccount(folder / kCredentialFile, "demo", "demo123"));
    }

    std::unique_ptr<ZarvoProcess> start(const std::filesystem::path& folder,
                                        const QStringList& arguments = {}) {
        return std::make_unique<ZarvoProcess>(folder, arguments,
                                              test::ZarvoEnvironment(configHome));
    }

    // The start in `folder` has logged in and stored the task list and every report.
    static bool HasLoggedIn(const std::filesystem::path& folder) {
        if (!std::filesystem::exists(folder / "list.zv")) {
            return false;
        }
        for (const std::string& id : kTaskIds) {
            if (!std::filesystem::exists(folder / (id + ".zv"))) {
                return false;
            }
        }
        return true;
    }

    test::TempWorkDir work;
    std::filesystem::path configHome = work.path() / "config";
    demo::DemoService service{QuietAccount()};
};

TEST_F(SingleInstanceTest, SecondStartHandsOverAndEndsWithoutWritingAnything) {
    const auto first = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));
    // The first one's last writes (the remembered account after the reports) settle.
    ASSERT_TRUE(WaitUntil([&] { return service.requestCount() == 1 + kTaskIds.size(); }, 5s));
    std::this_thread::sleep_for(300ms);
    const auto before = FileSnapshot(work.path());
    const std::size_t requestsBefore = service.requestCount();

    const auto second = start(work.path(), {QStringLiteral("--minimized")});
    ASSERT_TRUE(second->waitForEnd(5s));
    EXPECT_TRUE(second->exitedNormally());
    EXPECT_EQ(second->exitCode(), 0) << second->standardError();
    EXPECT_LT(second->elapsed(), kHandOverLimit);
    EXPECT_EQ(FileSnapshot(work.path()), before);
    EXPECT_EQ(service.requestCount(), requestsBefore);
    EXPECT_TRUE(first->isRunning());
}

TEST_F(SingleInstanceTest, StartInAnotherFolderRunsAsAnotherAccount) {
    const std::filesystem::path other = work.path() / "other account";
    std::filesystem::create_directories(other);
    RememberAccount(other);
    const auto first = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));

    const auto second = start(other);
    EXPECT_TRUE(WaitUntil([&] { return HasLoggedIn(other); }, kStartLimit));
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(first->isRunning());
}

// Saves killed mid-write leave staging files beside the settings, the mutes and the logon entry
// as well as in the working folder: a start removes them, but not one another Zarvo is still
// writing (it holds a lock on it).
TEST_F(SingleInstanceTest, StartRemovesTheStagingLeftoversOfEveryFolderButOnesBeingWritten) {
    const std::filesystem::path state = work.path() / "state";
    const std::vector<std::filesystem::path> leftovers{
        work.path() / ".zarvo-staged-list.zv.Ab12Cd",
        configHome / "zarvo" / ".zarvo-staged-zarvo.conf.Xy12Zw",
        state / "zarvo" / ".zarvo-staged-muted.ini.Qq34Rr",
        configHome / "autostart" / ".zarvo-staged-zarvo.desktop.Mm56Nn"};
    const std::filesystem::path beingWritten =
        configHome / "zarvo" / ".zarvo-staged-zarvo.conf.Lk78Jh";
    for (const auto& file : leftovers) {
        std::filesystem::create_directories(file.parent_path());
        test::WriteFile(file, "a copy of the settings");
    }
    test::WriteFile(beingWritten, "a save in hand");
    const int held = ::open(beingWritten.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(state));
    const ZarvoProcess zarvo(work.path(), {}, environment);
    EXPECT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));
    for (const auto& file : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    EXPECT_TRUE(std::filesystem::exists(beingWritten));
    ::close(held);
}

TEST_F(SingleInstanceTest, GuardLeftByAKilledInstanceIsTakenOver) {
    auto killed = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));
    killed->kill();
    const SingleInstance guard(work.path());
    // What the killed one left behind: its lock file and its socket.
    ASSERT_TRUE(std::filesystem::exists(guard.lockFilePath()));
    ASSERT_TRUE(std::filesystem::exists(guard.socketPath()));
    std::filesystem::remove(work.path() / "list.zv");

    const auto successor = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << successor->standardError();
    EXPECT_TRUE(successor->isRunning());
    // The successor now holds the guard: a further start hands over to it.
    const auto third = start(work.path());
    ASSERT_TRUE(third->waitForEnd(5s));
    EXPECT_EQ(third->exitCode(), 0) << third->standardError();
    EXPECT_LT(third->elapsed(), kHandOverLimit);
    EXPECT_TRUE(successor->isRunning());
}

// The guard's place depends on the working folder alone: whatever $TMPDIR says (too long for a
// socket's address, missing, different for each start), a lone start runs, a second start hands
// over, and nothing lands in the working folder.
struct TemporaryFolderCase {
    const char* name;
    std::string first;  // $TMPDIR of each start, under the working folder unless absolute
    std::string second;
};

void PrintTo(const TemporaryFolderCase& given, std::ostream* out) {
    *out << given.name;
}

class TemporaryFolderTest : public SingleInstanceTest,
                            public testing::WithParamInterface<TemporaryFolderCase> {
protected:
    std::unique_ptr<ZarvoProcess> startWithTemporaryFolder(const std::string& folder,
                                                           const QStringList& arguments = {}) {
        QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
        const std::filesystem::path path = work.path() / folder;  // an absolute one stays
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(path.string()));
        return std::make_unique<ZarvoProcess>(work.path(), arguments, environment);
    }
};

TEST_P(TemporaryFolderTest, ChangesNothingAboutTheGuard) {
    const TemporaryFolderCase& given = GetParam();
    for (const std::string& folder : {given.first, given.second}) {
        if (!folder.starts_with('/')) {
            std::filesystem::create_directories(work.path() / folder);
        }
    }
    const auto first = startWithTemporaryFolder(given.first);
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << first->standardError();
    const SingleInstance guard(work.path());
    EXPECT_TRUE(std::filesystem::exists(guard.socketPath()));

    const auto second = startWithTemporaryFolder(given.second, {QStringLiteral("--minimized")});
    ASSERT_TRUE(second->waitForEnd(5s));
    EXPECT_EQ(second->exitCode(), 0) << second->standardError();
    EXPECT_TRUE(first->isRunning());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work.path())) {
        EXPECT_TRUE(entry.is_regular_file() || entry.is_directory()) << entry.path();
        EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
    }
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path("/") / guard.socketPath().filename()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemporaryFolderTest,
    testing::Values(
        // With the guard's socket in it, its address would pass the 108 bytes of sun_path.
        TemporaryFolderCase{"TooLongForASocket", std::string(90, 't'), std::string(90, 't')},
        TemporaryFolderCase{"Missing", "/nonexistent/zarvo-tmp", "/nonexistent/zarvo-tmp"},
        TemporaryFolderCase{"DifferentForEachStart", "tmp-a", "tmp-b"}),
    [](const testing::TestParamInfo<TemporaryFolderCase>& param_info) {
        return param_info.param.name;
    });

// The running instance's side: a later start brings its window to the front from hidden or
// minimized, and hands over its arguments.
class BringToFrontTest : public testing::TestWithParam<bool> {};

TEST_P(BringToFrontTest, LaterStartShowsTheWindow) {
    const bool minimized = GetParam();
    test::TempWorkDir work;
    CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9"});
    SingleInstance guard(work.path());
    ASSERT_EQ(guard.claim(), SingleInstance::Claim::Taken);
    FollowLaterStarts(guard, dialog);
    QStringList handedOver;
    QObject::connect(&guard, &SingleInstance::activationRequested,
                     [&handedOver](const QStringList& arguments) { handedOver = arguments; });
    if (minimized) {
        dialog.showMinimized();
    } else {
        dialog.hide();
    }

    ZarvoProcess later(work.path(), {QStringLiteral("--minimized")},
                       test::ZarvoEnvironment(work.path() / "config"));
    ASSERT_TRUE(later.serveUntilEnd(5s));
    EXPECT_EQ(later.exitCode(), 0) << later.standardError();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isMinimized());
    ASSERT_EQ(handedOver.size(), 2);
    EXPECT_EQ(handedOver.at(1), QStringLiteral("--minimized"));
    EXPECT_EQ(test::FolderEntries(work.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FromHiddenAndMinimized, BringToFrontTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Minimized" : "Hidden";
                         });

TEST(InstanceGuardNameTest, EveryPathToTheSameFolderSharesTheGuard) {
    test::TempWorkDir work;
    const std::filesystem::path folder = work.path() / "account";
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(work.path() / "elsewhere");
    std::filesystem::create_directory_symlink(folder, work.path() / "link");

    const QString name = InstanceGuardName(folder);
    for (const std::filesystem::path& same :
         {folder / ".", folder / "sub" / "..", work.path() / "link",
          std::filesystem::path("account")}) {
        SCOPED_TRACE(same.string());
        EXPECT_EQ(InstanceGuardName(same), name);
    }
    EXPECT_NE(InstanceGuardName(work.path() / "elsewhere"), name);
    EXPECT_NE(InstanceGuardName(work.path()), name);
}

// Other users of the machine. The tests make their own users (root only): a victim that runs
// Zarvo and a squatter that tries to take its guard first.

// A user made for one test and removed after it, with the folders it may have left in /tmp.
class TestUser {
public:
    explicit TestUser(const std::string& role)
        : m_name("zarvo-" + role + "-" + std::to_string(::getpid())) {
        if (::getuid() != 0) {
            return;
        }
        m_made = QProcess::execute(QStringLiteral("useradd"),
                                   {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                    QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                    QString::fromStdString(m_name)}) == 0;
        if (const passwd* entry = m_made ? ::getpwnam(m_name.c_str()) : nullptr) {
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
        }
        if (made()) {
            removeLeftovers();  // of an earlier user with the same uid or name
        }
    }
    ~TestUser() {
        if (made()) {
            removeLeftovers();
        }
        if (m_made) {
            QProcess::execute(QStringLiteral("userdel"), {QString::fromStdString(m_name)});
        }
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool made() const { return m_made && m_uid != 0; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // Where Zarvo run by this user keeps its guard when there is no runtime folder.
    std::filesystem::path guardFolder() const { return "/tmp/zarvo-" + std::to_string(m_uid); }
    void own(const std::filesystem::path& path) const {
        ASSERT_EQ(::lchown(path.c_str(), m_uid, m_gid), 0) << path;
    }
    void ownTree(const std::filesystem::path& folder) const {
        own(folder);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            own(entry.path());
        }
    }

private:
    // Its guard folder, and the runtime folder Qt makes for a user without $XDG_RUNTIME_DIR.
    void removeLeftovers() const {
        std::error_code ignored;
        std::filesystem::remove_all(guardFolder(), ignored);
        std::filesystem::remove_all("/tmp/runtime-" + m_name, ignored);
    }

    std::string m_name;
    bool m_made = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Becomes `uid`; for a child process between fork and exec.
void Become(uid_t uid, gid_t gid) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        ::_exit(126);
    }
}

// A copy of the program that every user can run, in a folder of its own under /tmp: the build's
// own may lie in a checkout that only its owner can reach (a clone under a folder of mode 0700),
// where a test user could not start it. Made once per test program, removed at its end.
class ReachableProgram {
public:
    ReachableProgram() {
        std::string pattern = "/tmp/zarvo-program-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            return;
        }
        m_folder = pattern;
        const std::filesystem::path copy = m_folder / "Zarvo";
        std::error_code failed;
        std::filesystem::copy_file(ZARVO_BINARY, copy, failed);
        if (!failed && ::chmod(m_folder.c_str(), 0755) == 0 && ::chmod(copy.c_str(), 0755) == 0) {
            m_program = copy;
        }
    }
    ~ReachableProgram() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ReachableProgram(const ReachableProgram&) = delete;
    ReachableProgram& operator=(const ReachableProgram&) = delete;

    // Empty when the copy could not be made.
    const std::filesystem::path& program() const { return m_program; }

    static const ReachableProgram& instance() {
        static const ReachableProgram copy;
        return copy;
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_program;
};

// Whether `uid` can run `program` with `folder` as its working directory: asked of a child that
// becomes the user, as the programs of the tests do.
bool UserCanRunIn(uid_t uid, gid_t gid, const std::filesystem::path& program,
                  const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(2);
        }
        const bool reached = ::access(program.c_str(), X_OK) == 0 &&
                             ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
        ::_exit(reached ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A listening local socket at `path`; -1 when it cannot be made.
int ListenAt(const char* path, int flags) {
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (std::strlen(path) >= sizeof address.sun_path) {
        return -1;
    }
    std::strcpy(address.sun_path, path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        return -1;
    }
    return listener;
}

// The squatter's process: as `user`, holds a lock file beside each socket path and listens on
// it, answers whatever it is sent as a running Zarvo does, and counts the bytes. Reports 'R' when
// it listens, and the count when `stop` closes. Calls nothing that allocates: it runs in a child
// forked from a process with threads.
[[noreturn]] void Squat(const TestUser& user, const std::vector<std::string>& sockets,
                        const std::vector<std::string>& locks, int stop, int report) {
    Become(user.uid(), user.gid());
    ::umask(0);
    constexpr std::size_t kMostConnections = 32;
    std::array<pollfd, kMostConnections> watched{};
    std::array<bool, kMostConnections> listening{};
    std::size_t count = 0;
    watched[count++] = {.fd = stop, .events = POLLIN, .revents = 0};
    for (std::size_t index = 0; index < sockets.size(); ++index) {
        const int lock = ::open(locks[index].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const int listener = ListenAt(sockets[index].c_str(), 0);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || listener < 0) {
            ::_exit(2);
        }
        listening[count] = true;
        watched[count++] = {.fd = listener, .events = POLLIN, .revents = 0};
    }
    if (::write(report, "R", 1) != 1) {
        ::_exit(3);
    }
    std::uint64_t received = 0;
    for (;;) {
        if (::poll(watched.data(), count, -1) < 0) {
            continue;
        }
        if (watched[0].revents != 0) {
            const bool reported = ::write(report, &received, sizeof received) == sizeof received;
            ::_exit(reported ? 0 : 4);
        }
        for (std::size_t index = 1; index < count; ++index) {
            pollfd& entry = watched[index];
            if (entry.revents == 0) {
                continue;
            }
            if (listening[index]) {
                const int connection = ::accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0 && count < watched.size()) {
                    watched[count++] = {.fd = connection, .events = POLLIN, .revents = 0};
                } else if (connection >= 0) {
                    ::close(connection);
                }
                continue;
            }
            std::array<char, 4096> buffer{};
            const ssize_t got = ::read(entry.fd, buffer.data(), buffer.size());
            if (got > 0) {
                received += static_cast<std::uint64_t>(got);
                if (::write(entry.fd, "A", 1) != 1) {
                    ::close(entry.fd);
                    entry.fd = -1;
                }
            } else {
                ::close(entry.fd);
                entry.fd = -1;
            }
        }
    }
}

// Another user's process squatting on places where a guard could be looked for (see Squat).
class Squatter {
public:
    Squatter(const TestUser& user, const std::vector<std::filesystem::path>& sockets) {
        for (const std::filesystem::path& socket : sockets) {
            m_sockets.push_back(socket.string());
            m_locks.push_back(socket.string() + ".lock");
        }
        std::array<int, 2> report{};
        std::array<int, 2> stop{};
        if (::pipe2(report.data(), O_CLOEXEC) != 0 || ::pipe2(stop.data(), O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(stop[1]);
            Squat(user, m_sockets, m_locks, stop[0], report[1]);
        }
        m_report = UniqueFd(report[0]);
        m_stop = UniqueFd(stop[1]);
        ::close(report[1]);
        ::close(stop[0]);
        char ready = 0;
        m_listening = m_pid > 0 && ::read(m_report.get(), &ready, 1) == 1 && ready == 'R';
    }
    ~Squatter() { stop(); }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool listening() const { return m_listening; }

    // Ends the squatter; the bytes it was sent, when it could tell.
    std::optional<std::uint64_t> stop() {
        if (m_pid <= 0) {
            return std::nullopt;
        }
        m_stop = UniqueFd();
        std::uint64_t received = 0;
        const bool reported = ::read(m_report.get(), &received, sizeof received) == sizeof received;
        ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
        for (const std::vector<std::string>* files : {&m_sockets, &m_locks}) {
            for (const std::string& file : *files) {
                ::unlink(file.c_str());
            }
        }
        return reported ? std::optional(received) : std::nullopt;
    }

private:
    std::vector<std::string> m_sockets;
    std::vector<std::string> m_locks;
    pid_t m_pid = -1;
    UniqueFd m_report;
    UniqueFd m_stop;
    bool m_listening = false;
};

// Zarvo run by the victim, in a working folder of the victim's, with the squatter about.
class OtherUserTest : public SingleInstanceTest {
protected:
    void SetUp() override {
        if (::getuid() != 0) {
            GTEST_SKIP() << "making users of the machine needs root";
        }
        ASSERT_TRUE(victim.made() && squatter.made());
        SingleInstanceTest::SetUp();
        victim.ownTree(work.path());
        const std::filesystem::path& program = ReachableProgram::instance().program();
        ASSERT_FALSE(program.empty()) << "no copy of the program under /tmp";
        if (!UserCanRunIn(victim.uid(), victim.gid(), program, work.path())) {
            GTEST_SKIP() << "the test users cannot reach the working directory " << work.path()
                         << " (a temporary folder under a private folder: TMPDIR?)";
        }
    }

    std::unique_ptr<ZarvoProcess> startAsVictim(
        const std::optional<std::filesystem::path>& runtimeFolder,
        const QStringList& arguments = {}) {
        QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
        const QString home = QString::fromStdString(work.path().string());
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.remove(QStringLiteral("TMPDIR"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtimeFolder) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                               QString::fromStdString(runtimeFolder->string()));
        }
        return std::make_unique<ZarvoProcess>(
            work.path(), arguments, environment,
            test::ZarvoLaunch{
                .inChild = [uid = victim.uid(), gid = victim.gid()] { Become(uid, gid); },
                .program =
                    QString::fromStdString(ReachableProgram::instance().program().string())});
    }

    std::string guardName() const { return InstanceGuardName(work.path()).toStdString(); }

    TestUser victim{"victim"};
    TestUser squatter{"squatter"};
};

// A runtime folder that is not the victim's alone.
enum class RuntimeFolder {
    None,           // no $XDG_RUNTIME_DIR
    Shared,         // root's, open to all (1777) as /tmp is
    Squatters,      // the squatter's (0755)
    VictimsOpen,    // the victim's, but open to all (0777)
    LinkToPrivate,  // the squatter's symbolic link to a private folder of the victim's
};

struct SquatCase {
    const char* name;
    RuntimeFolder runtime;
    bool squatTemporaryGuardFolder;  // the squatter made /tmp/zarvo-<victim's uid> first
    const char* said;                // on the victim's standard error; "" for nothing
    bool guarded;                    // a second start hands over to the first
};

void PrintTo(const SquatCase& given, std::ostream* out) {
    *out << given.name;
}

class SquatTest : public OtherUserTest, public testing::WithParamInterface<SquatCase> {
protected:
    void SetUp() override {
        OtherUserTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::string pattern = "/tmp/zarvo-squat-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        std::filesystem::permissions(scratch, std::filesystem::perms(0755));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!scratch.empty()) {
            std::filesystem::remove_all(scratch, ignored);
        }
    }

    // Makes the case's runtime folder; the folder the squatter can listen in, if any.
    std::optional<std::filesystem::path> makeRuntimeFolder(RuntimeFolder kind) {
        const std::filesystem::path runtime = scratch / "runtime";
        const auto makeFolder = [](const std::filesystem::path& folder, mode_t mode) {
            EXPECT_EQ(::mkdir(folder.c_str(), mode), 0);
            EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        };
        switch (kind) {
            case RuntimeFolder::None:
                return std::nullopt;
            case RuntimeFolder::Shared:
                makeFolder(runtime, 01777);
                return runtime;
            case RuntimeFolder::Squatters:
                makeFolder(runtime, 0755);
                squatter.own(runtime);
                return runtime;
            case RuntimeFolder::VictimsOpen:
                makeFolder(runtime, 0777);
                victim.own(runtime);
                return runtime;
            case RuntimeFolder::LinkToPrivate:
                makeFolder(scratch / "private", 0700);
                victim.own(scratch / "private");
                std::filesystem::create_directory_symlink(scratch / "private", runtime);
                squatter.own(runtime);
                return std::nullopt;  // the squatter cannot write into the victim's folder
        }
        return std::nullopt;
    }

    std::filesystem::path scratch;
};

TEST_P(SquatTest, ZarvoStartsAndSendsTheSquatterNothing) {
    const SquatCase& given = GetParam();
    const std::string name = guardName();
    // Where the guard's names once were, in the temporary folder.
    std::vector<std::filesystem::path> squatted = {
        "/tmp/zarvo-" + std::to_string(victim.uid()) + "-" + name.substr(6), "/tmp/" + name};
    if (const auto folder = makeRuntimeFolder(given.runtime)) {
        squatted.push_back(*folder / name);
    }
    if (given.squatTemporaryGuardFolder) {
        ASSERT_EQ(::mkdir(victim.guardFolder().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(victim.guardFolder().c_str(), 0777), 0);
        squatter.own(victim.guardFolder());
        squatted.push_back(victim.guardFolder() / name);
    }
    Squatter squatting(squatter, squatted);
    ASSERT_TRUE(squatting.listening());

    const bool runtimeGiven = given.runtime != RuntimeFolder::None;
    const auto first =
        startAsVictim(runtimeGiven ? std::optional(scratch / "runtime") : std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << first->standardError();
    EXPECT_TRUE(first->isRunning());
    if (given.guarded) {
        const auto second =
            startAsVictim(runtimeGiven ? std::optional(scratch / "runtime") : std::nullopt,
                          {QStringLiteral("--minimized")});
        ASSERT_TRUE(second->waitForEnd(5s));
        EXPECT_EQ(second->exitCode(), 0) << second->standardError();
    }
    EXPECT_EQ(squatting.stop(), std::optional<std::uint64_t>(0));
    first->kill();
    const std::string said = first->standardError();
    if (*given.said != '\0') {
        EXPECT_NE(said.find(given.said), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("runs without") != std::string::npos, !given.guarded) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SquatTest,
    testing::Values(
        SquatCase{"TheOldNamesInTheTemporaryFolder", RuntimeFolder::None, false, "", true},
        SquatCase{"TheGuardFolderInTheTemporaryFolder", RuntimeFolder::None, true,
                  "is not used for the one-instance guard: it belongs to another user", false},
        SquatCase{"ASharedRuntimeFolder", RuntimeFolder::Shared, false,
                  "is not used for the one-instance guard: it belongs to another user (uid 0)",
                  true},
        SquatCase{"TheSquattersRuntimeFolder", RuntimeFolder::Squatters, false,
                  "is not used for the one-instance guard: it belongs to another user", true},
        SquatCase{"ARuntimeFolderOpenToAll", RuntimeFolder::VictimsOpen, false,
                  "is not used for the one-instance guard: other users may use it (mode 0777)",
                  true},
        SquatCase{"ALinkAsTheRuntimeFolder", RuntimeFolder::LinkToPrivate, false,
                  "is not used for the one-instance guard: it is a symbolic link", true}),
    [](const testing::TestParamInfo<SquatCase>& param_info) { return param_info.param.name; });

// Root can hold the lock in the victim's own guard folder and put a socket there that is the
// victim's file: what answers on it still runs as another user, so the victim sends nothing to
// it and runs as the first instance.
TEST_F(OtherUserTest, AnImpostorInTheUsersOwnFolderIsHandedNothing) {
    const std::filesystem::path folder = victim.guardFolder();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    victim.own(folder);
    const std::filesystem::path lockFile = folder / (guardName() + ".lock");
    const UniqueFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock);
    victim.own(lockFile);
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    const std::filesystem::path socketFile = folder / guardName();
    const UniqueFd impostor(ListenAt(socketFile.c_str(), SOCK_NONBLOCK));
    ASSERT_TRUE(impostor);
    victim.own(socketFile);

    const auto zarvo = startAsVictim(std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << zarvo->standardError();
    EXPECT_TRUE(zarvo->isRunning());
    // It came to the socket, found another user at the other end, and left without a word.
    const UniqueFd connection(::accept4(impostor.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(connection);
    char byte = 0;
    EXPECT_EQ(::recv(connection.get(), &byte, 1, MSG_DONTWAIT), 0);
    zarvo->kill();
    EXPECT_NE(zarvo->standardError().find("answered by another user"), std::string::npos);
}

// A lock file of another user in the user's own guard folder, even one that is held, is not
// honoured: the start removes it and takes the guard, and a later start hands over to it.
TEST_F(OtherUserTest, ALockFileOfAnotherUserIsNotHonoured) {
    const std::filesystem::path folder = victim.guardFolder();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    victim.own(folder);
    const std::filesystem::path lockFile = folder / (guardName() + ".lock");
    const UniqueFd lock(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock);
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

    const auto first = startAsVictim(std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << first->standardError();
    const auto second = startAsVictim(std::nullopt, {QStringLiteral("--minimized")});
    ASSERT_TRUE(second->waitForEnd(5s));
    EXPECT_EQ(second->exitCode(), 0) << second->standardError();
    EXPECT_TRUE(first->isRunning());
    first->kill();
    EXPECT_NE(first->standardError().find("A lock file that is not this user's was removed"),
              std::string::npos);
}

// The running Zarvo takes no arguments from another user's process, even one that reaches its
// socket (only root can).
TEST_F(OtherUserTest, TheRunningInstanceTakesNothingFromAnotherUser) {
    const auto zarvo = startAsVictim(std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << zarvo->standardError();
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    const std::string socketFile = (victim.guardFolder() / guardName()).string();
    ASSERT_LT(socketFile.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketFile.c_str());
    const UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    QByteArray payload;
    QDataStream payloadStream(&payload, QIODevice::WriteOnly);
    payloadStream << QStringList{QStringLiteral("Zarvo")};
    QByteArray request;
    QDataStream requestStream(&request, QIODevice::WriteOnly);
    requestStream << static_cast<quint32>(payload.size());
    request += payload;
    ::send(client.get(), request.constData(), static_cast<std::size_t>(request.size()),
           MSG_NOSIGNAL);
    pollfd answer{.fd = client.get(), .events = POLLIN, .revents = 0};
    ::poll(&answer, 1, 5000);
    char byte = 0;
    EXPECT_LE(::recv(client.get(), &byte, 1, MSG_DONTWAIT), 0) << "answered '" << byte << "'";
    EXPECT_TRUE(zarvo->isRunning());
}

}  // namespace
}  // namespace zarvo
