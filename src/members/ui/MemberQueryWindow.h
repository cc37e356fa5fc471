// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/MemberLookup.h"
#include "store/Session.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;

namespace members {

class MemberPanel;

// "会员查询": one member at a time, found by card (lost cards too, with a warning label) or
// through the fuzzy search, shown read-only.
class MemberQueryWindow : public QDialog {
    Q_OBJECT
public:
    explicit MemberQueryWindow(const store::Session& session, QWidget* parent = nullptr);
    ~MemberQueryWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void lookUp(const QString& card);
    void showRecords();

    store::Session session_;
    MemberLookup lookup_;
    MemberPanel* panel_;
    std::optional<QString> shownCard_; // card of the member shown
    QLabel* lossLabel_;
    QPushButton* records_;
    QPushButton* exit_;
};

} // namespace members
