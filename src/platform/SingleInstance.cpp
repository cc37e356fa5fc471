// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

SingleInstance::SingleInstance(const QString& dataHomeDir)
    : dir_(dataHomeDir), lock_(QDir(dataHomeDir).filePath(QStringLiteral(".hyjf.lock"))) {
    // A running copy keeps its mark however long it runs; only a dead process loses it.
    lock_.setStaleLockTime(0);
}

SingleInstance::Outcome SingleInstance::acquire() {
    if (lock_.isLocked())
        return Outcome::Acquired;
    const QFileInfo home(dir_);
    if (!home.exists())
        return Outcome::HomeMissing;
    if (!home.isDir())
        return Outcome::HomeNotFolder;
    if (lock_.tryLock(0))
        return Outcome::Acquired;
    // Only a lock that another live process holds means another copy; anything else is
    // a folder the mark cannot be written into (a crashed copy's mark included, which
    // could not be taken over there).
    if (lock_.error() == QLockFile::LockFailedError && home.isWritable())
        return Outcome::HeldByOther;
    return Outcome::HomeNotWritable;
}

QString dataHomeProblem(SingleInstance::Outcome outcome, const QString& dir) {
    using Outcome = SingleInstance::Outcome;
    const QString folder = QDir::toNativeSeparators(dir);
    switch (outcome) {
    case Outcome::HomeMissing:
        return QStringLiteral("数据目录不存在：") + folder;
    case Outcome::HomeNotFolder:
        return QStringLiteral("数据目录不是文件夹：") + folder;
    case Outcome::HomeNotWritable:
    case Outcome::Acquired:
    case Outcome::HeldByOther:
        break;
    }
    return QStringLiteral("数据目录无法写入：") + folder;
}

} // namespace platform
