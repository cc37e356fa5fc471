// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Session.h"

#include <QDialog>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;

namespace auth {

class OperatorService;

// "操作员管理": operators with their state, description and 29 permissions.
class OperatorsWindow : public QDialog {
    Q_OBJECT
public:
    explicit OperatorsWindow(const store::Session& session, QWidget* parent = nullptr);
    ~OperatorsWindow() override;

    enum class Mode { Showing, Adding, Changing };
    Mode mode() const { return mode_; }

    // Shown in both password fields for an operator who has a password: the stored hash
    // never leaves the database, and fields left like this keep it.
    static QString passwordPlaceholder();

private:
    void reload(qint64 selectId);
    void showOperator(qint64 id);
    void clearFields();
    void setMode(Mode mode);
    void startAdding();
    void startChanging();
    void deleteOperator();
    void save();
    void discard();
    void selectAll(bool checked);
    void syncSelectAll();
    qint64 currentId() const;

    store::Session session_;
    std::unique_ptr<OperatorService> service_;
    Mode mode_ = Mode::Showing;
    qint64 shownId_ = 0; // 0: no operator shown
    bool passwordEdited_ = false;

    QToolBar* toolBar_ = nullptr;
    QAction* add_ = nullptr;
    QAction* change_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* save_ = nullptr;
    QAction* discard_ = nullptr;
    QAction* exit_ = nullptr;
    QListWidget* list_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
    QComboBox* state_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QListWidget* permissions_ = nullptr;
    QCheckBox* all_ = nullptr;
    QStatusBar* status_ = nullptr;
};

} // namespace auth
