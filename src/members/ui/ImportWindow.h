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
    // Runs the import as "开始导入" does; the number of members stored.
    qint64 runImport();

    static QString templateMissingMessage(); // "示例文件不存在，…"
    static QString openFailedMessage();      // "打开Excel文件失败"
    static QString noSourceMessage();        // before a file was chosen

public slots:
    void reject() override; // not while an import runs

private:
    void openTemplate();
    void chooseSource();
    QList<int> mapping() const;

    store::Session session_;
    MemberImport import_;
    QList<ImportField> fields_;
    std::unique_ptr<platform::Sheet> sheet_;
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
