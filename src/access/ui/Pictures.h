#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace auth {

// The pictures of the access windows, drawn by the program itself.
namespace pictures {

QPixmap loginHeader(QSize size);    // blue header with cards, behind the title
QPixmap lockBackground(QSize size); // the lock window's background
QPixmap warning(int side);          // yellow triangle with "!"
QPixmap operatorPicture(bool usable, int side = 32);

enum class Tool { Add, Change, Delete, Save, Discard, Exit };
QIcon toolIcon(Tool tool); // 16 × 16

} // namespace pictures
} // namespace auth
