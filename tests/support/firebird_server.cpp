// Real Firebird for the tile database tests, never the package's service. Each test process gets a
// scratch Firebird root (FIREBIRD, FIREBIRD_LOCK); sample databases are made from our own DDL with
// isql-fb; a test that needs a server starts its own from a scratch folder (own firebird.conf on a
// free loopback port, own security database, aliases) and stops it by its process id.
#include "tests/support/firebird_server.h"

#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <csignal>
#include <dlfcn.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

namespace testsupport {

namespace {

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// The leak check remembers where each thread's table of thread-local blocks
// was. The client library loads plugins with thread-local storage as it
// goes, and a module loaded after the table was read makes the C library
// move the table, which the leak check then reads at its old place. Every
// module with thread-local storage that the client may load is therefore
// loaded first, and kept for the process's life.
void PreloadFirebirdModules()
{
    QStringList modules{QStringLiteral("libfbclient.so.2"), kFirebirdHome + QStringLiteral("/intl/libfbintl.so")};
    const QDir plugins(kFirebirdHome + QStringLiteral("/plugins"));
    for (const auto &name : plugins.entryList({QStringLiteral("*.so")}, QDir::Files))
        modules << plugins.filePath(name);
    for (const auto &module : modules)
        EXPECT_NE(dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_NODELETE), nullptr) << dlerror();
}

// The embedded engine ends its own threads from the C library's exit
// handlers, while the leak check, the last of those handlers, already stops
// every thread to scan it; a thread that exits under it crashes the check.
// The engine is therefore shut down once every test of the process has run,
// and its threads are gone before the process exits.
class FirebirdShutdown : public ::testing::Environment {
public:
    void TearDown() override
    {
        using Shutdown = int (*)(unsigned int timeout, int reason);
        constexpr int kApplicationStopped = -3;
        void *client = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!client)
            return;
        if (auto shutdown = reinterpret_cast<Shutdown>(dlsym(client, "fb_shutdown")))
            shutdown(0, kApplicationStopped);
        dlclose(client);
    }
};

} // namespace

QString FirebirdClientRoot()
{
    static const auto root = [] {
        PreloadFirebirdModules();
        ::testing::AddGlobalTestEnvironment(new FirebirdShutdown);
        auto dir = std::make_unique<testsupport::TemporaryFolder>();
        const QString path = dir->Path();
        EXPECT_TRUE(MakeClientRoot(path));
        qputenv("FIREBIRD", QFile::encodeName(path));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(path + QStringLiteral("/lock")));
        return dir;
    }();
    return root->Path();
}

void RunIsql(const QString &script, const QProcessEnvironment &environment)
{
    const QString root = FirebirdClientRoot();
    testsupport::TemporaryFolder dir;
    const QString scriptPath = dir.FilePath(QStringLiteral("script.sql"));
    WriteFile(scriptPath, script.toUtf8());
    QProcess isql;
    isql.setProcessEnvironment(environment.isEmpty() ? RootEnvironment(root) : environment);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(kIsqlProgram, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), scriptPath});
    ASSERT_TRUE(isql.waitForFinished(120000)) << "isql-fb did not finish";
    const QString output = QString::fromUtf8(isql.readAll());
    ASSERT_TRUE(isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0)
        << "isql-fb failed: " << output.toStdString() << "\nScript:\n" << script.toStdString();
}

void CreateTileDatabase(const QString &path, TileSchema schema, const QString &content)
{
    RunIsql(TileDatabaseScript(path, schema, content));
}

void CreateGroutDatabase(const QString &path, const QString &content)
{
    RunIsql(GroutDatabaseScript(path, content));
}

FirebirdServer::FirebirdServer(const QString &sysdbaPassword) : password_(sysdbaPassword)
{
    FirebirdClientRoot();
    LinkPackageFiles(dir_.Path());
    QDir().mkdir(dir_.FilePath(QStringLiteral("lock")));
}

FirebirdServer::~FirebirdServer()
{
    Stop();
}

QProcessEnvironment FirebirdServer::Environment() const
{
    return RootEnvironment(dir_.Path());
}

QString FirebirdServer::DatabasePath(const QString &alias) const
{
    return dir_.FilePath(alias + QStringLiteral(".fdb"));
}

QString FirebirdServer::ConnectionString(const QString &alias) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(alias);
}

void FirebirdServer::WriteConfiguration()
{
    const QString conf = QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                                        "SecurityDatabase = %2\nServerMode = Super\nAuthServer = Srp\n")
                             .arg(port_)
                             .arg(dir_.FilePath(QStringLiteral("security3.fdb")));
    WriteFile(dir_.FilePath(QStringLiteral("firebird.conf")), conf.toUtf8());
    QString aliases;
    for (const auto &alias : aliases_)
        aliases += alias + QStringLiteral(" = ") + DatabasePath(alias) + QLatin1Char('\n');
    WriteFile(dir_.FilePath(QStringLiteral("databases.conf")), aliases.toUtf8());
}

// Made with the server's own configuration, so the user lands in its
// security database.
void FirebirdServer::CreateSecurityDatabase()
{
    QFile sql(kFirebirdSecuritySql);
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly)) << "missing " << kFirebirdSecuritySql.toStdString();
    RunIsql(QStringLiteral("CREATE DATABASE %1 USER 'SYSDBA';\n%2\nCOMMIT;\nCREATE USER SYSDBA PASSWORD %3 USING PLUGIN Srp;\nCOMMIT;\n")
                .arg(SqlText(dir_.FilePath(QStringLiteral("security3.fdb"))), QString::fromUtf8(sql.readAll()),
                     SqlText(password_)),
            Environment());
}

void FirebirdServer::Start()
{
    for (const auto &entry : QDir(dir_.Path()).entryList({QStringLiteral("*.fdb")}, QDir::Files)) {
        const QString alias = entry.chopped(4);
        if (alias != QStringLiteral("security3") && !aliases_.contains(alias))
            aliases_ << alias;
    }
    port_ = FreeLoopbackPort();
    WriteConfiguration();
    CreateSecurityDatabase();
    // Another process may take the free port before the server binds it;
    // the server then ends at once and a new port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart())
            return;
        port_ = FreeLoopbackPort();
        WriteConfiguration();
    }
    FAIL() << "the Firebird server did not start; see " << dir_.FilePath(QStringLiteral("server.log")).toStdString();
}

bool FirebirdServer::TryStart()
{
    const QProcessEnvironment environment = Environment();
    std::vector<QByteArray> variables;
    for (const auto &entry : environment.toStringList())
        variables.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (auto &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // setpriv hands the server a signal for when this process ends, so a
    // test that crashes leaves no server behind; it runs the server in its
    // own place, under the same process id.
    const QByteArray launcher = QByteArrayLiteral("/usr/bin/setpriv");
    const QByteArray program = QFile::encodeName(kFirebirdServerProgram);
    const QByteArray log = QFile::encodeName(dir_.FilePath(QStringLiteral("server.log")));
    char *argv[] = {const_cast<char *>(launcher.constData()), const_cast<char *>("--pdeathsig"), const_cast<char *>("TERM"),
                    const_cast<char *>(program.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, launcher.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = 0;
            return false;
        }
        if (Accepts(port_))
            return true;
        QThread::msleep(20);
    }
    Stop();
    return false;
}

void FirebirdServer::Stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_t(pid_), SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid_t(pid_), &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_t(pid_), SIGKILL);
            ::waitpid(pid_t(pid_), &status, 0);
            break;
        }
        QThread::msleep(20);
    }
    pid_ = 0;
}

} // namespace testsupport
