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

// Links to what a Firebird root needs besides its configuration files.
void LinkPackageFiles(const QString &root)
{
    for (const char *name : {"plugins", "intl", "UDF", "firebird.msg", "plugins.conf"})
        QFile::link(kFirebirdHome + QLatin1Char('/') + QLatin1String(name), root + QLatin1Char('/') + QLatin1String(name));
}

QProcessEnvironment RootEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), root);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    return environment;
}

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

const char *const kTileSchema = R"sql(
CREATE TABLE INFO (KLUCZ VARCHAR(50) NOT NULL, WARTOSC VARCHAR(50) NOT NULL, LANG_ID SMALLINT NOT NULL,
  PRIMARY KEY (KLUCZ, LANG_ID));
CREATE TABLE IMAGES (ID INTEGER NOT NULL PRIMARY KEY, TYP SMALLINT, NAZWA VARCHAR(255), OBRAZEK BLOB SUB_TYPE 0,
  OBRAZEK_KLUCZ VARCHAR(45), JAKOSC SMALLINT, X SMALLINT, Y SMALLINT, DATAMOD TIMESTAMP);
CREATE TABLE KOLEKCJE (KOLEKCJA_ID INTEGER NOT NULL PRIMARY KEY, PRODUCENT_ID INTEGER, DATAMOD TIMESTAMP);
CREATE TABLE KOLEKCJE_NAZWY (KOLEKCJA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, NAZWA VARCHAR(255),
  PRIMARY KEY (KOLEKCJA_ID, LANG_ID));
CREATE TABLE PLYTKI (PLYTKA_ID INTEGER NOT NULL PRIMARY KEY, PLYTKA_HASH VARCHAR(64), KOLEKCJA_ID INTEGER,
  KOD_PRODUCENTA VARCHAR(128), PRODUCENT_ID INTEGER, RODZAJ_PLYTKI SMALLINT, JEDNOSTKA_ID SMALLINT,
  WYDAJNOSC DOUBLE PRECISION, POLYSK SMALLINT, NAROZNIK_ID INTEGER, WAGA DOUBLE PRECISION, FUGI SMALLINT,
  DATAMOD TIMESTAMP, MOZAIKA SMALLINT, PHONG DOUBLE PRECISION, DISPLACEMENT DOUBLE PRECISION,
  SPECULARDIFFUSE DOUBLE PRECISION, SPECULARDIFFUSE_ID INTEGER, SPECULARMASK_ID INTEGER, OBRAZEK_ID INTEGER,
  ROZMYCIE DOUBLE PRECISION%1, BIGIMG_ID INTEGER, TILE_SHAPE_ID INTEGER, TILE_AREA DOUBLE PRECISION);
CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, NAZWA VARCHAR(255),
  PRIMARY KEY (PLYTKA_ID, LANG_ID));
CREATE TABLE PLYTKI_CENY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, CENA NUMERIC(18,2),
  CENA_KONCOWA NUMERIC(18,2), VAT NUMERIC(18,2), PRIMARY KEY (PLYTKA_ID, LANG_ID));
CREATE TABLE JEDNOSTKI (JEDNOSTKA_ID SMALLINT NOT NULL, LANG_ID SMALLINT NOT NULL, JEDNOSTKA VARCHAR(50) NOT NULL,
  PRIMARY KEY (JEDNOSTKA_ID, LANG_ID));
CREATE TABLE RODZAJE (RODZAJ_ID SMALLINT NOT NULL, LANG_ID SMALLINT NOT NULL, RODZAJ VARCHAR(100),
  PRIMARY KEY (RODZAJ_ID, LANG_ID));
)sql";

const char *const kCurrentTileColumns = R"sql(, NORMALMAP_ID INTEGER,
  CONSTRAINT FK_PLYTKI3 FOREIGN KEY (NORMALMAP_ID) REFERENCES IMAGES(ID) ON DELETE CASCADE ON UPDATE CASCADE)sql";

const char *const kGroutSchema = R"sql(
CREATE TABLE INFO (KLUCZ VARCHAR(50) NOT NULL, WARTOSC VARCHAR(50) NOT NULL, LANG_ID SMALLINT NOT NULL,
  PRIMARY KEY (KLUCZ, LANG_ID));
CREATE TABLE IMAGES (ID INTEGER NOT NULL PRIMARY KEY, TYP SMALLINT, NAZWA VARCHAR(255), OBRAZEK BLOB SUB_TYPE 0,
  DATAMOD TIMESTAMP);
CREATE TABLE FUGI (FUGA_ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(255), KOLOR INTEGER);
)sql";

void CreateDatabase(const QString &path, const QString &schema, const QString &content)
{
    RunIsql(QStringLiteral("SET NAMES UTF8;\nCREATE DATABASE %1 USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n%2\nCOMMIT;\n%3\nCOMMIT;\n")
                .arg(SqlText(path), schema, content));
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
        auto dir = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(dir->isValid());
        const QString path = dir->path();
        LinkPackageFiles(path);
        QDir().mkdir(path + QStringLiteral("/lock"));
        // The default providers: a plain path opens with the embedded engine,
        // "host/port:path" through a server.
        WriteFile(path + QStringLiteral("/firebird.conf"), "Providers = Remote, Engine12, Loopback\n");
        WriteFile(path + QStringLiteral("/databases.conf"), "");
        qputenv("FIREBIRD", QFile::encodeName(path));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(path + QStringLiteral("/lock")));
        return dir;
    }();
    return root->path();
}

QString SqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void RunIsql(const QString &script, const QProcessEnvironment &environment)
{
    const QString root = FirebirdClientRoot();
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("script.sql"));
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
    const QString columns = schema == TileSchema::Current ? QString::fromUtf8(kCurrentTileColumns) : QString();
    CreateDatabase(path, QString::fromUtf8(kTileSchema).arg(columns), content);
}

void CreateGroutDatabase(const QString &path, const QString &content)
{
    CreateDatabase(path, QString::fromUtf8(kGroutSchema), content);
}

FirebirdServer::FirebirdServer(const QString &sysdbaPassword) : password_(sysdbaPassword)
{
    FirebirdClientRoot();
    EXPECT_TRUE(dir_.isValid());
    LinkPackageFiles(dir_.path());
    QDir().mkdir(dir_.filePath(QStringLiteral("lock")));
}

FirebirdServer::~FirebirdServer()
{
    Stop();
}

QProcessEnvironment FirebirdServer::Environment() const
{
    return RootEnvironment(dir_.path());
}

QString FirebirdServer::DatabasePath(const QString &alias) const
{
    return dir_.filePath(alias + QStringLiteral(".fdb"));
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
                             .arg(dir_.filePath(QStringLiteral("security3.fdb")));
    WriteFile(dir_.filePath(QStringLiteral("firebird.conf")), conf.toUtf8());
    QString aliases;
    for (const auto &alias : aliases_)
        aliases += alias + QStringLiteral(" = ") + DatabasePath(alias) + QLatin1Char('\n');
    WriteFile(dir_.filePath(QStringLiteral("databases.conf")), aliases.toUtf8());
}

// Made with the server's own configuration, so the user lands in its
// security database.
void FirebirdServer::CreateSecurityDatabase()
{
    QFile sql(kFirebirdSecuritySql);
    ASSERT_TRUE(sql.open(QIODevice::ReadOnly)) << "missing " << kFirebirdSecuritySql.toStdString();
    RunIsql(QStringLiteral("CREATE DATABASE %1 USER 'SYSDBA';\n%2\nCOMMIT;\nCREATE USER SYSDBA PASSWORD %3 USING PLUGIN Srp;\nCOMMIT;\n")
                .arg(SqlText(dir_.filePath(QStringLiteral("security3.fdb"))), QString::fromUtf8(sql.readAll()),
                     SqlText(password_)),
            Environment());
}

void FirebirdServer::Start()
{
    for (const auto &entry : QDir(dir_.path()).entryList({QStringLiteral("*.fdb")}, QDir::Files)) {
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
    FAIL() << "the Firebird server did not start; see " << dir_.filePath(QStringLiteral("server.log")).toStdString();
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
    const QByteArray log = QFile::encodeName(dir_.filePath(QStringLiteral("server.log")));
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
