// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Fixtures.h"

#include "store/NewDatabase.h"
#include "store/Schema.h"

#include <QtTest>

namespace testing {

TempHome::TempHome() : home_(dir_.path()) {
    const store::Result made =
        store::createDatabaseFile(home_.databasePath(), store::defaultDatabasePassword());
    if (!made.ok())
        qFatal("cannot create the test database: %s", qPrintable(made.message()));
    if (!db_.open(home_.databasePath(), store::defaultDatabasePassword()))
        qFatal("cannot open the test database: %s", qPrintable(db_.lastError()));
    db_.setActor(QStringLiteral("Admin")); // who logs in first on a new database
}

TempHome::~TempHome() {
    db_.close();
}

store::Session TempHome::session(const QString& operatorName) {
    store::Session s;
    s.db = &db_;
    s.databaseKey = store::defaultDatabasePassword();
    s.operatorName = operatorName;
    if (!operatorName.isEmpty())
        db_.setActor(operatorName);
    s.home = home_;
    return s;
}

ScriptedPrompt::ScriptedPrompt() {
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
    entries.append({QStringLiteral("ask"), title, text});
    if (answers.isEmpty()) {
        ++unanswered;
        return false;
    }
    return answers.takeFirst();
}

QString ScriptedPrompt::nextFile(const QString& kind, const QString& caption) {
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
    opened << path;
    return true;
}

bool RecordingDesktop::openUrl(const QString& url) {
    opened << url;
    return true;
}

QString permissionSum() {
    QStringList columns;
    for (int n = 1; n <= store::permissionCount; ++n)
        columns << store::permissionColumn(n);
    return columns.join(QLatin1Char('+'));
}

int rightsHeld(store::Database& db, const QString& user) {
    const QVariant sum =
        db.scalar(QStringLiteral("select %1 from czygl where yhm=?").arg(permissionSum()), {user})
            .value();
    return sum.isValid() ? sum.toInt() : -1;
}

} // namespace testing
