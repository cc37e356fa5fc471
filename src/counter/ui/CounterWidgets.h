#pragma once

#include "counter/CounterService.h"

#include <QString>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QLineEdit;
class QWidget;

namespace store {
class Database;
}

namespace counter {

// A box for an amount in yuan or points: digits with at most two decimals, right-aligned.
QLineEdit* moneyBox(const QString& name, QWidget* parent);
// A box the window fills; the focus passes it by.
QLineEdit* readOnlyBox(const QString& name, QWidget* parent);
// The "说明" frame `外形框2` with its title `标签15` and the text `标签23`.
QFrame* instructionsFrame(const QString& text, QWidget* parent);

// The bottom row of a counter window: "发送短信通知" on the left; 详细记录, 确定 (off until a
// card is accepted) and 退出 on the right, none of them pressed by Enter elsewhere.
struct BottomRow {
    QCheckBox* notice = nullptr;
    QPushButton* records = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* exit = nullptr;
    QHBoxLayout* layout = nullptr;
};
BottomRow bottomRow(QWidget* parent);

// Sends the notice of a saved transaction to the member's phone: "手机号不能为空!" for a
// member without a mobile number; the message window answers for the modem.
void sendNoticeFor(store::Database& db, const Saved& saved,
                   QString (*compose)(const QString& shop, const Saved& saved));

} // namespace counter
