// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

namespace store {

// One column of a settings-based list as a new database has it.
struct DefaultListColumn {
    QString key;    // bm: the list key, the name of the table shown
    QString column; // zdm
    QString title;  // btm, unique within the key
    int width;      // lk
    int number;     // bh (and the first wz), counting from 1 within the key
    bool shown;     // xs: shown until the operator chooses otherwise
};

// The lbsz rows of all eleven list keys. For key "hy" these are exactly the seventeen member
// columns in the order the member import relies on.
const QList<DefaultListColumn>& defaultListColumns();

} // namespace store
