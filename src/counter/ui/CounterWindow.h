// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/CounterService.h"
#include "counter/LevelRules.h"
#include "store/Session.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLayout;
class QLabel;
class QPushButton;

namespace counter {

class CardPanel;

// What the three counter windows share: the title label, the card panel, the bottom row
// ("发送短信通知", 详细记录, 确定 off until a card is accepted, 退出) and what follows a
// save. The notice tick is remembered per computer in Config.ini. Enter never saves by
// accident: it moves on or presses the focused button.
class CounterWindow : public QDialog {
    Q_OBJECT
public:
    ~CounterWindow() override;

protected:
    // `noticeKey` names the window's notice tick in Config.ini.
    CounterWindow(const store::Session& session, const QString& title, QSize size,
                  const QString& noticeKey, QWidget* parent);

    // Stacks the title, the card panel, the window's own part and the bottom row.
    void arrange(QLayout* work);

    // After a successful save: the success message, the level-change offer (purchase and
    // return), the notice when ticked, and the receipt the save made.
    void afterSave(const Saved& saved, std::optional<LevelDirection> offer,
                   QString (*notice)(const QString& shop, const Saved& saved));

    // Before a save: the database, opened again when an earlier broken connection left it
    // closed; false (and said) when it cannot be reached, the form keeping its key.
    bool connected();
    // A save that failed: its message, or, when the server's connection broke during it,
    // the answer the save's key gives once the database is reached again. True when the
    // save had gone through after all (the window then starts over for the next customer);
    // otherwise the form stays with its key, so that saving it again cannot post twice.
    bool saveFailed(const QString& message, const QString& key);

    virtual void accepted() = 0;
    virtual void refused() = 0;
    virtual void openRecords() = 0;

    void keyPressEvent(QKeyEvent* event) override;

    store::Session session_;
    CounterService service_;
    QLabel* heading_ = nullptr;
    CardPanel* panel_ = nullptr;
    QCheckBox* notice_ = nullptr;
    QPushButton* records_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* exit_ = nullptr;

private:
    void noticeTicked(bool ticked);
    void sendNotice(const Saved& saved,
                    QString (*compose)(const QString& shop, const Saved& saved));

    QString noticeKey_;
};

} // namespace counter
