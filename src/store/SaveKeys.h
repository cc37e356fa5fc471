// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace store {

// The keys of the counter's saves, bcjl (保存记录): one row per purchase, return and
// redemption, written in the save's own transaction, naming the document it wrote and
// which save it was. The window makes the key when it opens a save, so a key with a row
// was saved already: pressing 确定 again, or asking after the server's connection broke,
// finds it here. A new database gets the table with the rest, older ones in upgrade step 8.
inline const QString kSaveKeyTable = QStringLiteral("bcjl");
QStringList saveKeySchema();

} // namespace store
