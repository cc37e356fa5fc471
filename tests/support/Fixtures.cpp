// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Fixtures.h"

#include "platform/IniFile.h"
#include "store/NewDatabase.h"
#include "store/Schema.h"
#include "store/Server.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace testing {

// HYJF_TEST_SERVER ("socket folder or host:port") runs every test database on that server
// instead of in a file: a database per test, copied from one made for the process.
std::optional<store::ServerAddress> testServer() {
    const QString setting = qEnvironmentVariable("HYJF_TEST_SERVER");
    if (setting.isEmpty())
        return std::nullopt;
    store::ServerAddress a;
    // Splits at the last colon: "localhost:5433" gives host localhost and port 5433, while a
    // socket folder without a colon is kept whole and gets 5432, PostgreSQL's usual port.
    const qsizetype colon = setting.lastIndexOf(u':');
    a.host = colon > 0 ? setting.left(colon) : setting;
    a.port = colon > 0 ? setting.mid(colon + 1).toInt() : 5432;
    a.role = QStringLiteral("hyjf");
    return a;
}

void administer(const store::ServerAddress& server, const QString& sql) {
    store::ServerAddress admin = server;
    // Connects to the database postgres, because a database cannot be dropped over a connection to
    // itself. Any failure ends the test program.
    admin.database = QStringLiteral("postgres");
    store::ServerConnection conn;
    if (const store::Result opened = conn.open(admin, {}); !opened)
        qFatal("test server: %s", qPrintable(opened.message()));
    if (!conn.run(sql, {}, nullptr))
        qFatal("test server: %s: %s", qPrintable(sql), qPrintable(conn.lastError()));
}

namespace {

// The database every test database of this process is copied from, made at first use and
// dropped when the process ends.
struct ServerTemplate {
    store::ServerAddress server;
    QString name;
    ~ServerTemplate() {
        // The only instance is a static local, so this runs at program exit. The name is empty if
        // no template was made.
        if (!name.isEmpty())
            administer(server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
};

// Databases left behind by test processes that died before dropping them.
void dropLeftovers(const store::ServerAddress& server) {
    store::ServerAddress admin = server;
    admin.database = QStringLiteral("postgres");
    store::ServerConnection conn;
    store::Rows rows;
    // Only names of the two forms made below are matched, so other databases on the server are
    // left alone. If the search fails, the tests go on without the cleanup.
    if (!conn.open(admin, {}) ||
        !conn.run(QStringLiteral("SELECT datname FROM pg_database WHERE datname ~ "
                                 "'^hyjf_(tpl_[0-9]+|t[0-9]+_[0-9]+)$'"),
                  {}, &rows))
        return;
    // Takes the process number from either form: hyjf_tpl_812 and hyjf_t812_3 both give 812.
    static const QRegularExpression pidOf(QStringLiteral("^hyjf_(?:tpl_|t)([0-9]+)"));
    for (const store::Row& row : std::as_const(rows)) {
        const QString name = row.value(0).toString();
        const qint64 pid = pidOf.match(name).captured(1).toLongLong();
        // A process that is still running has a folder under /proc, and its databases are kept,
        // since test programs may run side by side.
        if (pid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            (void)conn.run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), {},
                           nullptr);
    }
}

QString serverTemplate(const store::ServerAddress& server) {
    // Lives as long as the process, so the schema is built once and later calls only return the
    // name.
    static ServerTemplate made;
    if (made.name.isEmpty()) {
        dropLeftovers(server);
        const QString name = QStringLiteral("hyjf_tpl_%1").arg(QCoreApplication::applicationPid());
        // Needed even after dropLeftovers(): a dead process may have had this same number, which
        // now counts as running.
        administer(server, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        administer(server, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name));
        store::ServerAddress a = server;
        a.database = name;
        const store::Result created = store::createServerDatabase(a, {});
        if (!created)
            qFatal("cannot create the test database: %s", qPrintable(created.message()));
        made.server = server;
        // Set only after the database is complete, since a name marks the template as ready for
        // copying.
        made.name = name;
    }
    return made.name;
}
} // namespace

TempHome::TempHome() : home_(dir_.path()) {
    if (const std::optional<store::ServerAddress> server = testServer()) {
        static int made = 0;
        const QString tpl = serverTemplate(*server);
        // Process number and counter keep names apart, both between test programs and within one:
        // process 812 makes hyjf_t812_1, then hyjf_t812_2.
        serverDatabase_ =
            QStringLiteral("hyjf_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        administer(*server, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(serverDatabase_));
        // PostgreSQL copies a template only while nobody else is connected to it, so no connection
        // to it may be left open.
        administer(*server,
                   QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(serverDatabase_, tpl));
        // A test killed mid-statement leaves its backend running on the server; the limit
        // ends such a statement instead of letting it take a core for hours.
        administer(*server, QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '300s'")
                                .arg(serverDatabase_));
        server_ = *server;
        server_.database = serverDatabase_;
        // The address also goes into the configuration of the home, so that code starting from the
        // home finds the same database as db_.
        platform::IniFile config(home_.configPath());
        if (!config.setValue(QStringLiteral("db"), QStringLiteral("server"), server_.host) ||
            !config.setValue(QStringLiteral("db"), QStringLiteral("port"),
                             QString::number(server_.port)) ||
            !config.setValue(QStringLiteral("db"), QStringLiteral("database"), serverDatabase_) ||
            !config.setValue(QStringLiteral("db"), QStringLiteral("role"), server_.role))
            qFatal("cannot write the test Config.ini");
        if (!db_.openServer(server_, {}))
            qFatal("cannot open the test database: %s", qPrintable(db_.lastError()));
        db_.setActor(QStringLiteral("Admin"));
        return;
    }
    // The file is created first and then opened with the same password.
    const store::Result made =
        store::createDatabaseFile(home_.databasePath(), store::defaultDatabasePassword());
    if (!made.ok())
        qFatal("cannot create the test database: %s", qPrintable(made.message()));
    if (!db_.open(home_.databasePath(), store::defaultDatabasePassword()))
        qFatal("cannot open the test database: %s", qPrintable(db_.lastError()));
    db_.setActor(QStringLiteral("Admin")); // who logs in first on a new database
}

TempHome::~TempHome() {
    // Closed before the drop. FORCE ends connections that others still hold, such as one from
    // openAgain().
    db_.close();
    if (!serverDatabase_.isEmpty())
        administer(server_,
                   QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(serverDatabase_));
}

// Gives a second, independent connection to the same database, as another workstation or job would
// have.
store::Result TempHome::openAgain(store::Database& other) const {
    if (!serverDatabase_.isEmpty())
        return other.openServer(server_, {});
    return other.open(home_.databasePath(), store::defaultDatabasePassword());
}

bool TempHome::onServer() {
    return testServer().has_value();
}

store::Session TempHome::session(const QString& operatorName) {
    store::Session s;
    // The session points to this object's connection, so it must not outlive the TempHome.
    s.db = &db_;
    s.databaseKey = store::defaultDatabasePassword();
    s.operatorName = operatorName;
    // An empty name leaves the actor as it was, which is Admin after construction.
    if (!operatorName.isEmpty())
        db_.setActor(operatorName);
    s.home = home_;
    return s;
}

ScriptedPrompt::ScriptedPrompt() {
    // The replaced prompt is put back by the destructor, so prompts can be nested as long as the
    // last one created goes first.
    previous_ = platform::installPrompt(this);
}
ScriptedPrompt::~ScriptedPrompt() {
    platform::installPrompt(previous_);
}

QStringList ScriptedPrompt::texts() const {
    QStringList out;
    for (const PromptEntry& e : entries)
        out << e.text;
    return out;
}

void ScriptedPrompt::message(const QString& text, const QString& title, platform::MessageIcon) {
    entries.append({QStringLiteral("message"), title, text});
}

bool ScriptedPrompt::ask(const QString& text, const QString& title) {
    // Recorded before the answer is looked up, so an unexpected question appears in the entries as
    // well.
    entries.append({QStringLiteral("ask"), title, text});
    if (answers.isEmpty()) {
        // A question nobody prepared for counts as no and is tallied, so a test can notice it.
        ++unanswered;
        return false;
    }
    return answers.takeFirst();
}

QString ScriptedPrompt::nextFile(const QString& kind, const QString& caption) {
    // Shared by the three file dialogs, which differ only in the kind recorded. With no file
    // waiting, the result is empty, as after a cancelled dialog.
    entries.append({kind, caption, QString()});
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompt::openFile(const QString& caption, const QString&, const QString&) {
    return nextFile(QStringLiteral("open"), caption);
}

QString ScriptedPrompt::saveFile(const QString& caption, const QString&, const QString&) {
    return nextFile(QStringLiteral("save"), caption);
}

QString ScriptedPrompt::chooseDirectory(const QString& caption, const QString&) {
    return nextFile(QStringLiteral("dir"), caption);
}

std::optional<QString> ScriptedPrompt::text(const QString& label, const QString& title) {
    entries.append({QStringLiteral("text"), title, label});
    // An empty list gives a fixed text, while an empty string in the list plays a cancelled input.
    // With "" and "A" waiting, the first call returns nothing and the second "A".
    if (typed.isEmpty())
        return QStringLiteral("测试");
    const QString next = typed.takeFirst();
    if (next.isEmpty())
        return std::nullopt;
    return next;
}

RecordingDesktop::RecordingDesktop() {
    previous_ = platform::installDesktop(this);
}
RecordingDesktop::~RecordingDesktop() {
    platform::installDesktop(previous_);
}

bool RecordingDesktop::openFile(const QString& path) {
    // Only notes the path and reports success; nothing is opened. Files and addresses share one
    // list in the order of the calls.
    opened << path;
    return true;
}

bool RecordingDesktop::openUrl(const QString& url) {
    opened << url;
    return true;
}

QString permissionSum() {
    QStringList columns;
    // Columns are numbered from 1 up to and including permissionCount. They are joined with + into
    // one SQL expression.
    for (int n = 1; n <= store::permissionCount; ++n)
        columns << store::permissionColumn(n);
    return columns.join(QLatin1Char('+'));
}

int rightsHeld(store::Database& db, const QString& user) {
    const QVariant sum =
        db.scalar(QStringLiteral("select %1 from czygl where yhm=?").arg(permissionSum()), {user})
            .value();
    // The -1 tells a user who was not found from one whose rights add up to 0.
    return sum.isValid() ? sum.toInt() : -1;
}

} // namespace testing
