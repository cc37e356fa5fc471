// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DataHome.h"
#include "platform/Desktop.h"
#include "platform/Prompt.h"
#include "store/Database.h"
#include "store/Server.h"
#include "store/Session.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <functional>
#include <memory>

// Skips a test of what only the encrypted file has (its bytes, its password, its copy) when
// the tests run on the database server.
#define HYJF_FILE_ONLY()                                                                           \
    do {                                                                                           \
        if (testing::TempHome::onServer())                                                         \
            QSKIP("a property of the database file");                                              \
    } while (false)

namespace testing {

// The test server named by HYJF_TEST_SERVER ("socket folder or host:port"), or none: the
// tests then run on files.
std::optional<store::ServerAddress> testServer();
// Runs `sql` in the test server's administrative database; a failure ends the tests.
void administer(const store::ServerAddress& server, const QString& sql);

// A fresh data home with a new database made by the same code as --create-database,
// opened on db(). The test's prompt and desktop are installed for the fixture's lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();

    store::Database& db() { return db_; }
    const platform::DataHome& home() const { return home_; }
    QString path(const QString& relative) const { return home_.path(relative); }
    store::Session session(const QString& operatorName = QStringLiteral("Admin"));
    // Whether the tests run on the database server (HYJF_TEST_SERVER) instead of files.
    static bool onServer();
    // The server database of this home; empty on a file.
    const QString& serverDatabase() const { return serverDatabase_; }
    const store::ServerAddress& server() const { return server_; }
    // Opens a second connection to this home's database on `other`, as another counter.
    store::Result openAgain(store::Database& other) const;

private:
    QTemporaryDir dir_;
    platform::DataHome home_;
    store::Database db_;
    QString serverDatabase_;
    store::ServerAddress server_;
};

struct PromptEntry {
    QString kind; // "message", "ask", "open", "save", "dir", "text"
    QString title;
    QString text;
};

// Answers questions and file dialogs from queues and records every text and title.
// Installs itself on construction and puts the previous prompt back on destruction.
class ScriptedPrompt final : public platform::Prompt {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    QList<PromptEntry> entries;
    QList<bool> answers; // for ask(): taken from the front; No when empty
    QStringList files;   // for the file dialogs: taken from the front; cancel when empty
    // For text(): taken from the front; "测试" when empty; an empty entry cancels.
    QStringList typed;
    int unanswered = 0; // questions asked with an empty answer queue

    void answer(bool yes) { answers.append(yes); }
    QStringList texts() const;
    QString lastText() const { return entries.isEmpty() ? QString() : entries.last().text; }
    QString lastTitle() const { return entries.isEmpty() ? QString() : entries.last().title; }
    void clear() { entries.clear(); }

    void message(const QString& text, const QString& title, platform::MessageIcon icon) override;
    bool ask(const QString& text, const QString& title) override;
    QString openFile(const QString& caption, const QString& directory,
                     const QString& filter) override;
    QString saveFile(const QString& caption, const QString& suggestedPath,
                     const QString& filter) override;
    QString chooseDirectory(const QString& caption, const QString& directory) override;
    std::optional<QString> text(const QString& label, const QString& title) override;

private:
    QString nextFile(const QString& kind, const QString& caption);
    platform::Prompt* previous_ = nullptr;
};

// Records what would have been opened with the desktop.
class RecordingDesktop final : public platform::Desktop {
public:
    RecordingDesktop();
    ~RecordingDesktop() override;
    QStringList opened;
    bool openFile(const QString& path) override;
    bool openUrl(const QString& url) override;

private:
    platform::Desktop* previous_ = nullptr;
};

// The child of `parent` with that objectName and type; stops the test program when there is
// none (a renamed control must not pass unnoticed).
template <typename T> T* child(const QObject* parent, const QString& objectName) {
    T* found = parent->findChild<T*>(objectName);
    if (found == nullptr)
        qFatal("no control %s", qPrintable(objectName));
    return found;
}

// "a1+a2+…+a29": the number of rights a czygl row holds, as an SQL expression.
QString permissionSum();
// The number of rights operator `user` holds; -1 when there is no such operator.
int rightsHeld(store::Database& db, const QString& user);

} // namespace testing
