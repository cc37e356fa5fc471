// SPDX-License-Identifier: GPL-3.0-or-later
#define SQLITE_HAS_CODEC 1
#include "maintenance/DatabaseFile.h"

#include "maintenance/ServerBackup.h"
#include "platform/NativeFile.h"
#include "store/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

namespace maintenance {

namespace {

constexpr int kStepsPerTick = 20000;

using platform::NativeFile;
using platform::renameOver;

int onProgress(void* context) {
    const auto* tick = static_cast<const Tick*>(context);
    (*tick)();
    return 0; // go on
}

// A new, empty file readable by its owner only: SQLite would make it with the umask.
bool makePrivateFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.close();
    return true;
}

// When the copy is on the disk: before copyInto returns, or later (the write-back is only
// started, so that the disk writes while the copy is checked; flushFile waits for it).
enum class Flush { Now, Later };

// Copies the open file `in` (closed here) to the new private file `target` and flushes it
// to the disk (or starts to); a failed or stopped copy leaves no `target`.
store::Result copyInto(NativeFile in, const QString& target, const Tick& tick,
                       Flush flush = Flush::Now, const std::atomic<bool>* stop = nullptr) {
    NativeFile out = NativeFile::createNew(target);
    if (!out.isOpen())
        return store::Result::failure(QStringLiteral("cannot create ") + target);
    const bool copied = NativeFile::copyAll(in, out, tick, stop);
    const bool synced = copied && (flush == Flush::Now ? out.flush() : out.startFlush());
    const bool closed = out.close();
    in.close();
    if (copied && synced && closed)
        return store::Result::success();
    QFile::remove(target);
    return store::Result::failure(copied ? QStringLiteral("cannot flush ") + target
                                         : QStringLiteral("cannot copy to ") + target);
}

// Empties the log into the database file and holds off every writer: true when the file
// alone then is the whole database, in a write transaction the caller ends. A reader on
// another connection may keep the log from being emptied; a writer may slip in between.
bool holdWithEmptyLog(store::Database& db) {
    const QString wal = db.path() + QStringLiteral("-wal");
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            QThread::msleep(50);
        // Without waiting: a reader on another connection may hold the log for long.
        db.setWaitForLocks(false);
        const bool emptied =
            db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).has_value();
        db.setWaitForLocks(true);
        if (!emptied)
            continue;
        if (!db.execute(QStringLiteral("BEGIN IMMEDIATE")))
            continue;
        if (QFileInfo(wal).size() == 0)
            return true;
        (void)db.execute(QStringLiteral("ROLLBACK"));
    }
    return false;
}

// Refuses what is no encrypted database file by its look alone.
store::Result checkShape(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return store::Result::failure(QStringLiteral("cannot read ") + path);
    const QByteArray head = file.read(16);
    const qint64 size = file.size();
    file.close();
    if (head == QByteArray("SQLite format 3", 16))
        return store::Result::failure(QStringLiteral("plain SQLite file"));
    // Every page of an encrypted file is whole: a cut-off file rarely ends on a page.
    if (size == 0 || size % 4096 != 0)
        return store::Result::failure(QStringLiteral("size %1 is not whole pages").arg(size));
    return store::Result::success();
}

// Reads every page of the tables of the opened file: a file cut off at a page boundary or
// damaged inside shows here.
store::Result checkOpened(store::Database& db, const Tick& tick) {
    std::optional<store::Rows> verdict;
    {
        Ticking ticking(db, tick);
        verdict = db.query(QStringLiteral("PRAGMA quick_check"));
    }
    if (!verdict || verdict->size() != 1 || verdict->first().value(0).toString() != u"ok")
        return store::Result::failure(QStringLiteral("damaged database file"));
    // A backup of a server database is whole only with its whole dump.
    const store::Fetched<bool> server = isServerBackup(db);
    if (!server)
        return store::Result::failure(server.message());
    return *server ? checkServerDump(db, tick) : store::Result::success();
}

// The file an operator chose, open for reading. Only a plain file is taken: a symbolic link
// (which may lead anywhere, or nowhere), a folder or a device is refused, and so is what is
// no encrypted database file by its look.
struct ChosenFile {
    NativeFile file;
    NativeFile::Stamp info;
    QString path; // the very file, through its handle, whatever happens to the name
};

store::Result openChosen(const QString& source, ChosenFile* chosen) {
    QString why;
    NativeFile in = NativeFile::openChosen(source, &why);
    if (!in.isOpen())
        return store::Result::failure(why);
    const std::optional<NativeFile::Stamp> info = in.stamp();
    if (!info)
        return store::Result::failure(QStringLiteral("cannot open ") + source);
    const QString path = in.readablePath();
    if (const store::Result shaped = checkShape(path); !shaped)
        return shaped;
    chosen->file = std::move(in);
    chosen->info = *info;
    chosen->path = path;
    return store::Result::success();
}

// What a restore checks inside the file, read only and as it lies.
store::Result checkReadOnly(const QString& path, const QByteArray& password, const Tick& tick) {
    store::Database file;
    const store::Result opened = file.openReadOnly(path, password);
    return opened ? checkOpened(file, tick)
                  : store::Result::failure(QStringLiteral("open: ") + file.lastError());
}

} // namespace

// The server's statements have no steps to count: there nothing ticks.
Ticking::Ticking(store::Database& db, Tick tick) : db_(db), tick_(std::move(tick)) {
    if (tick_ && db_.handle() != nullptr)
        sqlite3_progress_handler(db_.handle(), kStepsPerTick, onProgress, &tick_);
}

Ticking::~Ticking() {
    if (tick_ && db_.handle() != nullptr)
        sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr);
}

store::Result copyCheckedFile(const QString& source, const QString& target,
                              const QByteArray& password, const Tick& tick) {
    ChosenFile chosen;
    if (const store::Result opened = openChosen(source, &chosen); !opened)
        return opened;
    const NativeFile::Stamp before = chosen.info;
    NativeFile copied = chosen.file.duplicate(); // closed by the copy
    if (!copied.isOpen())
        return store::Result::failure(QStringLiteral("cannot open ") + source);
    // The kernel copies on one core while the file is checked on the other; both read it
    // from the same cache.
    std::atomic<bool> stop = false;
    store::Result copy = store::Result::success();
    std::thread copier(
        [&] { copy = copyInto(std::move(copied), target, {}, Flush::Later, &stop); });
    const store::Result checked = checkReadOnly(chosen.path, password, tick);
    if (!checked)
        stop = true;
    copier.join();
    const bool unchanged = chosen.file.stamp() == before;
    chosen.file.close();
    const auto failed = [&](const QString& why) {
        removeDatabaseFiles(target);
        return store::Result::failure(why);
    };
    if (!checked)
        return failed(checked.message());
    if (!copy)
        return failed(copy.message());
    if (!unchanged)
        return failed(QStringLiteral("the file changed while it was copied"));
    // The copy is proved by opening it: whole, keyed as the file it came from.
    if (QFileInfo(target).size() != before.size)
        return failed(QStringLiteral("the copy is not whole"));
    store::Database proof;
    const store::Result opened = proof.open(target, password);
    const store::Fetched<QVariant> pages =
        opened ? proof.scalar(QStringLiteral("PRAGMA page_count"))
               : store::Fetched<QVariant>::failure(proof.lastError());
    proof.close();
    if (!pages || pages->toLongLong() * 4096 != before.size)
        return failed(QStringLiteral("the copy does not open: ") + pages.message());
    return store::Result::success();
}

store::Result checkChosenFile(const QString& source, const QByteArray& password, const Tick& tick) {
    ChosenFile chosen;
    if (const store::Result opened = openChosen(source, &chosen); !opened)
        return opened;
    return checkReadOnly(chosen.path, password, tick);
}

store::Result flushFile(const QString& path) {
    NativeFile file = NativeFile::openToFlush(path);
    if (!file.isOpen())
        return store::Result::failure(QStringLiteral("cannot open ") + path);
    const bool synced = file.flush();
    const bool closed = file.close();
    return synced && closed ? store::Result::success()
                            : store::Result::failure(QStringLiteral("cannot flush ") + path);
}

void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString name = path + QLatin1String(suffix);
        if (QFileInfo(name).isFile())
            QFile::remove(name);
    }
}

store::Result exportCopy(store::Database& db, const QByteArray& password, const QString& target,
                         const Tick& tick) {
    if (db.handle() == nullptr)
        return store::Result::failure(QStringLiteral("no database file open"));
    const QString partial = target + QStringLiteral(".part");
    removeDatabaseFiles(partial);
    if (!makePrivateFile(partial))
        return store::Result::failure(QStringLiteral("cannot create ") + partial);
    const auto fail = [&](const QString& step) {
        const QString why = step + QStringLiteral(": ") + db.lastError();
        (void)db.execute(QStringLiteral("DETACH DATABASE copy"));
        removeDatabaseFiles(partial);
        return store::Result::failure(why);
    };

    // The key is bound, never written into the statement. The copy gets the same page
    // size as every connection of the program expects.
    if (!db.execute(QStringLiteral("ATTACH DATABASE ? AS copy KEY ?"), {partial, password}))
        return fail(QStringLiteral("attach"));
    if (!db.execute(QStringLiteral("PRAGMA copy.cipher_page_size = 4096")))
        return fail(QStringLiteral("page size"));
    const store::Fetched<QVariant> version = db.scalar(QStringLiteral("PRAGMA main.user_version"));
    {
        Ticking ticking(db, tick);
        // One transaction: the copy is one moment of the database.
        store::Transaction tx(db);
        if (!tx.ok())
            return fail(QStringLiteral("begin"));
        if (!db.query(QStringLiteral("SELECT sqlcipher_export('copy')")))
            return fail(QStringLiteral("export"));
        if (!version || !version->isValid() ||
            !db.execute(QStringLiteral("PRAGMA copy.user_version = %1").arg(version->toLongLong())))
            return fail(QStringLiteral("version"));
        if (!tx.commit())
            return fail(QStringLiteral("commit"));
    }
    if (!db.execute(QStringLiteral("DETACH DATABASE copy")))
        return fail(QStringLiteral("detach"));
    if (!renameOver(partial, target)) {
        removeDatabaseFiles(partial);
        return store::Result::failure(QStringLiteral("cannot rename to ") + target);
    }
    return store::Result::success();
}

store::Result copyDatabaseFile(store::Database& db, const QByteArray& password,
                               const QString& target, const Tick& tick) {
    if (db.handle() == nullptr)
        return store::Result::failure(QStringLiteral("no database file open"));
    // Inside a transaction of the caller the log cannot be emptied, nor can other writers
    // be held off by this connection.
    if (db.inTransaction() || !holdWithEmptyLog(db))
        return exportCopy(db, password, target, tick);
    const QString partial = target + QStringLiteral(".part");
    removeDatabaseFiles(partial);
    NativeFile in = NativeFile::openToRead(db.path());
    const store::Result copied =
        !in.isOpen() ? store::Result::failure(QStringLiteral("cannot read ") + db.path())
                     : copyInto(std::move(in), partial, tick);
    (void)db.execute(QStringLiteral("ROLLBACK")); // nothing was written: writers go on
    if (!copied) {
        removeDatabaseFiles(partial);
        return copied;
    }
    // The copy opens with the password, holds our tables and every page it claims.
    {
        store::Database proof;
        const store::Result opened = proof.open(partial, password);
        const store::Fetched<QVariant> pages =
            opened ? proof.scalar(QStringLiteral("PRAGMA page_count"))
                   : store::Fetched<QVariant>::failure(QString());
        const QString why = opened ? QString() : proof.lastError();
        proof.close();
        if (!opened) {
            removeDatabaseFiles(partial);
            return store::Result::failure(QStringLiteral("the copy does not open: ") + why);
        }
        if (!pages || pages->toLongLong() * 4096 != QFileInfo(partial).size()) {
            removeDatabaseFiles(partial);
            return store::Result::failure(QStringLiteral("the copy is not whole"));
        }
    }
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(partial + QLatin1String(suffix));
    if (!renameOver(partial, target)) {
        removeDatabaseFiles(partial);
        return store::Result::failure(QStringLiteral("cannot rename to ") + target);
    }
    platform::syncFolder(target);
    return store::Result::success();
}

store::Result checkCandidate(const QString& path, const QByteArray& password, const Tick& tick) {
    if (const store::Result shaped = checkShape(path); !shaped)
        return shaped;
    store::Database candidate;
    const store::Result opened = candidate.open(path, password);
    if (!opened)
        return store::Result::failure(QStringLiteral("open: ") + candidate.lastError());
    return checkOpened(candidate, tick);
}

store::Result replaceDatabase(store::Database& db, const QByteArray& password,
                              const QString& candidate) {
    const QString path = db.path();
    const auto discard = [&](const QString& why) {
        removeDatabaseFiles(candidate);
        return store::Result::failure(why);
    };
    if (db.handle() == nullptr || path.isEmpty())
        return discard(QStringLiteral("no database file open"));
    if (QFileInfo(candidate).absolutePath() != QFileInfo(path).absolutePath())
        return discard(QStringLiteral("candidate not beside the database"));
    // On the disk before it takes the database's name: a crash after the exchange must not
    // find a file whose pages were still in memory.
    if (const store::Result flushed = flushFile(candidate); !flushed)
        return discard(flushed.message());

    // The last connection's close writes the log back into the file and removes it. A log
    // still there belongs to another connection and would be replayed into the new file.
    db.close();
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo(wal).size() > 0) {
        const store::Result reopened = db.open(path, password);
        return discard(reopened ? QStringLiteral("database in use by another connection")
                                : QStringLiteral("reopen: ") + db.lastError());
    }

    // The old file stays under a second name until the new one is open.
    const QString previous = path + QStringLiteral(".previous");
    QFile::remove(previous);
    std::error_code linkError;
    std::filesystem::create_hard_link(platform::fsPath(path), platform::fsPath(previous),
                                      linkError);
    const bool kept = !linkError;
    if (!renameOver(candidate, path)) {
        if (kept)
            QFile::remove(previous);
        const store::Result reopened = db.open(path, password);
        return discard(reopened ? QStringLiteral("cannot rename the candidate")
                                : QStringLiteral("reopen: ") + db.lastError());
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        QFile::remove(candidate + QLatin1String(suffix));
        QFile::remove(path + QLatin1String(suffix));
    }
    const store::Result opened = db.open(path, password);
    if (opened) {
        if (kept)
            QFile::remove(previous);
        return store::Result::success();
    }
    const QString why = QStringLiteral("open the new file: ") + db.lastError();
    if (kept && renameOver(previous, path))
        (void)db.open(path, password);
    return store::Result::failure(why);
}

} // namespace maintenance
