// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DataHome.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QAbstractItemView;
class QCheckBox;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace store {

class ListModel;

// "导出Excel": the visible columns of a list, in display order, to tick for the export; the
// ticked ones go into a new workbook (titles in row 1, the rows below) that the user saves
// where he likes and that then opens in the desktop's spreadsheet program. The ticked
// columns can be remembered per list key in dc.dat.
class ExportWindow : public QDialog {
    Q_OBJECT
public:
    ExportWindow(const platform::DataHome& home, const QAbstractItemView* list,
                 const QString& title, const QString& listKey, QWidget* parent = nullptr);
    ~ExportWindow() override;

    // Runs the export as the button "开始导出(&I)" does; true when a workbook was written.
    // A lazy list still waiting for its row count is exported when the count arrives (false
    // until then); the window stays responsive meanwhile.
    bool exportList();
    // True while the export waits for the list's row count.
    bool waitingForCount() const { return !countWatch_.isEmpty(); }

    // The name the save dialog suggests: the title and today's date, "礼品库存2024-03-05.xlsx".
    QString suggestedName() const;

    // Messages of the export.
    static QString noColumnMessage();  // "没有选中列，不能进行导出操作。"
    static QString emptyListMessage(); // "当前列表为空，不能进行导出操作。"
    static QString noProgramMessage(); // "Excel 程序创建失败！…"
    static QString failedMessage();    // the workbook could not be written
    static QString tooLongMessage(qint64 rows);

public slots:
    void reject() override; // not while an export runs

private:
    void tickAll(bool ticked);
    QStringList tickedTitles() const;
    QString suggestedPath() const;
    void readToEnd() const;
    void waitForCount(const ListModel* list);
    void stopWaiting();

    platform::DataHome home_;
    const QAbstractItemModel* model_ = nullptr;
    QString title_;
    QString listKey_;
    QList<int> sections_; // the list's visible columns, in display order
    QList<int> widths_;   // their widths on screen
    QListWidget* columns_;
    QCheckBox* all_;
    QCheckBox* remember_;
    QPushButton* start_;
    QPushButton* close_;
    QProgressBar* part_;
    QProgressBar* whole_;
    bool busy_ = false;
    QList<QMetaObject::Connection> countWatch_;
};

} // namespace store
