#pragma once

#include "store/Database.h"
#include "store/ListSettings.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace store {

// "选择显示列": picks and orders the shown columns of one list key. OK stores the choice
// and accepts; cancel stores nothing.
class ColumnChooser : public QDialog {
    Q_OBJECT
public:
    ColumnChooser(Database& db, const QString& key, QWidget* parent = nullptr);

    // The entries as they stand, from the top.
    QList<ColumnChoice> choices() const;

private:
    void fill(const QList<ColumnChoice>& choices);
    void moveCurrent(int step);
    void selectAllClicked(bool checked);
    void setSeveralPerLine(bool on);
    void confirm();

    Database& db_;
    QString key_;
    QListWidget* list_ = nullptr;
    QCheckBox* severalPerLine_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
};

} // namespace store
