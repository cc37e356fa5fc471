// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"

#include <QDialog>

class QDateEdit;

namespace maintenance {

// "历史数据清理": deletes the history from before a chosen day, then compacts the database
// file (a database server compacts itself: the operator is told so).
// Offers a backup first.
class CleanUpWindow : public QDialog {
    Q_OBJECT
public:
    explicit CleanUpWindow(const auth::AppContext& context);

private:
    void cleanUp();

    auth::AppContext context_;
    QDateEdit* cutoff_;
};

} // namespace maintenance
