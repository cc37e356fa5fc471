// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/ui/Command.h"
#include "access/ui/OperatorsWindow.h"
#include "platform/ui/Pictures.h"
#include "store/Database.h"
#include "store/ui/SettingsListView.h"
#include "support/Fixtures.h"
#include "support/Operators.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"
#include "wallet/ui/BonusRulesWindow.h"
#include "wallet/ui/Commands.h"
#include "wallet/ui/CountCardWindow.h"
#include "wallet/ui/LedgerWindows.h"
#include "wallet/ui/PlansWindow.h"
#include "wallet/ui/RechargeWindow.h"
#include "wallet/ui/WalletDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Category 金卡 with the bonus rule "pay at least 100, get 20"; member A001 (张三) in it;
// the plan 洗车卡 (five washes and one waxing for 150 yuan), one of them sold to A001.
struct Fixture {
    // Supplies both the database behind db() and the sessions given to the windows, so the rows
    // written here are the ones a window shows and the SQL checks read back.
    TempHome home;
    // Answers are queued before the key press or click that leads to a question, because the
    // question is asked and answered inside that call.
    ScriptedPrompt prompt;
    qint64 sold = 0;

    // The rows build on each other: the category is there before the member and the rule that name
    // it, and the plan is saved before the sale, which needs its id. A failed step ends the run
    // through qFatal, so no test goes on with half a fixture.
    Fixture() {
        exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('金卡',10,1,1,0,99999)"_s);
        exec(u"insert into hy(hykh,klb,hyxm,jf,sjhm,ktgsbz) values('A001','金卡','张三',0,'',0)"_s);
        wallet::StoredValueService values(db());
        wallet::BonusRuleForm rule;
        rule.category = u"金卡"_s;
        rule.minimum = u"100"_s;
        rule.bonus = u"20"_s;
        if (!values.addBonusRule(rule))
            qFatal("fixture: bonus rule");
        wallet::CountCardService cards(db());
        wallet::PlanForm plan;
        plan.name = u"洗车卡"_s;
        plan.items = {{u"洗车"_s, u"5"_s}, {u"打蜡"_s, u"1"_s}};
        plan.price = u"150"_s;
        plan.validDays = u"0"_s;
        const store::Fetched<qint64> planId = cards.savePlan(std::nullopt, plan);
        if (!planId)
            qFatal("fixture: plan: %s", qPrintable(planId.message()));
        const store::Fetched<wallet::CountPosting> sale =
            cards.sell(u"A001"_s, *planId, u"现金"_s, wallet::newSaveKey(), u"Admin"_s,
                       QDateTime::currentDateTime());
        if (!sale)
            qFatal("fixture: sale: %s", qPrintable(sale.message()));
        sold = sale->countCardId;
    }
    store::Database& db() { return home.db(); }
    void exec(const QString& sql) {
        if (!db().execute(sql))
            qFatal("fixture: %s", qPrintable(db().lastError()));
    }
    // The result is dereferenced without a check, so the query has to succeed and give one value,
    // as the count(*) queries do.
    qint64 count(const QString& sql) { return db().scalar(sql)->toLongLong(); }
};

// Key presses into the focused widget.
void type(const QString& text) {
    // The focused widget is looked up again for each character, so typing follows a focus change.
    // The cast to char keeps only one byte, which limits this helper to plain ASCII such as A001;
    // Chinese text would be mangled.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
}

void enter() {
    // The widget is the one focused at the time of the press. Events still queued by the key
    // handler are then processed, so that the caller's checks see the window after them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Keys go to QApplication::focusWidget(), which is null while no window of the application has the
// focus, so tests that type must come through here first. A QVERIFY would only leave this helper
// and let the test carry on; qFatal stops it.
template <typename W> void showActive(W& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    if (!QTest::qWaitForWindowActive(&w))
        qFatal("the window did not become active");
}

} // namespace

// Qt Test runs each private slot as a test, and refusedAmounts_data feeds rows to refusedAmounts.
// Every test, and every data row, builds its own Fixture, so no posting carries over from one to
// the next.
class WalletWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // A recharge from the keyboard: card and Enter, the amount (the bonus of the rule shows
    // before saving), Enter through the payment way and the note, the confirmation; one
    // ledger row with principal and bonus apart, and the window ready for the next card.
    void rechargeByKeyboard() {
        // Declared before the window, so it is destroyed after it and the database outlives the
        // window that uses it.
        Fixture f;
        wallet::RechargeWindow w(f.home.session());
        showActive(w);
        auto* card = child<QLineEdit>(&w, u"会员卡号编辑框"_s);
        auto* amount = child<QLineEdit>(&w, u"充值金额编辑框"_s);
        QCOMPARE(QApplication::focusWidget(), card);
        type(u"A001"_s);
        enter();
        QCOMPARE(QApplication::focusWidget(), amount);
        QCOMPARE(child<QLineEdit>(&w, u"余额合计编辑框"_s)->text(), u"0.00"_s);
        type(u"100"_s);
        // Checked before any Enter, so the preview has to follow the typing itself. An amount of
        // exactly 100 earns the bonus: the minimum of the rule is inclusive.
        QCOMPARE(child<QLineEdit>(&w, u"赠送金额编辑框"_s)->text(), u"20.00"_s);
        // The old balance 0.00 plus 100.00 paid plus 20.00 bonus.
        QCOMPARE(child<QLineEdit>(&w, u"充值后余额编辑框"_s)->text(), u"120.00"_s);
        enter();
        QCOMPARE(QApplication::focusWidget(), child<QComboBox>(&w, u"支付方式组合框"_s));
        enter();
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&w, u"备注编辑框"_s));
        f.prompt.answer(true);
        enter();
        QCOMPARE(f.count(u"select count(*) from czmx"_s), 1);
        // Money is stored in hundredths of a yuan: 100.00 is 10000 and 20.00 is 2000. The card
        // started empty, so the balances after the posting equal its changes. Together with the
        // unfiltered count above, this proves that the only row is this one.
        QCOMPARE(f.count(u"select count(*) from czmx where lx='充值' and je=10000 and "
                         "bjbd=10000 and zsbd=2000 and bjye=10000 and zsye=2000 and "
                         "zffs='现金' and jsr='Admin'"_s),
                 1);
        // Packs principal and bonus into the single value that count() can read: 10000 * 1000000 +
        // 2000 = 10000002000. The bonus stays readable as long as it is below 1000000. The LL is
        // needed because the product does not fit a 32-bit int.
        QCOMPARE(f.count(u"select bj*1000000+zs from czye"_s), 10000 * 1000000LL + 2000);
        QVERIFY(f.prompt.texts().first().contains(u"赠送 20.00 元"_s));
        // Ready for the next card: a second Enter posts nothing.
        QCOMPARE(QApplication::focusWidget(), card);
        QVERIFY(card->text().isEmpty());
        QVERIFY(!amount->isEnabled());
        enter();
        QCOMPARE(f.count(u"select count(*) from czmx"_s), 1);
    }

    // Amounts the save refuses: its message, nothing written, the amount ready for a retry.
    void refusedAmounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << u"abc"_s << u"充值金额必须是数字!"_s;
        QTest::newRow("negative") << u"-5"_s << u"充值金额不能小于零!"_s;
        QTest::newRow("zero") << u"0"_s << u"充值金额必须大于零!"_s;
        QTest::newRow("three decimals") << u"1.005"_s << u"充值金额最多两位小数!"_s;
        // In hundredths this would be 9999999999999999900, above the signed 64-bit maximum of
        // 9223372036854775807.
        QTest::newRow("too large") << u"99999999999999999"_s << u"充值金额数值过大!"_s;
        // An empty field has its own message and is not reported as something that is no number.
        QTest::newRow("empty") << QString() << u"请输入充值金额!"_s;
    }
    void refusedAmounts() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Fixture f;
        wallet::RechargeWindow w(f.home.session());
        showActive(w);
        type(u"A001"_s);
        enter();
        auto* amount = child<QLineEdit>(&w, u"充值金额编辑框"_s);
        // Set as a whole instead of typed, which also covers the empty row. setText still emits
        // textChanged, so the preview can react to it.
        amount->setText(typed);
        // For an amount that cannot be saved the preview stays blank, and does not show 0.00.
        QVERIFY(child<QLineEdit>(&w, u"赠送金额编辑框"_s)->text().isEmpty());
        // A yes is waiting, so a missing posting cannot be put down to a declined confirmation.
        f.prompt.answer(true);
        QTest::mouseClick(child<QPushButton>(&w, u"确定超级按钮"_s), Qt::LeftButton);
        QCOMPARE(f.prompt.lastText(), message);
        QCOMPARE(f.count(u"select count(*) from czmx"_s), 0);
        // Looks for non-zero balances only, so a balance row holding zeros would be accepted.
        QCOMPARE(f.count(u"select count(*) from czye where bj<>0 or zs<>0"_s), 0);
        // The save was started with the mouse, which can move the focus to the button; the field
        // must have it again afterwards.
        QCOMPARE(QApplication::focusWidget(), amount);
    }

    // One use of a count card from the keyboard: card and Enter puts the focus on the first
    // item with a use left, Enter and the confirmation use it; the tree shows one use less.
    // A use refused by the service (none left) writes nothing.
    void countCardUseByKeyboard() {
        Fixture f;
        wallet::CountCardWindow w(f.home.session());
        showActive(w);
        type(u"A001"_s);
        enter();
        QTreeWidget* tree = w.cards();
        QCOMPARE(QApplication::focusWidget(), tree);
        // An item with a parent is a row of the plan beneath its card, not the card itself. The
        // checks below read through both pointers, so this has to hold first.
        QVERIFY(tree->currentItem() != nullptr && tree->currentItem()->parent() != nullptr);
        QCOMPARE(tree->currentItem()->text(wallet::CountCardWindow::kName), u"洗车"_s);
        f.prompt.answer(true);
        enter();
        // The plan sold five washes, so one use is a change of -1 and leaves 4. The filter on 消费
        // keeps rows of other kinds out of the count.
        QCOMPARE(f.count(u"select count(*) from jcmx where lx='消费' and xm='洗车' and "
                         "csbd=-1 and sycs=4"_s),
                 1);
        // Read through currentItem() again: after the use the wash must still be, or again be, the
        // current row.
        QCOMPARE(tree->currentItem()->text(wallet::CountCardWindow::kLeft), u"4"_s);

        // The waxing once, then once more: refused, nothing written.
        QTreeWidgetItem* wax = tree->currentItem()->parent()->child(1);
        // Children follow the order of the fixture's plan, washing at 0 and waxing at 1. Enter
        // uses the current item, so it is chosen first.
        tree->setCurrentItem(wax);
        f.prompt.answer(true);
        enter();
        QCOMPARE(f.count(u"select sycs from jckmx where xm='打蜡'"_s), 0);
        // Taken after the permitted waxing, so the comparison below covers the refused one alone.
        const qint64 rows = f.count(u"select count(*) from jcmx"_s);
        f.prompt.answer(true);
        enter();
        QCOMPARE(f.count(u"select count(*) from jcmx"_s), rows);
        QVERIFY(!f.prompt.lastText().isEmpty());
    }

    // Each command asks for its own right: refused without it (nothing opens), its window
    // opens with it.
    void rightsGateCommands() {
        Fixture f;
        const QHash<QString, auth::Right> rights{
            {u"会员充值"_s, auth::Right::Recharge},
            {u"计次卡售卡及消费"_s, auth::Right::CountCardCounter},
            {u"充值赠送规则设置"_s, auth::Right::BonusRules},
            {u"计次卡项目设置"_s, auth::Right::CountCardPlans},
            {u"储值明细"_s, auth::Right::WalletRecords},
            {u"充值记录"_s, auth::Right::WalletRecords},
            {u"储值消费记录"_s, auth::Right::WalletRecords},
            {u"计次卡售卡记录"_s, auth::Right::WalletRecords},
            {u"计次卡消费记录"_s, auth::Right::WalletRecords},
            {u"储值及计次卡负债"_s, auth::Right::WalletRecords},
        };
        // Equal sizes, with the lookup of each caption in the loop, tie the table to the command
        // list: a new command fails here until its right is entered above.
        QCOMPARE(wallet::commands().size(), rights.size());
        // Holds a right that no command in the table asks for, so this one operator serves for
        // every refusal.
        addOperator(f.db(), u"甲"_s, {auth::Right::AddPoints});
        int n = 0;
        for (const auth::Command& command : wallet::commands()) {
            QVERIFY2(rights.contains(command.caption), qPrintable(command.caption));
            QVERIFY(command.right == rights.value(command.caption));
            const QString user = u"乙"_s + QString::number(++n);
            // A fresh operator (乙1, 乙2 and so on) with just the one right, which shows that this
            // right alone is enough.
            addOperator(f.db(), user, {rights.value(command.caption)});

            QWidget parent;
            bool opened = false;
            auth::AppContext refused = auth::contextFor(f.home.session(u"甲"_s), &parent);
            QVERIFY(!auth::runCommand(command, refused));

            QString title;
            // Has to be set up before runCommand, which does not return while the modal window is
            // open; reject() closes it and lets the call finish. The cast is unchecked, so the
            // window of every command must be a QDialog.
            onNextModal([&](QWidget* window) {
                opened = true;
                title = window->windowTitle();
                static_cast<QDialog*>(window)->reject();
            });
            auth::AppContext allowed = auth::contextFor(f.home.session(user), &parent);
            QVERIFY2(auth::runCommand(command, allowed), qPrintable(command.caption));
            QVERIFY2(opened, qPrintable(command.caption));
            QCOMPARE(title, command.caption);
        }
    }
};

// Not a test of the program: with HYJF_WALLET_PICTURES naming a folder, saves a picture of
// every window of stored value and count cards there, filled with a few postings.
class WalletPictures : public QObject {
    Q_OBJECT
private slots:
    void savePictures() {
        // Without the variable the test is skipped before it creates a folder or a fixture.
        const QString folder = qEnvironmentVariable("HYJF_WALLET_PICTURES");
        if (folder.isEmpty())
            QSKIP("HYJF_WALLET_PICTURES names no folder");
        QVERIFY(QDir().mkpath(folder));
        Fixture f;
        f.exec(u"update hy set sjhm='13800000001' where hykh='A001'"_s);
        f.exec(
            u"insert into hy(hykh,klb,hyxm,jf,sjhm,ktgsbz) values('B002','银卡','李四',0,'',0)"_s);
        f.exec(u"insert into klb(klb,jfbl,lp,xj,xx,sx) values('银卡',10,1,1,0,99999)"_s);
        wallet::StoredValueService values(f.db());
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto& [card, amount] :
             {std::pair{u"A001"_s, u"500"_s}, {u"B002"_s, u"80"_s}, {u"A001"_s, u"100"_s}})
            QVERIFY(values.recharge({card, amount, u"微信"_s, QString(), wallet::newSaveKey()},
                                    u"Admin"_s, now));
        // Added after the recharges, so the 80 paid in for B002 was posted without it. The period
        // runs from ten days ago to three months ahead and so includes today.
        wallet::BonusRuleForm rate;
        rate.category = u"银卡"_s;
        rate.type = wallet::BonusRule::Type::Rate;
        rate.minimum = u"50"_s;
        rate.perMille = u"50"_s;
        rate.from = now.date().addDays(-10);
        rate.to = now.date().addMonths(3);
        QVERIFY(values.addBonusRule(rate));
        wallet::CountCardService cards(f.db());
        const store::Fetched<QList<wallet::MemberCard>> held = cards.cards(u"A001"_s);
        QVERIFY(held && !held->isEmpty());
        // Uses one of the five washes of the fixture's sale, so that the card uses have a row to
        // show.
        QVERIFY(cards.use(held->first().id, u"洗车"_s, wallet::newSaveKey(), u"Admin"_s, now));
        // A QVERIFY in here returns from the lambda only: the failure is recorded, yet the
        // remaining pictures are still attempted. The short wait leaves time for painting before
        // the grab.
        const auto shot = [&](QWidget& w, const QString& name) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTest::qWait(150);
            QVERIFY(w.grab().save(folder + u"/"_s + name + u".png"_s));
        };
        const store::Session session = f.home.session();
        {
            // Each window lives in its own block and is destroyed before the next one opens, so
            // the typed keys reach the intended window. The 200 is previewed for the picture and
            // never saved.
            wallet::RechargeWindow w(session);
            w.show();
            QApplication::setActiveWindow(&w);
            QVERIFY(QTest::qWaitForWindowActive(&w));
            type(u"A001"_s);
            enter();
            type(u"200"_s);
            shot(w, u"recharge"_s);
        }
        {
            wallet::CountCardWindow w(session);
            w.show();
            QApplication::setActiveWindow(&w);
            QVERIFY(QTest::qWaitForWindowActive(&w));
            type(u"A001"_s);
            enter();
            shot(w, u"count-cards"_s);
        }
        // The refund dialog takes the member's id, not the card number, and the balance provides
        // it.
        const store::Fetched<wallet::Balance> a = values.balance(u"A001"_s);
        QVERIFY(a);
        {
            wallet::RefundDialog w(session, a->memberId, u"张三"_s);
            shot(w, u"refund"_s);
        }
        {
            wallet::PasswordDialog w(session, u"A001"_s);
            shot(w, u"password"_s);
        }
        {
            wallet::AdjustDialog w(session, u"A001"_s);
            shot(w, u"adjust"_s);
        }
        {
            wallet::BonusRulesWindow w(session);
            w.grid()->selectRow(0);
            shot(w, u"bonus-rules"_s);
        }
        {
            wallet::PlansWindow w(session);
            w.plans()->selectRow(0);
            shot(w, u"plans"_s);
        }
        const QList<std::pair<wallet::LedgerWindow::Kind, QString>> lists{
            {wallet::LedgerWindow::Kind::Ledger, u"ledger"_s},
            {wallet::LedgerWindow::Kind::Recharges, u"recharges"_s},
            {wallet::LedgerWindow::Kind::Payments, u"payments"_s},
            {wallet::LedgerWindow::Kind::CardSales, u"card-sales"_s},
            {wallet::LedgerWindow::Kind::CardUses, u"card-uses"_s}};
        for (const auto& [kind, name] : lists) {
            wallet::LedgerWindow w(kind, session, std::nullopt);
            shot(w, name);
        }
        {
            wallet::LiabilityWindow w(session);
            shot(w, u"liability"_s);
        }
        {
            auth::OperatorsWindow w(session);
            shot(w, u"operators"_s);
        }
        // Two cells of 56 pixels, each with a 48 pixel picture and a margin of 4 on every side:
        // the second starts at 56 + 4 = 60. The fill is needed because a new QPixmap has undefined
        // content.
        QPixmap bar(2 * 56, 56);
        bar.fill(Qt::white);
        QPainter p(&bar);
        p.drawPixmap(4, 4, platform::picture(platform::Picture::Recharge, 48));
        p.drawPixmap(60, 4, platform::picture(platform::Picture::CountCard, 48));
        // Painting must be finished before the pixmap is saved.
        p.end();
        QVERIFY(bar.save(folder + u"/toolbar-pictures.png"_s));
    }
};

// Both classes use Q_OBJECT inside a .cpp, so the moc output is included at the end, where their
// definitions are already known.
HYJF_TEST(WalletWindowsTest)
HYJF_TEST(WalletPictures)
#include "WalletWindowsTest.moc"
