// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/ui/MessageWindow.h"
#include "messaging/MessageSettings.h"
#include "messaging/ui/Commands.h"
#include "messaging/ui/Entry.h"
#include "messaging/ui/PhoneFixture.h"
#include "platform/IniFile.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"
#include "support/ui/Modal.h"

#include <QDir>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUdpSocket>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using messaging::MessageWindow;

namespace {

void click(QWidget* window, const QString& name) {
    QTest::mouseClick(child<QPushButton>(window, name), Qt::LeftButton);
}

QPlainTextEdit* box(QWidget* window, const QString& name) {
    return child<QPlainTextEdit>(window, name);
}

// Empty lines are kept, also the one after a final line break, so the tests look for a line by its
// content and not by its position.
QStringList logLines(QWidget* window) {
    return box(window, u"提示编辑框"_s)->toPlainText().split(u'\n');
}

// The message window opened the way the menu opens it.
MessageWindow* openFromMenu(TempHome& home) {
    // The window's command has to stay first in the list, because it is taken by position and not
    // by name.
    const auth::Commands commands = messaging::commands();
    commands.first().open(auth::AppContext{.session = home.session()});
    return messageWindow();
}

// close() leaves the deletion of the window to the event loop. The short wait lets that happen, so
// a window opened afterwards is a new one.
void closeAll() {
    if (MessageWindow* w = messageWindow())
        w->close();
    QTest::qWait(0);
}

} // namespace

// messageWindow() gives access to one window shared by the whole program. Unlike the data home it
// would survive from one test to the next, which is why it is closed after each of them.
class MessageWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A window a test left open is closed after its data home is gone: its state cannot be
    // kept then, which it tells a prompt of its own.
    void cleanup() {
        // Qt Test calls this after each test function, when the locals of that function are
        // already destroyed.
        ScriptedPrompt prompt;
        closeAll();
    }

    void controlsAndLengthCounter() {
        TempHome home;
        ScriptedPrompt prompt;
        // Written before the window opens, because the window fills in the address at that point.
        platform::IniFile(home.home().configPath()).setValue(u"sms"_s, u"ip"_s, u"192.168.1.20"_s);
        MessageWindow* w = openFromMenu(home);
        QVERIFY(w != nullptr);
        QCOMPARE(w->windowTitle(), u"Android短信猫"_s);
        QCOMPARE(w->size(), QSize(501, 378));
        QVERIFY(!w->isModal());
        QCOMPARE(child<QLineEdit>(w, u"IP编辑框1"_s)->text(), u"192.168.1.20"_s);
        QCOMPARE(child<QLabel>(w, u"标签1"_s)->text(), u"短信猫IP地址"_s);
        QCOMPARE(child<QLabel>(w, u"标签3"_s)->text(), u"对方号码(一行一个)"_s);
        QCOMPARE(child<QPushButton>(w, u"载入上次超级按钮"_s)->text(), u"载入上次发送情况"_s);
        QCOMPARE(box(w, u"短信内容编辑框"_s)->toPlainText(),
                 u"----测试----祝您身体健康，万事如意！"_s);
        QVERIFY(child<QGroupBox>(w, u"分组框1"_s)->isAncestorOf(box(w, u"提示编辑框"_s)));
        // The default text has 8 hyphens, 12 Chinese characters and 2 full-width marks, 22 in all.
        QCOMPARE(child<QLabel>(w, u"标签2"_s)->text(), u"短信内容(22/70)"_s);

        QPlainTextEdit* text = box(w, u"短信内容编辑框"_s);
        text->clear();
        QCOMPARE(child<QLabel>(w, u"标签2"_s)->text(), u"短信内容(0/70)"_s);
        QTest::keyClicks(text, u"ab"_s);
        // ab, 积, 分 and the cake make 5. Counting UTF-16 units would give 6.
        text->insertPlainText(u"积分🎂"_s); // one character each, the cake too
        QCOMPARE(child<QLabel>(w, u"标签2"_s)->text(), u"短信内容(5/70)"_s);

        // The recipients take digits and line breaks only.
        QPlainTextEdit* numbers = box(w, u"对方号码编辑框"_s);
        // The letter, the hyphen and the space are dropped, which leaves 1380.
        QTest::keyClicks(numbers, u"13a8-0 "_s);
        QTest::keyClick(numbers, Qt::Key_Return);
        QTest::keyClicks(numbers, u"9x"_s);
        // An input method delivers its text in an event of its own and not as key presses, so it
        // needs the same filter: 5五x6 leaves 56, which follows the 9 on the second line.
        QInputMethodEvent chinese;
        chinese.setCommitString(u"5五x6"_s);
        QApplication::sendEvent(numbers, &chinese);
        QCOMPARE(numbers->toPlainText(), u"1380\n956"_s);

        // Opening again brings the same window forward with the new numbers.
        messaging::openMessageWindow(auth::AppContext{.session = home.session()},
                                     {u"13800000001"_s, u"13800000002"_s});
        QCOMPARE(messageWindow(), w);
        // The new numbers replace the old ones and are not appended to them.
        QCOMPARE(numbers->toPlainText(), u"13800000001\n13800000002"_s);
    }

    void connectAndSendToAList() {
        TempHome home;
        ScriptedPrompt prompt;
        messaging::PhoneStandIn phone;
        QVERIFY(phone.listen(QHostAddress::LocalHost, messaging::kPhonePort));
        MessageWindow* w = openFromMenu(home);
        QCOMPARE(w->link().localPort(), quint16(19730));

        // The number box is still empty here, yet the message is about the connection: that check
        // comes before the one for the numbers.
        click(w, u"发送短信超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"请连接短信猫!"_s);
        QCOMPARE(phone.datagrams().size(), 0);

        // Three parts do not make a complete address, so this is refused before any connection is
        // tried.
        child<QLineEdit>(w, u"IP编辑框1"_s)->setText(u"127.0.0"_s);
        click(w, u"连接手机超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"请输入正确的短信猫IP地址!"_s);
        child<QLineEdit>(w, u"IP编辑框1"_s)->setText(u"127.0.0.1"_s);
        QTest::keyClick(child<QLineEdit>(w, u"IP编辑框1"_s), Qt::Key_Return); // as 连接手机
        // The answer arrives through the event loop, so this has to be waited for.
        QTRY_VERIFY(w->link().isConnected());
        QVERIFY(logLines(w).contains(u"已连接"_s));
        // The address is already in the settings file at this point, while the window is still
        // open.
        QCOMPARE(messaging::MessageSettings(home.home().configPath()).phone(), u"127.0.0.1"_s);

        // Blank lines do not count as numbers.
        box(w, u"对方号码编辑框"_s)->setPlainText(u"\n \n"_s);
        click(w, u"发送短信超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"号码不能为空!"_s);
        box(w, u"对方号码编辑框"_s)
            ->setPlainText(u"13800000001\n\n13800000002\n\n\n13800000003\n"_s);
        // The numbers are valid now, so the check of the text is the one that stops the sending.
        box(w, u"短信内容编辑框"_s)->clear();
        click(w, u"发送短信超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"短信不能为空!"_s);
        QCOMPARE(phone.messages().size(), 0);

        const QString text = u"周末活动?u=满100送20&积分翻倍"_s;
        box(w, u"短信内容编辑框"_s)->setPlainText(text);
        click(w, u"发送短信超级按钮"_s);
        // One such line is logged for each report from the phone. The blank lines between the
        // numbers add no recipients, so there are three.
        QTRY_COMPARE(logLines(w).count(u"发送成功..."_s), 3);
        QCOMPARE(phone.messages().size(), 3);
        QCOMPARE(phone.messages().at(1).mobile, u"13800000002"_s);
        QCOMPARE(phone.messages().at(1).text, text);
        // Index 0 is the connection request, which puts the third message at index 3. The bytes in
        // front are 发短信& in GBK.
        QCOMPARE(phone.datagrams().at(3), QByteArray::fromHex("b7a2b6ccd0c526") +
                                              "13800000003?u=" + *messaging::toGbk(text));
        QVERIFY(logLines(w).contains(u"(2/3) 13800000002. 已发送..."_s));
        QVERIFY(child<QPushButton>(w, u"发送短信超级按钮"_s)->isEnabled());

        // A text GBK cannot carry is refused before anything goes out.
        box(w, u"短信内容编辑框"_s)->setPlainText(u"生日快乐🎂"_s);
        click(w, u"发送短信超级按钮"_s);
        QVERIFY(prompt.lastText().contains(u"🎂"_s));
        // Gives a datagram sent by mistake the time to arrive before the messages are counted
        // again.
        QTest::qWait(50);
        QCOMPARE(phone.messages().size(), 3);
    }

    void noAnswerAndTakenPort() {
        TempHome home;
        ScriptedPrompt prompt;
        messaging::PhoneStandIn phone;
        QVERIFY(phone.listen(QHostAddress::LocalHost, messaging::kPhonePort));
        // The phone receives the request but does not answer it.
        phone.setAnswering(false);
        MessageWindow* w = openFromMenu(home);
        // The link belongs to the window, so the shorter wait can be set once the window is open.
        w->link().setAnswerWait(200);
        child<QLineEdit>(w, u"IP编辑框1"_s)->setText(u"127.0.0.1"_s);
        click(w, u"连接手机超级按钮"_s);
        QTRY_COMPARE(prompt.lastText(), u"没有收到短信猫回应! 请刷新短信猫IP重试..."_s);
        QVERIFY(!w->link().isConnected());
        // Frees the local port. Otherwise the window's own link would still hold it when the other
        // socket binds.
        closeAll();

        // Another program holds the port: the window opens, connecting says so.
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::AnyIPv4, messaging::kLocalPort));
        w = openFromMenu(home);
        child<QLineEdit>(w, u"IP编辑框1"_s)->setText(u"127.0.0.1"_s);
        click(w, u"连接手机超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"连接失败! 请检查手机上短信猫应用是否已打开..."_s);
        // The one request comes from the first attempt. The second failed at the local port and
        // sent nothing.
        QCOMPARE(phone.connectionRequests(), 1);
    }

    void closeAndReopenNeedsANewConnection() {
        TempHome home;
        ScriptedPrompt prompt;
        {
            ConnectedPhone connected(home.session());
            // The spaces around the number are removed before it is sent.
            QVERIFY(messaging::sendNotice(u" 13900000000 "_s, u"您本次消费积分10"_s));
            QTRY_COMPARE(connected.phone.messages().size(), 1);
            QCOMPARE(connected.phone.messages().first().mobile, u"13900000000"_s);
            click(connected.window, u"退出超级按钮"_s);
            // Lets the event loop delete the closed window.
            QTest::qWait(0);
            QVERIFY(connected.window.isNull()); // closed and gone

            // The port is free again.
            QUdpSocket taker;
            // Without address sharing, this bind succeeds only if the closed window has let go of
            // the port. The block then ends and releases it for the window opened further down.
            QVERIFY(taker.bind(QHostAddress::AnyIPv4, messaging::kLocalPort,
                               QAbstractSocket::DontShareAddress));
        }
        // Clears what was recorded so far, so that the list compared below holds this one refusal.
        prompt.clear();
        // With no window there is no link either, and the notice is refused with the same message
        // as without a connection.
        QVERIFY(!messaging::sendNotice(u"13900000000"_s, u"x"_s));
        QCOMPARE(prompt.texts(), QStringList{u"请连接短信猫!"_s});

        MessageWindow* w = openFromMenu(home);
        QVERIFY(!w->link().isConnected());
        // The address is remembered across windows, but the connection is not: a notice still
        // fails until the user connects again.
        QCOMPARE(child<QLineEdit>(w, u"IP编辑框1"_s)->text(), u"127.0.0.1"_s);
        QVERIFY(!messaging::sendNotice(u"13900000000"_s, u"x"_s));
        QCOMPARE(prompt.lastText(), u"请连接短信猫!"_s);
    }

    void loadLastState() {
        TempHome home;
        ScriptedPrompt prompt;
        MessageWindow* w = openFromMenu(home);
        // The yes is for the question whether to load. Nothing has been stored yet, so the click
        // ends in the message about that.
        prompt.answer(true);
        click(w, u"载入上次超级按钮"_s);
        QCOMPARE(prompt.lastText(), u"没有上次发送情况。"_s);

        const QString numbers = u"13800000001\n\n13800000002\n"_s;
        const QString log = u"已连接\n(1/2) 13800000001. 已发送...\n发送成功...\n"_s;
        box(w, u"对方号码编辑框"_s)->setPlainText(numbers);
        box(w, u"短信内容编辑框"_s)->setPlainText(u"第一行\n第二行, \"引号\"; a=b"_s);
        // The log is set directly, which stands for a finished run without needing a phone.
        box(w, u"提示编辑框"_s)->setPlainText(log);
        w->close(); // Esc and the title bar's close button end the same way
        QTest::qWait(0);

        w = openFromMenu(home);
        // Differs from the stored numbers, so an unwanted load would show.
        box(w, u"对方号码编辑框"_s)->setPlainText(u"139"_s);
        click(w, u"载入上次超级按钮"_s); // answered No
        QCOMPARE(prompt.lastText(), u"载入上次发送情况吗?"_s);
        QCOMPARE(box(w, u"对方号码编辑框"_s)->toPlainText(), u"139"_s);
        // The new window starts with the default text and an empty log. The stored state comes
        // back on request and not by itself.
        QCOMPARE(box(w, u"短信内容编辑框"_s)->toPlainText(),
                 u"----测试----祝您身体健康，万事如意！"_s);
        QVERIFY(box(w, u"提示编辑框"_s)->toPlainText().isEmpty());

        prompt.answer(true);
        click(w, u"载入上次超级按钮"_s);
        // The numbers return exactly as typed, with the blank line and the final line break.
        QCOMPARE(box(w, u"对方号码编辑框"_s)->toPlainText(), numbers);
        QCOMPARE(box(w, u"短信内容编辑框"_s)->toPlainText(), u"第一行\n第二行, \"引号\"; a=b"_s);
        QCOMPARE(box(w, u"提示编辑框"_s)->toPlainText(), log);
    }

    // A state that cannot be written at the close is not lost silently.
    void unsavedStateIsTold() {
        TempHome home;
        ScriptedPrompt prompt;
        // With a folder at that path, the settings file cannot be opened for writing.
        QVERIFY(QDir().mkpath(home.home().configPath())); // a folder where the file goes
        MessageWindow* w = openFromMenu(home);
        box(w, u"对方号码编辑框"_s)->setPlainText(u"13800000001"_s);
        w->close();
        QTest::qWait(0);
        // The failure is told once, in the words of IniFile itself.
        QCOMPARE(prompt.texts(),
                 QStringList{platform::IniFile(home.home().configPath()).notSavedMessage()});
        QVERIFY(prompt.lastText().contains(u"设置未能保存"_s));
    }

    void extractFromMemberLists() {
        TempHome home;
        ScriptedPrompt prompt;
        store::Database& db = home.db();
        QVERIFY(db.execute(u"insert into hy(id,hykh,sjhm) values(1,'A1','13800000001'),"
                           "(2,'A2',''),(3,'A3','13800000003')"_s));
        const auth::AppContext context{.session = home.session()};

        // No selection and a selection without mobile numbers are different cases with different
        // messages, and neither opens the window.
        messaging::extractMobiles(context, {});
        QCOMPARE(
            prompt.lastText(),
            u"没有选中会员，不能进行发送操作。\r\n\r\n提示：Ctrl+左击可多选；Shift+光标键可连续多选。"_s);
        messaging::extractMobiles(context, {2});
        QCOMPARE(prompt.lastText(), u"当前选定会员没有手机号码"_s);
        QVERIFY(messageWindow() == nullptr);

        // The numbers follow the order of the ids given, 3 before 1, and member 2 is skipped
        // because its number is empty.
        messaging::extractMobiles(context, {3, 2, 1});
        QVERIFY(messageWindow() != nullptr);
        QCOMPARE(box(messageWindow(), u"对方号码编辑框"_s)->toPlainText(),
                 u"13800000003\n13800000001"_s);
    }

    void staysOpenWhenTheModalListCloses() {
        TempHome home;
        ScriptedPrompt prompt;
        QDialog list;
        list.setModal(true);
        // show() returns at once, where exec() would hold the test until the dialog closed.
        list.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &list);
        messaging::openMessageWindow(auth::AppContext{.session = home.session(), .parent = &list},
                                     {u"13800000001"_s});
        MessageWindow* w = messageWindow();
        QVERIFY(w != nullptr);
        // A modal dialog blocks the other windows but not its own children, so the message window
        // has to be a child of it.
        QCOMPARE(w->parentWidget(), &list); // takes input while the list is up
        list.accept();
        // The window must leave its parent once the list closes. list is a local object and would
        // delete a remaining child when it is destroyed.
        QTRY_VERIFY(w->parentWidget() != &list);
        QVERIFY(w->isVisible());
        QCOMPARE(messageWindow(), w);
        QCOMPARE(box(w, u"对方号码编辑框"_s)->toPlainText(), u"13800000001"_s);
        // Moving to another parent must not close the link.
        QVERIFY(w->link().isOpen());

        // Open before the modal window came up: it moves over it while it is up.
        QDialog another;
        another.setModal(true);
        another.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &another);
        // No parent is passed this time, so the window has to find the active modal dialog itself.
        messaging::openMessageWindow(auth::AppContext{.session = home.session()},
                                     {u"13800000002"_s});
        QCOMPARE(messageWindow(), w);
        QCOMPARE(w->parentWidget(), &another);
        // The first dialog was accepted and this one is rejected; the window has to leave its
        // parent in both cases.
        another.reject();
        QTRY_VERIFY(w->parentWidget() != &another);
        QVERIFY(w->isVisible());
    }

    void appPageIsASetting() {
        TempHome home;
        ScriptedPrompt prompt;
        RecordingDesktop desktop;
        MessageWindow* w = openFromMenu(home);
        auto* link = child<QLabel>(w, u"超级链接框1"_s);
        QVERIFY(link->text().contains(u"点击获取短信猫APP"_s));
        // Emits the signal directly instead of clicking on the link text. The page is not set yet,
        // so the prompt names the app= entry.
        emit link->linkActivated(u"app"_s);
        QVERIFY(prompt.lastText().contains(u"app="_s));
        QVERIFY(desktop.opened.isEmpty());
        platform::IniFile ini(home.home().configPath());
        // An address with the file scheme is not passed on to the desktop.
        ini.setValue(u"sms"_s, u"app"_s, u"file:///etc/passwd"_s);
        emit link->linkActivated(u"app"_s);
        QVERIFY(desktop.opened.isEmpty());
        // The window stays open throughout, so the setting has to be read anew at each click for
        // this address to be used.
        ini.setValue(u"sms"_s, u"app"_s, u"https://example.com/sms-app"_s);
        emit link->linkActivated(u"app"_s);
        QCOMPARE(desktop.opened, QStringList{u"https://example.com/sms-app"_s});
    }
};

// As the class is defined in this .cpp file, its moc output is included below, after the
// definition.
HYJF_TEST(MessageWindowTest)

#include "MessageWindowTest.moc"
