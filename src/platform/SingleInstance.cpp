#include "platform/SingleInstance.h"

#include <QDir>

namespace platform {

SingleInstance::SingleInstance(const QString& dataHomeDir)
    : lock_(QDir(dataHomeDir).filePath(QStringLiteral(".hyjf.lock"))) {
    // A running copy keeps its mark however long it runs; only a dead process loses it.
    lock_.setStaleLockTime(0);
}

bool SingleInstance::acquire() {
    if (lock_.isLocked())
        return true;
    return lock_.tryLock(0);
}

} // namespace platform
