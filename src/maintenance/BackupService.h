// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maintenance/DatabaseFile.h"
#include "platform/DataHome.h"
#include "store/Audit.h"
#include "store/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace store {
class Database;
}

namespace maintenance {

// The suggested name of a manual backup: "hyjf_2024-03-05.bak".
QString manualBackupName(const QDate& date);

// Where the automatic backup of `now` goes: Backup/会员积分自动备份_2024-03-05.dll, or,
// when that day already has one, the same name with the time ("…_2024-03-05_183015.dll"),
// so that no earlier backup is ever replaced. `suffix`: the ending of the name, ".dll" for
// the archive.
QString automaticBackupPath(const platform::DataHome& home, const QDateTime& now,
                            const QString& suffix = QStringLiteral(".dll"));

// The entry of an automatic backup archive that holds the database.
QString archiveEntryName(); // "hyjf.dat"

// The audit log's head as it was when a backup was made (its rows, last id and hash), kept
// with the backup so that the file's log can later be held against it: beside a backup
// file as the text file "<backup>.head", inside an automatic backup's archive as the entry
// "hyjf.head" after the database. A restore, by this program or an older one, reads only the
// database, and the backup file itself stays an ordinary database file.
QString headFilePath(const QString& backup); // "<backup>.head"
QString archiveHeadEntryName();              // "hyjf.head"
// The head as text, one "key=value" a line (rows, id, hash), and read back; nullopt for a
// text that is no head.
QByteArray headText(const store::AuditChain& head);
std::optional<store::AuditChain> parseHead(const QByteArray& text);
// The head kept with the backup `file` (an archive when `archive`); nullopt when it has none,
// a failure when the one it has cannot be read or is no head.
store::Fetched<std::optional<store::AuditChain>> storedHead(const QString& file, bool archive);

// The audit log of the open database walked from its first row (store::checkAuditChain);
// nullopt for a file of an older program, which has no audit log.
store::Fetched<std::optional<store::AuditChain>> checkAuditLog(store::Database& db,
                                                               const Tick& tick = {});
// The same for the database file `path`, opened read only with `password`.
store::Fetched<std::optional<store::AuditChain>>
checkAuditLogOfFile(const QString& path, const QByteArray& password, const Tick& tick = {});
// Whether the log of `db`, walked as `chain`, still reaches the stored head `head`: the chain
// holds up to the head's row and that row carries the head's hash.
store::Fetched<bool> reachesHead(store::Database& db, const store::AuditChain& chain,
                                 const store::AuditChain& head);
// "操作日志校验失败：<the problem>"; empty for a chain that holds.
QString brokenChainText(const store::AuditChain& chain);

// What the operator is told of compaction on a database server, which gives back the space
// of deleted rows by itself.
QString serverCompactsItselfText(); // "数据库服务器自行整理空间，无需压缩。"

// Backups and restores of the open database `db`, whose password is `password`. Each
// answers the operator's message: "备份完成! 请保存好备份文件。", "备份失败!", …
//
// On a database server the backup is PostgreSQL's dump inside a database file keyed with
// `password` (maintenance/ServerBackup.h), under the same names and with the same head; a
// restore puts it back with pg_restore, all or nothing. A failure of the server's tools
// adds their message to "备份失败!" / "恢复失败!" on a line of its own. A backup of the
// file is not restored onto a server, nor one of a server into the file.
class BackupService {
public:
    BackupService(store::Database& db, QByteArray password);
    ~BackupService();
    BackupService(const BackupService&) = delete;
    BackupService& operator=(const BackupService&) = delete;

    // A copy of the database at `target` (replacing a file of that name), with the audit
    // log's head beside it (headFilePath). The copy's audit log is checked before the head is
    // taken from it; a broken chain, or a head that cannot be written, does not undo the
    // backup but is kept in auditWarning().
    store::Result backUp(const QString& target, const Tick& tick = {});

    // The automatic backup: Backup/ made when missing, the archive holding hyjf.dat and the
    // audit log's head (checked as backUp checks it). The success message is the archive's
    // path; the failure "备份失败！".
    store::Result backUpAutomatically(const platform::DataHome& home, const QDateTime& now,
                                      const Tick& tick = {});

    // After a backup: what the check of the backed-up audit log found, for an operator who
    // may see the log ("操作日志校验失败：第 12 条…", why it could not be read, or that its
    // head could not be kept); empty when its chain holds or the file has no log.
    const QString& auditWarning() const { return auditWarning_; }

    // Puts the backup file `source` (a .bak) or the archive `source` (a .dll) in place of
    // the database, after proving that it is a whole database of ours with the same
    // password. A refused file leaves the current database open and untouched.
    store::Result restore(const QString& source, const Tick& tick = {});
    store::Result restoreArchive(const QString& source, const Tick& tick = {});

    // The two halves of a restore, so that the long one can run away from the windows:
    // prepareRestore copies (or unpacks) and proves the candidate without touching the open
    // database (the path of the proved candidate, or "恢复失败!"); exchange puts it in place
    // of the database and opens it ("恢复成功!请重新登录。"). On a server the candidate
    // lies in a private scratch folder of this service's, which exchange removes.
    store::Fetched<QString> prepareRestore(const QString& source, bool archive,
                                           const Tick& tick = {});
    store::Result exchange(const QString& candidate);

    // The database rewritten into a new file without free pages (same password and
    // settings) that takes its place: "数据库压缩成功!", "数据库压缩失败!" (the old file
    // stays in use) or "数据库打开失败!" (db left closed). On a server nothing is done and
    // the answer is serverCompactsItselfText() (prepareCompaction refuses with it).
    store::Result compact(const Tick& tick = {});
    // Its two halves: the new file written from this connection and proved (its path), and
    // the exchange on the connection that is to use it. The connection that wrote the new
    // file must be closed before the exchange.
    store::Fetched<QString> prepareCompaction(const Tick& tick = {});
    store::Result finishCompaction(const QString& candidate);

    // The technical reason of the last failure, for a closer look.
    const QString& lastError() const { return lastError_; }

private:
    store::Fetched<QString> proveCandidate(const QString& candidate, const Tick& tick);
    // Whether the proved backup `candidate` is of the kind this database takes (a server's
    // dump on a server, a file's copy on a file); a refusal names the mismatch.
    store::Result fitsThisDatabase(const QString& candidate);
    // The backup written to `target` by the server's tools or as a copy of the file.
    store::Result writeBackup(const QString& target, const Tick& tick, QString* told);
    store::Fetched<QString> prepareServerRestore(const QString& source, bool archive,
                                                 const Tick& tick);
    // "恢复失败!" with what the operator is to read of it on its own line.
    store::Result restoreFailure(const QString& told) const;
    // Checks the audit log of the backup copy at `copy` (auditWarning_) and answers the head
    // to keep with it; nullopt when there is none to keep.
    std::optional<store::AuditChain> checkCopy(const QString& copy, const Tick& tick);
    QString scratchPath(const QString& suffix) const;
    // True for the database file in use and its log files.
    bool isDatabaseFile(const QString& path) const;

    store::Database& db_;
    QByteArray password_;
    QString lastError_;
    QString auditWarning_;
    std::unique_ptr<QTemporaryDir> scratch_; // a server restore's candidate
};

} // namespace maintenance
