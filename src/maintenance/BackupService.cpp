// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/BackupService.h"

#include "maintenance/ServerBackup.h"
#include "platform/Zip.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

namespace {

// Makes, checks and restores backups of the database and compacts it, whether it is a file or
// lives on a server. A backup is written first; the finished copy is then opened again to check
// its audit log, and the log's head is stored with it. Restoring and compacting take two steps: a
// prepare method builds and checks a candidate, and only then does exchange or finishCompaction
// put it in place of the current data. The returned results carry the text for the operator, while
// lastError_ keeps the technical reason. Trouble with the audit log goes to auditWarning_ and does
// not make a backup fail.
const QString backupFailed = u"备份失败!"_s;
const QString restoreFailed = u"恢复失败!"_s;

// The failure's message with what the operator is to read of it on its own line.
QString withTold(const QString& message, const QString& told) {
    return told.isEmpty() ? message : message + u"\r\n"_s + told;
}

} // namespace

QString serverCompactsItselfText() {
    return u"数据库服务器自行整理空间，无需压缩。"_s;
}

QString manualBackupName(const QDate& date) {
    return u"hyjf_"_s + date.toString(u"yyyy-MM-dd"_s) + u".bak"_s;
}

// backUpAutomatically packs the database under this name and both archive restores look it up by
// it, so a change would leave the existing archives without a matching entry.
QString archiveEntryName() {
    return u"hyjf.dat"_s;
}

QString headFilePath(const QString& backup) {
    return backup + u".head"_s;
}

QString archiveHeadEntryName() {
    return u"hyjf.head"_s;
}

// Written for parseHead to read back, so the keys of the two must agree. An empty log gives
// "rows=0", "id=0" and "hash=" with nothing after it.
QByteArray headText(const store::AuditChain& head) {
    return "rows=" + QByteArray::number(head.rows) + "\nid=" + QByteArray::number(head.headId) +
           "\nhash=" + head.head.toLatin1() + '\n';
}

// Takes the lines in any order and passes over unknown keys; of a repeated key the last one
// counts. All three known keys must be present and valid, otherwise there is no head.
std::optional<store::AuditChain> parseHead(const QByteArray& text) {
    store::AuditChain head;
    bool rows = false, id = false, hash = false;
    for (const QByteArray& line : text.split('\n')) {
        // Trimming also removes a carriage return, so a head saved with Windows line ends still
        // reads.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype at = trimmed.indexOf('=');
        // Refuses a line without "=" as well as one with nothing before it.
        if (at <= 0)
            return std::nullopt;
        const QByteArray key = trimmed.left(at);
        const QByteArray value = trimmed.mid(at + 1);
        bool ok = true;
        if (key == "rows") {
            head.rows = value.toLongLong(&ok);
            rows = ok && head.rows >= 0;
        } else if (key == "id") {
            head.headId = value.toLongLong(&ok);
            id = ok && head.headId >= 0;
        } else if (key == "hash") {
            // A SHA-256 in hex, or nothing for an empty log.
            const bool hex = std::all_of(value.begin(), value.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            });
            // Only lower-case digits pass: reachesHead compares the hash as text, where "AB" and
            // "ab" would differ.
            hash = hex && (value.size() == 64 || value.isEmpty());
            head.head = QString::fromLatin1(value);
        }
    }
    // An id of 0 and an empty hash both mean an empty log, so they must come together: id=0 with a
    // hash is refused, and so is id=7 without one.
    if (!rows || !id || !hash || (head.headId == 0) != head.head.isEmpty())
        return std::nullopt;
    return head;
}

// Has three outcomes: a head, a success holding nothing when the backup has no head stored, and a
// failure when there is one that cannot be read. Callers must keep the last two apart.
store::Fetched<std::optional<store::AuditChain>> storedHead(const QString& file, bool archive) {
    using Outcome = store::Fetched<std::optional<store::AuditChain>>;
    const auto unreadable = [](const QString& why) {
        return Outcome::failure(u"备份的操作日志头无法读取："_s + why);
    };
    QByteArray text;
    if (archive) {
        platform::ZipReader zip(file);
        if (!zip.ok())
            return unreadable(u"not a ZIP archive"_s);
        if (!zip.has(archiveHeadEntryName()))
            return std::optional<store::AuditChain>();
        // A head is a few lines: anything larger is no head.
        constexpr platform::UnzipLimits limits{
            .maxBytes = 4096, .maxRatio = 100, .ratioFloor = 4096};
        QString why;
        if (!zip.open(archiveHeadEntryName(), limits, &why))
            return unreadable(why);
        char buffer[4096];
        for (;;) {
            // A negative count is an error and 0 the end of the entry; anything else is the number
            // of bytes to append.
            const int got = zip.read(buffer, int(sizeof buffer), &why);
            if (got < 0)
                return unreadable(why);
            if (got == 0)
                break;
            text.append(buffer, got);
        }
        // The text is used only once closing has succeeded too; an error reported there discards
        // what was read.
        if (!zip.close(&why))
            return unreadable(why);
    } else {
        // Only a small plain file: a link or a device beside the backup is no head of ours.
        const QFileInfo info(headFilePath(file));
        // exists() follows a link, so a link to nowhere looks absent. Asking isSymLink as well
        // makes it unreadable instead of "no head stored".
        if (!info.exists() && !info.isSymLink())
            return std::optional<store::AuditChain>();
        QFile beside(info.filePath());
        if (info.isSymLink() || !info.isFile() || info.size() > 4096 ||
            !beside.open(QIODevice::ReadOnly))
            return unreadable(info.filePath());
        // Bounded again, since the file could have grown after its size was taken.
        text = beside.read(4096);
    }
    const std::optional<store::AuditChain> head = parseHead(text);
    if (!head)
        return unreadable(u"内容不是操作日志头"_s);
    return head;
}

// Success does not mean that the log is sound: a chain with a fault is returned as a value too,
// and the caller has to ask intact(). Failure means that the log could not be read at all.
store::Fetched<std::optional<store::AuditChain>> checkAuditLog(store::Database& db,
                                                               const Tick& tick) {
    using Outcome = store::Fetched<std::optional<store::AuditChain>>;
    const store::Fetched<QVariant> present =
        db.scalar(u"select count(*) from sqlite_master where type='table' and name=?"_s,
                  {store::kAuditTable});
    if (!present)
        return Outcome::failure(u"读取操作日志失败!"_s);
    // A database without the log table is no failure; the empty value says that there is nothing
    // to check.
    if (present->toLongLong() == 0)
        return std::optional<store::AuditChain>();
    const store::Fetched<store::AuditChain> chain = store::checkAuditChain(db, [&tick] {
        if (tick)
            tick();
        return false;
    });
    if (!chain)
        return Outcome::failure(chain.message());
    return std::optional<store::AuditChain>(*chain);
}

store::Fetched<std::optional<store::AuditChain>>
checkAuditLogOfFile(const QString& path, const QByteArray& password, const Tick& tick) {
    // A connection of its own, opened read-only and closed on return, so that neither the file nor
    // the service's own connection is touched.
    store::Database file;
    if (const store::Result opened = file.openReadOnly(path, password); !opened)
        return store::Fetched<std::optional<store::AuditChain>>::failure(opened.message());
    return checkAuditLog(file, tick);
}

// Tells whether a log still contains the entry an earlier head points to, unchanged. The log may
// have grown since then.
store::Fetched<bool> reachesHead(store::Database& db, const store::AuditChain& chain,
                                 const store::AuditChain& head) {
    if (head.headId == 0)
        return true; // the log was empty: every log reaches that
    // With a head at id 120, a log ending at 100 fails, and so does one whose first bad entry is
    // 90. A first bad entry of 130 lies after the head, so the hash at 120 is still compared.
    if (chain.headId < head.headId || (!chain.intact() && chain.firstBadId <= head.headId))
        return false;
    const store::Fetched<QVariant> hash =
        db.scalar(u"select hx from czrz where id=?"_s, {head.headId});
    if (!hash)
        return store::Fetched<bool>::failure(u"读取操作日志失败!"_s);
    return hash->toString() == head.head;
}

QString brokenChainText(const store::AuditChain& chain) {
    return chain.intact() ? QString() : u"操作日志校验失败："_s + chain.problem;
}

// Tries the day alone, then the day with the time, then adds a number from 2 on: with suffix
// ".zip" the endings are ".zip", "_143005.zip", "_143005_2.zip". It only looks for a free name and
// does not reserve it, so the file should be created soon after.
QString automaticBackupPath(const platform::DataHome& home, const QDateTime& now,
                            const QString& suffix) {
    const QDir dir(home.backupDir());
    const QString day = u"会员积分自动备份_"_s + now.date().toString(u"yyyy-MM-dd"_s);
    QString path = dir.filePath(day + suffix);
    if (!QFileInfo::exists(path))
        return path;
    const QString timed = day + u"_"_s + now.time().toString(u"HHmmss"_s);
    path = dir.filePath(timed + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(timed + u"_%1"_s.arg(n) + suffix);
    return path;
}

BackupService::BackupService(store::Database& db, QByteArray password)
    : db_(db), password_(std::move(password)) {}

// Destroying scratch_ removes the scratch folder as well, and needs the full QTemporaryDir type,
// which is included here.
BackupService::~BackupService() = default;

// Also true for the log and journal files SQLite keeps beside the database under the same name. A
// server has no such file, so the answer there is always no.
bool BackupService::isDatabaseFile(const QString& path) const {
    if (db_.isServer())
        return false;
    const QFileInfo chosen(path);
    // The canonical path resolves links, so a link to the database is recognised too. It is empty
    // for a file that does not exist yet, as a new backup target usually does not, hence the
    // absolute path in that case.
    const QString absolute =
        chosen.exists() ? chosen.canonicalFilePath() : chosen.absoluteFilePath();
    const QString database = QFileInfo(db_.path()).canonicalFilePath();
    return absolute == database || absolute == database + u"-wal"_s ||
           absolute == database + u"-shm"_s || absolute == database + u"-journal"_s;
}

// Beside the database, and so on the same disk; prepareRestore measures the free space there for
// that reason.
QString BackupService::scratchPath(const QString& suffix) const {
    return db_.path() + suffix;
}

store::Result BackupService::backUp(const QString& target, const Tick& tick) {
    if (target.isEmpty()) {
        lastError_ = u"no target"_s;
        return store::Result::failure(backupFailed);
    }
    // A backup chosen over the database itself (or its log files) would replace the file
    // in use under its connection.
    if (isDatabaseFile(target)) {
        lastError_ = u"the target is the database file"_s;
        return store::Result::failure(backupFailed);
    }
    QString told;
    const store::Result copied = writeBackup(target, tick, &told);
    if (!copied) {
        lastError_ = copied.message();
        return store::Result::failure(withTold(backupFailed, told));
    }
    // The head of the copy goes beside it; a head left there by an earlier backup of that
    // name would tell of another file. The copy is a whole backup even without its head:
    // a head that cannot be written is told, the backup stays.
    const QString beside = headFilePath(target);
    // Works on the finished copy, not on the live database, so the head describes exactly what was
    // saved. It also clears auditWarning_, so what is appended below belongs to this backup. A log
    // with a fault still yields a head, together with a warning.
    const std::optional<store::AuditChain> head = checkCopy(target, tick);
    // QSaveFile replaces the old head only on commit, so a failed write leaves the earlier one
    // standing; that is why it is removed explicitly afterwards.
    QSaveFile out(beside);
    if (head &&
        (!out.open(QIODevice::WriteOnly) || out.write(headText(*head)) < 0 || !out.commit())) {
        lastError_ = u"cannot write "_s + beside + u": "_s + out.errorString();
        auditWarning_ +=
            (auditWarning_.isEmpty() ? QString() : u"\r\n"_s) + u"操作日志头未能保存："_s + beside;
        QFile::remove(beside);
    } else if (!head) {
        // Reached when the copy has no audit log or its log could not be read.
        QFile::remove(beside);
    }
    return store::Result::success(u"备份完成! 请保存好备份文件。"_s);
}

// Only the server branch can fill `told`; for a database file it stays as the caller set it.
store::Result BackupService::writeBackup(const QString& target, const Tick& tick, QString* told) {
    return db_.isServer() ? writeServerBackup(db_, password_, target, tick, told)
                          : copyDatabaseFile(db_, password_, target, tick);
}

// Gives nothing both when the copy has no log and when the check fails; only the failure leaves a
// text in auditWarning_.
std::optional<store::AuditChain> BackupService::checkCopy(const QString& copy, const Tick& tick) {
    auditWarning_.clear();
    const store::Fetched<std::optional<store::AuditChain>> chain =
        checkAuditLogOfFile(copy, password_, tick);
    if (!chain) {
        auditWarning_ = u"操作日志检查失败："_s + chain.message();
        return std::nullopt;
    }
    if (*chain)
        auditWarning_ = brokenChainText(**chain);
    return *chain;
}

// Writes a plain copy into the backup folder, checks it, packs it and removes it again. On success
// the message of the result is the path of the archive, not a text for the operator.
store::Result BackupService::backUpAutomatically(const platform::DataHome& home,
                                                 const QDateTime& now, const Tick& tick) {
    const store::Result failed = store::Result::failure(u"备份失败！"_s);
    if (!QDir().mkpath(home.backupDir())) {
        lastError_ = u"cannot make "_s + home.backupDir();
        return failed;
    }
    const QString archive = automaticBackupPath(home, now);
    // An intermediate file with a fixed name, so two automatic backups into the same folder must
    // not run at once.
    const QString copy = QDir(home.backupDir()).filePath(u"hyjf.dat.export"_s);
    QString told;
    const store::Result copied = writeBackup(copy, tick, &told);
    if (!copied) {
        lastError_ = copied.message();
        return store::Result::failure(withTold(failed.message(), told));
    }
    QList<platform::ZipNote> notes;
    // Here the head travels inside the archive instead of beside it. Without a head no entry is
    // added, which storedHead later reads as "none stored".
    if (const std::optional<store::AuditChain> head = checkCopy(copy, tick))
        notes.append({archiveHeadEntryName(), headText(*head)});
    QString why;
    const bool packed =
        platform::zipSingleFile(copy, archiveEntryName(), archive, &why, tick, notes);
    // The unpacked copy goes whether the packing succeeded or not, and only after the check and
    // the packing have read it.
    removeDatabaseFiles(copy);
    if (!packed) {
        lastError_ = why;
        return failed;
    }
    return store::Result::success(archive);
}

// Restores a plain backup file. The current database is replaced only in exchange, so a source
// that fails the preparation leaves it in place.
store::Result BackupService::restore(const QString& source, const Tick& tick) {
    const store::Fetched<QString> candidate = prepareRestore(source, false, tick);
    return candidate ? exchange(*candidate) : candidate.result();
}

store::Result BackupService::restoreArchive(const QString& source, const Tick& tick) {
    const store::Fetched<QString> candidate = prepareRestore(source, true, tick);
    return candidate ? exchange(*candidate) : candidate.result();
}

store::Result BackupService::restoreFailure(const QString& told) const {
    return store::Result::failure(withTold(restoreFailed, told));
}

// Opens the candidate with this service's password and compares its kind with the current
// database. Both ways of failing set lastError_, so callers pass the message on without writing a
// reason of their own.
store::Result BackupService::fitsThisDatabase(const QString& candidate) {
    store::Database file;
    if (const store::Result opened = file.openReadOnly(candidate, password_); !opened) {
        lastError_ = u"open: "_s + file.lastError();
        return restoreFailure({});
    }
    const store::Fetched<bool> server = isServerBackup(file);
    if (!server) {
        lastError_ = server.message();
        return restoreFailure({});
    }
    // Both must be server or both file. A server backup offered to a database file gives true
    // against false and is refused with the first of the two texts.
    if (*server == db_.isServer())
        return store::Result::success();
    lastError_ = *server ? u"a backup of a server database"_s : u"a backup of a database file"_s;
    return restoreFailure(*server ? u"这是数据库服务器的备份，不能恢复到数据库文件。"_s
                                  : u"这是数据库文件的备份，不能恢复到数据库服务器。"_s);
}

// Leaves the candidate in scratch_, which must live until exchange has used it. Each failure drops
// the folder, and the candidate with it.
store::Fetched<QString> BackupService::prepareServerRestore(const QString& source, bool archive,
                                                            const Tick& tick) {
    const auto failed = store::Fetched<QString>::failure(restoreFailed);
    // The candidate lies in a folder of this user's alone, away from the data home.
    scratch_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/hyjf-restore-XXXXXX"_s);
    if (!scratch_->isValid()) {
        lastError_ = u"no scratch folder: "_s + scratch_->errorString();
        scratch_.reset();
        return failed;
    }
    const QString candidate = scratch_->filePath(archiveEntryName());
    const auto discard = [&](const QString& why) {
        lastError_ = why;
        scratch_.reset();
        return failed;
    };
    if (!archive) {
        if (const store::Result copied = copyCheckedFile(source, candidate, password_, tick);
            !copied)
            return discard(copied.message());
    } else {
        const qint64 free = QStorageInfo(scratch_->path()).bytesAvailable();
        platform::UnzipLimits limits = platform::kDatabaseArchiveLimits;
        // Only a positive figure narrows the limit, as QStorageInfo gives -1 when it cannot tell.
        // With 3 GB free the entry may unpack to 3 GB at most, or to less if the standard limit is
        // lower.
        if (free > 0)
            limits.maxBytes = std::min(limits.maxBytes, free);
        QString why;
        if (!platform::unzipEntry(source, archiveEntryName(), candidate, limits, &why, tick))
            return discard(why);
        // The unpacked file is checked only now, after unzipEntry has succeeded; the plain branch
        // gets its check along with the copying.
        if (const store::Result checked = checkCandidate(candidate, password_, tick); !checked)
            return discard(checked.message());
    }
    if (const store::Result fits = fitsThisDatabase(candidate); !fits) {
        // Not through discard, which would overwrite the reason fitsThisDatabase has just put into
        // lastError_.
        scratch_.reset();
        return store::Fetched<QString>::failure(fits.message());
    }
    return candidate;
}

// Returns the path of a checked candidate to be handed to exchange. For a database file it has a
// fixed name beside the database, so a new preparation replaces the previous candidate.
store::Fetched<QString> BackupService::prepareRestore(const QString& source, bool archive,
                                                      const Tick& tick) {
    if (db_.isServer())
        return prepareServerRestore(source, archive, tick);
    const auto failed = store::Fetched<QString>::failure(restoreFailed);
    const QString candidate = scratchPath(u".restore"_s);
    if (!archive) {
        // The file in use is no backup: a plain copy of it would miss the changes still in
        // its log.
        if (isDatabaseFile(source)) {
            lastError_ = u"the source is the database file"_s;
            return failed;
        }
        // Clears what an interrupted attempt may have left under the fixed name.
        removeDatabaseFiles(candidate);
        if (const store::Result copied = copyCheckedFile(source, candidate, password_, tick);
            !copied) {
            lastError_ = copied.message();
            removeDatabaseFiles(candidate);
            return failed;
        }
        if (const store::Result fits = fitsThisDatabase(candidate); !fits) {
            removeDatabaseFiles(candidate);
            return store::Fetched<QString>::failure(fits.message());
        }
        return candidate;
    }
    removeDatabaseFiles(candidate);
    // Never more than the disk can take beside the current file.
    const qint64 free = QStorageInfo(QFileInfo(db_.path()).absolutePath()).bytesAvailable();
    platform::UnzipLimits limits = platform::kDatabaseArchiveLimits;
    if (free > 0)
        limits.maxBytes = std::min(limits.maxBytes, free);
    QString why;
    if (!platform::unzipEntry(source, archiveEntryName(), candidate, limits, &why, tick)) {
        lastError_ = why;
        removeDatabaseFiles(candidate);
        return failed;
    }
    return proveCandidate(candidate, tick);
}

// The last step for an unpacked archive: first whether the file is sound, then whether it is of
// the right kind. A candidate that fails either is deleted, so its path cannot be used for an
// exchange later.
store::Fetched<QString> BackupService::proveCandidate(const QString& candidate, const Tick& tick) {
    const store::Result checked = checkCandidate(candidate, password_, tick);
    if (!checked) {
        lastError_ = checked.message();
        removeDatabaseFiles(candidate);
        return store::Fetched<QString>::failure(restoreFailed);
    }
    if (const store::Result fits = fitsThisDatabase(candidate); !fits) {
        removeDatabaseFiles(candidate);
        return store::Fetched<QString>::failure(fits.message());
    }
    return candidate;
}

// Puts a prepared candidate in place of the current data. The success text asks for a new login,
// as the operators and their rights now come from the restored data.
store::Result BackupService::exchange(const QString& candidate) {
    if (db_.isServer()) {
        // Only a candidate this service prepared, in its own scratch folder.
        const bool ours = scratch_ && QFileInfo(candidate).absolutePath() ==
                                          QFileInfo(scratch_->path()).absoluteFilePath();
        QString told;
        const store::Result restored =
            ours ? restoreServerBackup(db_, password_, candidate, {}, &told)
                 : store::Result::failure(u"candidate not prepared by this service"_s);
        // Dropped after success and failure alike: a server candidate serves once, and another
        // attempt has to prepare it again.
        scratch_.reset();
        if (!restored) {
            lastError_ = restored.message();
            return restoreFailure(told);
        }
        return store::Result::success(u"恢复成功!请重新登录。"_s);
    }
    const store::Result replaced = replaceDatabase(db_, password_, candidate);
    if (!replaced) {
        lastError_ = replaced.message();
        return store::Result::failure(restoreFailed);
    }
    return store::Result::success(u"恢复成功!请重新登录。"_s);
}

// Prepares and finishes in one call. For a server there is nothing to do, which counts as success
// with an explaining text.
store::Result BackupService::compact(const Tick& tick) {
    if (db_.isServer())
        return store::Result::success(serverCompactsItselfText());
    const store::Fetched<QString> candidate = prepareCompaction(tick);
    return candidate ? finishCompaction(*candidate) : candidate.result();
}

store::Fetched<QString> BackupService::prepareCompaction(const Tick& tick) {
    // A failure here although compact reports success: there is no candidate path to return, and a
    // caller must not go on with an empty one.
    if (db_.isServer())
        return store::Fetched<QString>::failure(serverCompactsItselfText());
    const auto failed = store::Fetched<QString>::failure(u"数据库压缩失败!"_s);
    // A suffix of its own keeps this candidate apart from the ".restore" one.
    const QString candidate = scratchPath(u".compact"_s);
    removeDatabaseFiles(candidate);
    // The compacted database is a fresh export of the current one, which itself stays in use until
    // finishCompaction.
    const store::Result copied = exportCopy(db_, password_, candidate, tick);
    if (!copied) {
        lastError_ = copied.message();
        return failed;
    }
    // Checked before its path is handed out, because finishCompaction replaces the database
    // without checking again here.
    const store::Result checked = checkCandidate(candidate, password_, tick);
    if (!checked) {
        lastError_ = checked.message();
        removeDatabaseFiles(candidate);
        return failed;
    }
    return candidate;
}

store::Result BackupService::finishCompaction(const QString& candidate) {
    if (db_.isServer())
        return store::Result::success(serverCompactsItselfText());
    const store::Result replaced = replaceDatabase(db_, password_, candidate);
    if (!replaced) {
        lastError_ = replaced.message();
        // Two different situations for the operator: with the connection still open only the
        // compaction failed, otherwise the program is left without an open database.
        return db_.isOpen() ? store::Result::failure(u"数据库压缩失败!"_s)
                            : store::Result::failure(u"数据库打开失败!"_s);
    }
    return store::Result::success(u"数据库压缩成功!"_s);
}

} // namespace maintenance
