// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace platform {

// The program's own pictures, drawn when asked for: toolbar and window pictures, the
// small tool icons, the operator figures and the backgrounds of the login and lock windows.
enum class Picture {
    // Main toolbar, 48 × 48.
    AddPoints,
    ReturnGoods,
    Redeem,
    Members,
    MemberQuery,
    Birthday,
    Help,
    Lock,
    Exit,
    Recharge,  // a card with a gold coin: money paid in
    CountCard, // a punch card with uses punched out
    Dashboard, // a board of rising bars with a trend line
    // Windows and notices.
    Product, // the "关于" window's picture
    Backup,  // the backup notice
    Warning, // the permission notice: a yellow triangle with "!"
    // Tool icons of the list windows' toolbars, 16 × 16 (Exit serves there as well).
    Add,
    Change,
    Delete,
    Save,
    Discard,
};

// A square picture of `side` pixels.
QPixmap picture(Picture which, int side = 48);
QIcon icon(Picture which, int side = 16);

namespace pictures {

QPixmap loginHeader(QSize size);    // blue header with two cards, behind the title
QPixmap lockBackground(QSize size); // the lock window's background with a padlock
QPixmap operatorPicture(bool usable, int side = 32);

} // namespace pictures
} // namespace platform
