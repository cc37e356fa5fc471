// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/PermissionGuard.h"

#include "access/Permissions.h"
#include "access/ui/PermissionNotice.h"
#include "platform/ui/Pictures.h"

namespace auth {

// Answers whether the session's operator holds a right, and tells the user when not.
// checkPermission() asks hasPermission() on each call and keeps no result; on a refusal it pops up
// a PermissionNotice, whose constructor only fills in the fixed texts, positions and lifetime for
// TimedNotice.
PermissionNotice::PermissionNotice(QWidget* parent)
    : platform::TimedNotice({.title = QStringLiteral(" 会员积分管理系统"),
                             .size = QSize(319, 127),
                             .picture = platform::picture(platform::Picture::Warning, 32),
                             .pictureAt = QRect(40, 46, 32, 32),
                             .text = QStringLiteral("您没有此操作权限!"),
                             .textPixelSize = 16,
                             .textAt = QRect(88, 46, 210, 32),
                             .lifetimeMs = lifetimeMs},
                            parent) {
    setObjectName(QStringLiteral("权限提示"));
}

bool checkPermission(const store::Session& session, Right right, QWidget* parent) {
    // The null test comes first, so a session without a database is refused rather than
    // dereferenced.
    if (session.db != nullptr && hasPermission(*session.db, session.operatorName, right))
        return true;
    (new PermissionNotice(parent))->popUpOver(parent);
    return false;
}

} // namespace auth
