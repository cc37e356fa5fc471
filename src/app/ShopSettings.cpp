// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ShopSettings.h"

#include "store/Database.h"

using namespace Qt::Literals::StringLiterals;

namespace app {

ShopSettings readShopSettings(store::Database& db) {
    ShopSettings s;
    // A failed query and a missing row both leave the defaults standing: width 58, one copy,
    // printing off. The value(n) calls below count columns in this select list's order, so the two
    // must change together.
    const auto rows = db.query(u"select mc,zm,bjtp,xpkd,xpw,fs,qy from xpsz where id=1"_s);
    if (!rows || rows->isEmpty())
        return s;
    const store::Row& r = rows->first();
    s.shopName = r.value(0).toString();
    s.scrollText = r.value(1).toString();
    s.backgroundPicture = r.value(2).toString();
    // The cast drops any fraction, so 58.7 becomes 58.
    s.paperWidth = static_cast<int>(r.value(3).toDouble());
    s.receiptFooter = r.value(4).toString();
    s.copies = static_cast<int>(r.value(5).toDouble());
    s.printing = r.value(6).toLongLong() != 0;
    return s;
}

QString mainCaption(const ShopSettings& settings) {
    return settings.shopName + u"会员积分管理系统"_s;
}

} // namespace app
