// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Database.h"
#include "store/ListSettings.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace store {

// "选择显示列": picks and orders the shown columns of one list key. OK stores the choice
// and accepts; cancel stores nothing. When lbsz cannot be read the chooser says so and is
// not ready: there is nothing to choose from and nothing to store.
class ColumnChooser : public QDialog {
    Q_OBJECT
public:
    ColumnChooser(Database& db, const QString& key, QWidget* parent = nullptr);

    // The entries as they stand, from the top.
    QList<ColumnChoice> choices() const;
    // False when the columns could not be read on opening.
    bool ready() const { return ready_; }

private:
    // Puts the stored entries of the key in their fixed order into the list; false (after
    // showing why) when they cannot be read, the entries then stay as they are.
    bool fill();
    void moveCurrent(int step);
    void selectAllClicked(bool checked);
    void setSeveralPerLine(bool on);
    void confirm();

    Database& db_;
    QString key_;
    QListWidget* list_ = nullptr;
    QCheckBox* severalPerLine_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool ready_ = false;
};

} // namespace store
