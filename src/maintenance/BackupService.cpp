// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/BackupService.h"

#include "platform/Zip.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

namespace {

const QString backupFailed = u"备份失败!"_s;
const QString restoreFailed = u"恢复失败!"_s;

} // namespace

QString manualBackupName(const QDate& date) {
    return u"hyjf_"_s + date.toString(u"yyyy-MM-dd"_s) + u".bak"_s;
}

QString archiveEntryName() {
    return u"hyjf.dat"_s;
}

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

bool BackupService::isDatabaseFile(const QString& path) const {
    const QFileInfo chosen(path);
    const QString absolute =
        chosen.exists() ? chosen.canonicalFilePath() : chosen.absoluteFilePath();
    const QString database = QFileInfo(db_.path()).canonicalFilePath();
    return absolute == database || absolute == database + u"-wal"_s ||
           absolute == database + u"-shm"_s || absolute == database + u"-journal"_s;
}

QString BackupService::scratchPath(const QString& suffix) const {
    return db_.path() + suffix;
}

store::Result BackupService::backUp(const QString& target, const Tick& tick) {
    // A backup chosen over the database itself (or its log files) would replace the file
    // in use under its connection.
    if (isDatabaseFile(target)) {
        lastError_ = u"the target is the database file"_s;
        return store::Result::failure(backupFailed);
    }
    const store::Result copied = copyDatabaseFile(db_, password_, target, tick);
    if (!copied) {
        lastError_ = copied.message();
        return store::Result::failure(backupFailed);
    }
    return store::Result::success(u"备份完成! 请保存好备份文件。"_s);
}

store::Result BackupService::backUpAutomatically(const platform::DataHome& home,
                                                 const QDateTime& now, const Tick& tick) {
    const store::Result failed = store::Result::failure(u"备份失败！"_s);
    if (!QDir().mkpath(home.backupDir())) {
        lastError_ = u"cannot make "_s + home.backupDir();
        return failed;
    }
    const QString archive = automaticBackupPath(home, now);
    const QString copy = QDir(home.backupDir()).filePath(u"hyjf.dat.export"_s);
    const store::Result copied = copyDatabaseFile(db_, password_, copy, tick);
    if (!copied) {
        lastError_ = copied.message();
        return failed;
    }
    QString why;
    const bool packed = platform::zipSingleFile(copy, archiveEntryName(), archive, &why, tick);
    removeDatabaseFiles(copy);
    if (!packed) {
        lastError_ = why;
        return failed;
    }
    return store::Result::success(archive);
}

store::Result BackupService::restore(const QString& source, const Tick& tick) {
    const store::Fetched<QString> candidate = prepareRestore(source, false, tick);
    return candidate ? exchange(*candidate) : candidate.result();
}

store::Result BackupService::restoreArchive(const QString& source, const Tick& tick) {
    const store::Fetched<QString> candidate = prepareRestore(source, true, tick);
    return candidate ? exchange(*candidate) : candidate.result();
}

store::Fetched<QString> BackupService::prepareRestore(const QString& source, bool archive,
                                                      const Tick& tick) {
    const auto failed = store::Fetched<QString>::failure(restoreFailed);
    const QString candidate = scratchPath(u".restore"_s);
    if (!archive) {
        // The file in use is no backup: a plain copy of it would miss the changes still in
        // its log.
        if (isDatabaseFile(source)) {
            lastError_ = u"the source is the database file"_s;
            return failed;
        }
        removeDatabaseFiles(candidate);
        if (const store::Result copied = copyCheckedFile(source, candidate, password_, tick);
            !copied) {
            lastError_ = copied.message();
            removeDatabaseFiles(candidate);
            return failed;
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

store::Fetched<QString> BackupService::proveCandidate(const QString& candidate, const Tick& tick) {
    const store::Result checked = checkCandidate(candidate, password_, tick);
    if (!checked) {
        lastError_ = checked.message();
        removeDatabaseFiles(candidate);
        return store::Fetched<QString>::failure(restoreFailed);
    }
    return candidate;
}

store::Result BackupService::exchange(const QString& candidate) {
    const store::Result replaced = replaceDatabase(db_, password_, candidate);
    if (!replaced) {
        lastError_ = replaced.message();
        return store::Result::failure(restoreFailed);
    }
    return store::Result::success(u"恢复成功!请重新登录。"_s);
}

store::Result BackupService::compact(const Tick& tick) {
    const store::Fetched<QString> candidate = prepareCompaction(tick);
    return candidate ? finishCompaction(*candidate) : candidate.result();
}

store::Fetched<QString> BackupService::prepareCompaction(const Tick& tick) {
    const auto failed = store::Fetched<QString>::failure(u"数据库压缩失败!"_s);
    const QString candidate = scratchPath(u".compact"_s);
    removeDatabaseFiles(candidate);
    const store::Result copied = exportCopy(db_, password_, candidate, tick);
    if (!copied) {
        lastError_ = copied.message();
        return failed;
    }
    const store::Result checked = checkCandidate(candidate, password_, tick);
    if (!checked) {
        lastError_ = checked.message();
        removeDatabaseFiles(candidate);
        return failed;
    }
    return candidate;
}

store::Result BackupService::finishCompaction(const QString& candidate) {
    const store::Result replaced = replaceDatabase(db_, password_, candidate);
    if (!replaced) {
        lastError_ = replaced.message();
        return db_.isOpen() ? store::Result::failure(u"数据库压缩失败!"_s)
                            : store::Result::failure(u"数据库打开失败!"_s);
    }
    return store::Result::success(u"数据库压缩成功!"_s);
}

} // namespace maintenance
