// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/BackupNotice.h"

#include "platform/ui/Pictures.h"

using namespace Qt::Literals::StringLiterals;

namespace app {

// Designated initialisers must keep the order in which the options type declares its fields. The
// picture ends at x = 64 and the text starts at 80, both 48 high with 16 pixels above and below in
// the 80-pixel window.
BackupNotice::BackupNotice(QWidget* parent)
    : platform::TimedNotice({.title = u" 提示"_s,
                             .size = QSize(299, 80),
                             .frameless = true,
                             .picture = platform::picture(platform::Picture::Backup, 48),
                             .pictureAt = QRect(16, 16, 48, 48),
                             .text = u"自动备份完成！"_s,
                             .textPixelSize = 18,
                             .textAt = QRect(80, 16, 200, 48),
                             .lifetimeMs = 500},
                            parent) {
    setObjectName(u"备份提示"_s);
}

// The notice deletes itself, so a caller that keeps the pointer needs a guarded one, as
// offerAutomaticBackup() does with QPointer.
BackupNotice* BackupNotice::popUp(QWidget* parent) {
    auto* notice = new BackupNotice(parent);
    notice->popUpOver(nullptr);
    return notice;
}

} // namespace app
