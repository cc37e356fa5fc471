// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/MemberImport.h"
#include "store/Session.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace platform {
class Sheet;
}

namespace members {

// "数据导入": members from the first worksheet of an .xls or .xlsx file, in three steps: the
// template to copy ("会员档案.xlsx" in the data home, made on first use from the member
// list's titles), the file to import, and for every member field the sheet column it comes
// from. The import runs row by row, showing the row in hand, and stops at the first row that
// cannot be stored.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ImportWindow(const store::Session& session, QWidget* parent = nullptr);
    ~ImportWindow() override;

    QString templatePath() const;
    // Chooses and opens the source as "选择文件" does, the path given instead of asked for.
    void openSource(const QString& path);
    // Starts the import as "开始导入" does: it runs in the background on a connection of its
    // own while the progress shows; its message comes when it ends. False when it did not
    // start.
    bool runImport();
    // True while an import runs.
    bool importing() const { return busy_; }

    static QString templateMissingMessage(); // "示例文件不存在，…"
    static QString openFailedMessage();      // "打开Excel文件失败"
    static QString noSourceMessage();        // before a file was chosen

public slots:
    void reject() override; // not while an import runs

private:
    void openTemplate();
    void chooseSource();
    void finishImport(const ImportOutcome& outcome);
    QList<int> mapping() const;

    store::Session session_;
    MemberImport import_;
    QList<ImportField> fields_;
    std::shared_ptr<platform::Sheet> sheet_; // shared with a running import
    QLineEdit* templatePath_;
    QLineEdit* sourcePath_;
    QTableWidget* grid_;
    QList<QComboBox*> choices_;
    QLineEdit* row_;
    QProgressBar* progress_;
    QPushButton* start_;
    QPushButton* exit_;
    bool busy_ = false;
};

} // namespace members
