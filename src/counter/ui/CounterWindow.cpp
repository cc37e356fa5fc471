// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/ui/CounterWindow.h"

#include "counter/ShopSettingsService.h"
#include "counter/ui/CardPanel.h"
#include "messaging/ui/Entry.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

// The section of Config.ini that keeps the text-message settings of this computer.
const QString kNoticeSection = u"sms"_s;

} // namespace

// Creates the shared widgets but no layout: the derived constructor builds its own part and then
// passes it to arrange(). It also connects ok_ itself, since this class does not know how to save.
// The session's database must exist already, because service_ is bound to it here.
CounterWindow::CounterWindow(const store::Session& session, const QString& title, QSize size,
                             const QString& noticeKey, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db), noticeKey_(noticeKey) {
    platform::makeFixedDialog(this, title, size);
    heading_ = platform::formTitle(title, this);
    heading_->setObjectName(u"标签13"_s);
    panel_ = new CardPanel(session, this);

    notice_ = platform::named<QCheckBox>(u"选择框1"_s, u"发送短信通知"_s, this);
    records_ = platform::named<QPushButton>(u"详细记录超级按钮"_s, u"详细记录"_s, this);
    ok_ = platform::named<QPushButton>(u"确定超级按钮"_s, u"确定"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    ok_->setEnabled(false);
    // A QDialog lets Enter in a line edit click an auto-default button, so the three buttons give
    // that role up.
    for (QPushButton* b : {records_, ok_, exit_})
        b->setAutoDefault(false);
    // The tick is loaded before toggled is connected, so opening the window does not write the
    // setting back. Any stored value other than "1" leaves the box unticked.
    notice_->setChecked(
        platform::IniFile(session_.home.configPath()).value(kNoticeSection, noticeKey_) == u"1"_s);

    // The lambdas put off the virtual call until a signal arrives, when the derived window is
    // fully built.
    connect(panel_, &CardPanel::accepted, this, [this] { accepted(); });
    connect(panel_, &CardPanel::refused, this, [this] { refused(); });
    connect(notice_, &QCheckBox::toggled, this, &CounterWindow::noticeTicked);
    connect(records_, &QPushButton::clicked, this, [this] { openRecords(); });
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
}

// When this body runs, the derived part is already destroyed and accepted(), refused() and
// openRecords() have no implementation left to call.
CounterWindow::~CounterWindow() {
    // The children go after this part of the window: nothing they send may reach it.
    for (QObject* c : findChildren<QObject*>())
        c->disconnect(this);
}

// Call it once: the new layout is installed on the window and takes over `work` and the bottom
// row.
void CounterWindow::arrange(QLayout* work) {
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(notice_);
    bottom->addStretch(1);
    for (QPushButton* b : {records_, ok_, exit_})
        bottom->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(heading_);
    layout->addWidget(panel_);
    layout->addLayout(work, 1);
    layout->addLayout(bottom);
    panel_->cardBox()->setFocus();
}

// A failed write is reported but the box keeps its new state, so the choice still holds for this
// window.
void CounterWindow::noticeTicked(bool ticked) {
    if (!platform::IniFile(session_.home.configPath())
             .setValue(kNoticeSection, noticeKey_, ticked ? u"1"_s : u"0"_s))
        platform::say(u"保存短信通知设置失败!"_s, platform::defaultTitle(),
                      platform::MessageIcon::Warning);
}

// The save is already done here, so trouble with the notice or the receipt is reported and changes
// nothing about it.
void CounterWindow::afterSave(const Saved& saved, std::optional<LevelDirection> offer,
                              QString (*notice)(const QString& shop, const Saved& saved)) {
    store::Database& db = *session_.db;
    platform::say(saved.message);
    if (offer)
        LevelRuleService(db).offerLevelChange(saved.rules, *offer, saved.card, saved.category,
                                              saved.total);
    if (notice_->isChecked())
        sendNotice(saved, notice);
    const store::Result printed = printSavedReceipt(db, saved.receipt);
    if (!printed)
        platform::say(printed.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
}

bool CounterWindow::connected() {
    if (session_.db->isOpen())
        return true;
    if (CounterService::reopenDatabase(session_))
        return true;
    platform::say(u"无法连接数据库服务器，请检查网络后再按“确定”。这笔不会重复保存。"_s,
                  platform::defaultTitle(), platform::MessageIcon::Warning);
    return false;
}

// connectionLost() separates a plain refusal, where nothing is in doubt, from a broken connection,
// where the service looks the key up after reopening the database through the callback.
bool CounterWindow::saveFailed(const QString& message, const QString& key) {
    if (!session_.db->connectionLost()) {
        platform::say(message, platform::defaultTitle(), platform::MessageIcon::Warning);
        return false;
    }
    // The commit may or may not have reached the server: the key tells, never a guess.
    const LostSaveAnswer answer =
        service_.answerLostSave(key, [this] { return CounterService::reopenDatabase(session_); });
    // Any outcome other than Saved returns false, so the caller keeps the form and its key.
    const bool saved = answer.outcome == LostSaveAnswer::Outcome::Saved;
    platform::say(answer.message, platform::defaultTitle(),
                  saved ? platform::MessageIcon::Information : platform::MessageIcon::Warning);
    return saved;
}

// Needs a mobile number and readable shop settings; without either it says so and sends nothing.
// `compose` runs after both checks and gets the shop name as stored now.
void CounterWindow::sendNotice(const Saved& saved,
                               QString (*compose)(const QString& shop, const Saved& saved)) {
    if (saved.mobile.trimmed().isEmpty()) {
        platform::say(u"手机号不能为空!"_s);
        return;
    }
    const store::Fetched<ShopSettingsRow> settings = ShopSettingsService(*session_.db).read();
    if (!settings) {
        platform::say(settings.message());
        return;
    }
    messaging::sendNotice(saved.mobile.trimmed(), compose(settings->shopName, saved));
}

// The helper sees the key first, because QDialog would use Enter for its default button; keys it
// does not take, such as Escape, keep their usual effect.
void CounterWindow::keyPressEvent(QKeyEvent* event) {
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace counter
