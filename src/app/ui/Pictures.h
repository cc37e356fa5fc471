#pragma once

#include <QPixmap>
#include <QString>

namespace app {

// The program's own pictures, drawn when first asked for.
enum class Picture {
    AddPoints,
    ReturnGoods,
    Redeem,
    Members,
    MemberQuery,
    Birthday,
    Help,
    Lock,
    Exit,
    Product, // the "关于" window's picture
    Backup,  // the backup notice
};

QPixmap picture(Picture which, int size = 48);

} // namespace app
