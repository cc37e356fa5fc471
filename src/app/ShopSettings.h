// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace store {
class Database;
}

namespace app {

// The shop settings row (xpsz, id 1) as the main window uses it.
struct ShopSettings {
    QString shopName;          // mc
    QString scrollText;        // zm
    QString backgroundPicture; // bjtp
    int paperWidth = 58;       // xpkd, millimetres
    QString receiptFooter;     // xpw
    int copies = 1;            // fs
    bool printing = false;     // qy
};

// Reads the settings row; a missing row gives empty settings.
ShopSettings readShopSettings(store::Database& db);

// The main window's caption: the shop name followed by the product name.
QString mainCaption(const ShopSettings& settings);

} // namespace app
