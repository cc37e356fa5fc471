// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/MessageSettings.h"
#include "messaging/PhoneLink.h"
#include "messaging/PhoneStandIn.h"
#include "messaging/Protocol.h"
#include "messaging/Recipients.h"
#include "store/Database.h"
#include "support/Fixtures.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;
using messaging::PhoneLink;
using messaging::PhoneStandIn;

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// A link on a free local port and a stand-in phone on loopback that it talks to.
struct Pair {
    // The phone is declared before the link and so is destroyed after it.
    PhoneStandIn phone;
    // The port number is fixed here, but the socket is bound later, by open() or connectTo().
    PhoneLink link{freePort()};

    // Port 0 lets the system choose, so the phone must be listening before its port can be read
    // and handed to the link. The interval of 0 removes the pause between the messages of a run.
    Pair() {
        if (!phone.listen(kLoopback, 0))
            qFatal("stand-in cannot listen");
        link.setPhonePort(phone.port());
        link.setAnswerWait(2000);
        link.setSendInterval(0);
    }

    // Binding to port 0 makes the system pick an unused port. The probe is destroyed on return,
    // which releases the port so that the link can bind it.
    static quint16 freePort() {
        QUdpSocket probe;
        probe.bind(QHostAddress::AnyIPv4, 0);
        return probe.localPort();
    }

    // The spy exists before the request goes out, so a quick answer is not missed. wait() notices
    // just those signals that arrive while it runs; the isEmpty() check covers one that came
    // earlier. False means that the call was refused or that no answer came in time.
    bool connect() {
        QSignalSpy connected(&link, &PhoneLink::connected);
        if (!link.connectTo(kLoopback))
            return false;
        return connected.wait(5000) || !connected.isEmpty();
    }
};

} // namespace

// These tests work on byte arrays and strings alone, without a socket.
class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void requestsOnTheWire() {
        // 我要发短信& in GBK: five characters of two bytes each and the ampersand 26, 11 bytes in all.
        QCOMPARE(messaging::connectRequest(), QByteArray::fromHex("ced2d2aab7a2b6ccd0c526"));
        // "发短信&138?u=好" in GBK: no UTF-8 and nothing added.
        QCOMPARE(*messaging::sendRequest(u"138"_s, u"好"_s),
                 QByteArray::fromHex("b7a2b6ccd0c526313338") + "?u=" + QByteArray::fromHex("bac3"));
    }

    void textAfterTheFirstMarkIsUnchanged_data() {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"13800138000"_s << u"----测试----祝您身体健康，万事如意！"_s;
        // The text holds both separators. The reader must split at the first ?u= and leave
        // everything after it alone.
        QTest::newRow("marks in text") << u"13800138000"_s << u"a?u=b&c?u=&"_s;
        // The number may hold an ampersand, since it runs from the first & to the first ?u=.
        QTest::newRow("ampersand number") << u"138&1"_s << u"x"_s;
        QTest::newRow("line breaks") << u"1"_s << u"第一行\r\n第二行\n"_s;
        QTest::newRow("empty text") << u"1"_s << QString();
    }
    // A round trip: what sendRequest() writes, readRequest() must take apart into the same number
    // and text.
    void textAfterTheFirstMarkIsUnchanged() {
        QFETCH(QString, mobile);
        QFETCH(QString, text);
        const store::Fetched<QByteArray> datagram = messaging::sendRequest(mobile, text);
        QVERIFY(datagram);
        const messaging::Request read = messaging::readRequest(*datagram);
        QCOMPARE(read.kind, messaging::Request::Kind::Send);
        QCOMPARE(read.mobile, mobile);
        QCOMPARE(read.text, text);
    }

    void refusesWhatCannotTravel_data() {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The cake takes two UTF-16 units, yet the message must show it as one whole character.
        QTest::newRow("emoji")
            << u"138"_s << u"生日快乐🎂"_s
            << u"短信内容含有短信猫不能发送的字符“🎂”，请删除或改用其他文字后再发送。"_s;
        // The Latin letters and the space can be sent, so the message has to name the Thai letter
        // and not the start of the text.
        QTest::newRow("thai")
            << u"138"_s << u"ok ก"_s
            << u"短信内容含有短信猫不能发送的字符“ก”，请删除或改用其他文字后再发送。"_s;
        // With text x the datagram would carry 13?u=8?u=x and be read back as number 13 with text
        // 8?u=x, so such a number is refused.
        QTest::newRow("mark in number")
            << u"13?u=8"_s << u"x"_s << u"手机号码“13?u=8”不正确，不能发送!"_s;
    }
    void refusesWhatCannotTravel() {
        QFETCH(QString, mobile);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const store::Fetched<QByteArray> datagram = messaging::sendRequest(mobile, text);
        QVERIFY(!datagram);
        QCOMPARE(datagram.message(), message);
    }

    void readsWhatThePhoneSends_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        // bac3 and b5c4 are 好 and 的 in GBK. A line end after them is tolerated, but the same word
        // in UTF-8 is a different byte sequence and does not count.
        QTest::newRow("好的") << QByteArray::fromHex("bac3b5c4") << true;
        QTest::newRow("好的 with line end") << QByteArray::fromHex("bac3b5c40d0a") << true;
        QTest::newRow("好的 in UTF-8") << QByteArray::fromHex("e5a5bde79a84") << false;
        QTest::newRow("report") << *messaging::toGbk(messaging::reportText(u"138"_s)) << false;
        QTest::newRow("empty") << QByteArray() << false;
        // ff cannot start a GBK character, and the final b5 lacks its second byte.
        QTest::newRow("broken GBK") << QByteArray::fromHex("bac3ff80b5") << false;
    }
    void readsWhatThePhoneSends() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QCOMPARE(messaging::readPhoneDatagram(datagram).kind ==
                     messaging::PhoneDatagram::Kind::Accepted,
                 accepted);
    }

    // In turn: nothing at all, a send request without the ?u= mark, bytes that are not GBK, and
    // the connect words without their closing ampersand.
    void requestsTheStandInDoesNotKnow() {
        for (const QByteArray& datagram :
             {QByteArray(), QByteArray("\xb7\xa2\xb6\xcc\xd0\xc5&138"), QByteArray("\xff\xfe"),
              *messaging::toGbk(u"我要发短信"_s)})
            QCOMPARE(messaging::readRequest(datagram).kind, messaging::Request::Kind::Unknown);
    }

    // Lines are trimmed before they are tested for emptiness, so spaces around a number and the \r
    // of a Windows line end disappear, and a line of spaces counts as blank.
    void recipientLinesSkipBlanks() {
        QCOMPARE(
            messaging::recipientLines(u"\n13800000001\n\n   \n 13800000002 \r\n13800000003\n\n"_s),
            (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));
        QVERIFY(messaging::recipientLines(u"\n \n"_s).isEmpty());
    }
};

class PhoneLinkTest : public QObject {
    Q_OBJECT
private slots:
    void sendingBeforeConnectingSendsNothing() {
        Pair p;
        // open() binds the local port but does not connect, so the refusals below are due to the
        // missing connection and not to a closed socket.
        QVERIFY(p.link.open());
        QCOMPARE(p.link.send(u"138"_s, u"x"_s).message(), messaging::notConnectedMessage());
        QCOMPARE(p.link.startSending({u"138"_s}, u"x"_s).message(),
                 messaging::notConnectedMessage());
        QVERIFY(p.connect()); // the only datagram the phone ever saw is the request
        QCOMPARE(p.phone.datagrams(), QList<QByteArray>{messaging::connectRequest()});
    }

    void connectsAndSendsOneDatagramPerNumber() {
        Pair p;
        QVERIFY(!p.link.isConnected());
        QVERIFY(p.connect());
        QVERIFY(p.link.isConnected());
        // The spies are set up after connecting and before the run, so they count the signals of
        // this run alone.
        QSignalSpy reports(&p.link, &PhoneLink::reported);
        QSignalSpy sent(&p.link, &PhoneLink::sentTo);
        QSignalSpy done(&p.link, &PhoneLink::sendingDone);
        const QString text = u"会员日?u=全场8折&积分翻倍"_s;
        QVERIFY(p.link.startSending({u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}, text));
        // While the run goes on, nothing starts another or turns it to another phone.
        p.link.setSendInterval(50);
        // startSending() returns while the run is still going. QTRY_COMPARE below then turns the
        // event loop until the three reports are in.
        QVERIFY(p.link.isSending());
        QVERIFY(!p.link.startSending({u"1"_s}, u"x"_s));
        QVERIFY(!p.link.connectTo(QHostAddress(u"127.0.0.3"_s)));
        QTRY_COMPARE(reports.size(), 3);
        QCOMPARE(done.size(), 1);
        QCOMPARE(sent.size(), 3);
        // The arguments are the position, the total and the number, so the last message reads 3 of
        // 3.
        QCOMPARE(sent.at(2), (QVariantList{3, 3, u"13800000003"_s}));
        QCOMPARE(p.phone.messages().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(p.phone.messages().at(i).mobile, u"1380000000%1"_s.arg(i + 1));
            QCOMPARE(p.phone.messages().at(i).text, text);
        }
        // Datagram 0 is the connection request, so the first message is at index 1. The ?u= and
        // the & inside the text travel as they are.
        QCOMPARE(p.phone.datagrams().at(1), *messaging::toGbk(u"发短信&13800000001?u="_s + text));
        QCOMPARE(reports.at(0).at(0).toString(), messaging::reportText(u"13800000001"_s));

        // A notice goes alone, at once.
        QVERIFY(p.link.send(u"13900000000"_s, u"积分+10"_s));
        // Three messages of the run and this one.
        QTRY_COMPARE(p.phone.messages().size(), 4);
    }

    // The numbers and the text are checked before the first datagram leaves. Otherwise 138, which
    // is valid, would have gone out before the second number was refused.
    void aRefusedRunSendsNothing() {
        Pair p;
        QVERIFY(p.connect());
        const store::Result refused =
            p.link.startSending({u"138"_s, u"13?u=9"_s}, u"x"_s); // the second cannot go
        QVERIFY(!refused);
        QVERIFY(!p.link.isSending());
        QVERIFY(!p.link.startSending({u"138"_s}, u"笑😀"_s));
        // This valid message serves as a marker: had the refused runs sent anything, the phone
        // would hold more than one message or another first one.
        QVERIFY(p.link.send(u"137"_s, u"last"_s));
        QTRY_COMPARE(p.phone.messages().size(), 1);
        QCOMPARE(p.phone.messages().first().mobile, u"137"_s);
    }

    void aDatagramThatCannotGoStopsTheRun() {
        Pair p;
        QVERIFY(p.connect());
        QSignalSpy failed(&p.link, &PhoneLink::sendingFailed);
        QSignalSpy sent(&p.link, &PhoneLink::sentTo);
        // GBK can encode the text, so startSending() accepts it, and the failure shows up when the
        // datagram is written. UDP over IPv4 carries at most 65507 bytes.
        const QString tooLong(40000, u'好'); // 80000 bytes: more than one datagram holds
        QVERIFY(p.link.startSending({u"138"_s, u"139"_s}, tooLong));
        // One failure for two numbers: the run ends at 138 and does not try 139.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"发送失败!"_s);
        QVERIFY(sent.isEmpty());
        QVERIFY(!p.link.isSending());
        // A single message reports the same failure through its result instead of a signal.
        QCOMPARE(p.link.send(u"138"_s, tooLong).message(), u"发送失败!"_s);
    }

    void datagramsFromAnotherAddressAreIgnored() {
        Pair p;
        // The phone stays silent, so the stranger's datagram is the one thing that could complete
        // this connection.
        p.phone.setAnswering(false);
        p.link.setAnswerWait(300);
        QUdpSocket stranger;
        if (!stranger.bind(QHostAddress(u"127.0.0.2"_s), 0))
            QSKIP("127.0.0.2 is not available here");
        // Wine delivers such a datagram as coming from 127.0.0.1: then there is no stranger.
        QUdpSocket probe;
        QVERIFY(probe.bind(kLoopback, 0));
        stranger.writeDatagram("probe", kLoopback, probe.localPort());
        QTRY_VERIFY(probe.hasPendingDatagrams());
        QHostAddress sender;
        char byte[8];
        // The content does not matter here; the call is made to learn the sender address.
        probe.readDatagram(byte, sizeof byte, &sender);
        if (sender != QHostAddress(u"127.0.0.2"_s))
            QSKIP("datagrams from 127.0.0.2 arrive under another sender address here");
        QSignalSpy connected(&p.link, &PhoneLink::connected);
        QSignalSpy noAnswer(&p.link, &PhoneLink::noAnswer);
        // The stranger sends the right words to the right port after the request has gone out. Its
        // address is the one thing that differs from the real answer.
        QVERIFY(p.link.connectTo(kLoopback));
        stranger.writeDatagram(*messaging::toGbk(messaging::acceptedText()), kLoopback,
                               p.link.localPort());
        QVERIFY(noAnswer.wait(5000));
        QVERIFY(connected.isEmpty());
        QVERIFY(!p.link.isConnected());

        // Connected to the real phone, a stranger's report does not count either.
        p.phone.setAnswering(true);
        QVERIFY(p.connect());
        QSignalSpy reports(&p.link, &PhoneLink::reported);
        // The fake is sent before the real message. If it counted, it would be the first report;
        // instead the single report has the text for 138.
        stranger.writeDatagram("fake report", kLoopback, p.link.localPort());
        QVERIFY(p.link.send(u"138"_s, u"x"_s));
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports.first().first().toString(), messaging::reportText(u"138"_s));
    }

    void noAnswerWithinTheWaitingTime() {
        Pair p;
        p.phone.setAnswering(false);
        p.link.setAnswerWait(200);
        QSignalSpy noAnswer(&p.link, &PhoneLink::noAnswer);
        QVERIFY(p.link.connectTo(kLoopback));
        // connectTo() succeeds as soon as the request is sent. The outcome follows later as
        // connected or noAnswer.
        QVERIFY(p.link.isWaiting());
        QVERIFY(noAnswer.wait(5000));
        QVERIFY(!p.link.isConnected());
        // One request went out, and it is not repeated while waiting.
        QCOMPARE(p.phone.connectionRequests(), 1);
        QCOMPARE(p.link.send(u"138"_s, u"x"_s).message(), messaging::notConnectedMessage());
    }

    void portTakenFailsTheConnection() {
        QUdpSocket other;
        // The other socket allows its address to be shared, and still the link must fail to bind
        // and not share the port.
        QVERIFY(other.bind(QHostAddress::AnyIPv4, 0,
                           QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        PhoneStandIn phone;
        QVERIFY(phone.listen(kLoopback, 0));
        PhoneLink link(other.localPort());
        link.setPhonePort(phone.port());
        QVERIFY(!link.open());
        // connectTo() tries to bind when the link is not open. As that fails, no request reaches
        // the phone.
        QCOMPARE(link.connectTo(kLoopback).message(), messaging::connectFailedMessage());
        QCOMPARE(phone.connectionRequests(), 0);

        // Once the port is free again, connecting binds it.
        other.close();
        QSignalSpy connected(&link, &PhoneLink::connected);
        QVERIFY(link.connectTo(kLoopback));
        QVERIFY(connected.wait(5000));
    }

    void closingReleasesThePortAndTheConnection() {
        Pair p;
        QVERIFY(p.connect());
        p.link.close();
        QVERIFY(!p.link.isConnected());
        QUdpSocket taker;
        // DontShareAddress makes this bind fail if the link still held the port. localPort() keeps
        // giving the number after close().
        QVERIFY(taker.bind(QHostAddress::AnyIPv4, p.link.localPort(),
                           QAbstractSocket::DontShareAddress));
        // The port has to be released again before the link can reopen on it.
        taker.close();
        QVERIFY(p.link.open());
        // Reopening binds the port but does not bring back the connection.
        QCOMPARE(p.link.send(u"138"_s, u"x"_s).message(), messaging::notConnectedMessage());
    }

    void badPhoneAddressIsRefused() {
        PhoneLink link(Pair::freePort());
        // An empty address, the any address and an IPv6 address are turned down with the same
        // message.
        for (const QHostAddress& address :
             {QHostAddress(), QHostAddress(u"0.0.0.0"_s), QHostAddress(u"::1"_s)})
            QCOMPARE(link.connectTo(address).message(), u"请输入正确的短信猫IP地址!"_s);
    }
};

class MessageSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void lastStateComesBackLineForLine() {
        TempHome home;
        messaging::MessageSettings settings(home.home().configPath());
        QVERIFY(!settings.hasLast());
        // The values hold what a line-based file could spoil: spaces at both ends, quotes, =, a
        // leading @, empty lines, and a backslash followed by n, which must not come back as a
        // line break.
        const messaging::MessageState state{
            u"13800000001\n\n13800000002\n"_s,
            u"  祝您生日快乐, \"会员\"; a=b @x\\n \\ 100%\n\n第三行  "_s,
            u"已连接\n(1/2) 13800000001. 已发送...\n发送成功...\n@String(x)"_s};
        settings.setLast(state);
        settings.setPhone(u"192.168.1.20"_s);
        // A second object on the same path has to take its values from the file, not from memory.
        const messaging::MessageSettings again(home.home().configPath());
        QVERIFY(again.hasLast());
        QCOMPARE(again.last().mobiles, state.mobiles);
        QCOMPARE(again.last().text, state.text);
        QCOMPARE(again.last().log, state.log);
        QCOMPARE(again.phone(), u"192.168.1.20"_s);
        // Each value stays on one line of the file.
        QFile file(home.home().configPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // (A test on the database server has its [db] section in the file too.)
        QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        // Trimming removes the \r that is left at line ends on Windows, so [sms] can be found by
        // an exact comparison.
        for (QByteArray& line : lines)
            line = line.trimmed();
        const qsizetype sms = lines.indexOf("[sms]");
        QVERIFY(sms >= 0);
        // Starts at 1 for the [sms] line and then counts the lines with content up to the next
        // section. A value that broke over two lines would push the total above 5.
        qsizetype written = 1;
        for (qsizetype i = sms + 1; i < lines.size() && !lines.at(i).startsWith('['); ++i)
            written += lines.at(i).isEmpty() ? 0 : 1;
        QCOMPARE(written, 5); // [sms], hm, ip, nr, ts
    }
};

class RecipientsTest : public QObject {
    Q_OBJECT
private slots:
    void mobilesInListOrderWithoutEmptyOnes() {
        TempHome home;
        store::Database& db = home.db();
        // One transaction around the 1200 inserts saves a commit for each row.
        QVERIFY(db.execute(u"begin"_s));
        // Every third member gets a blank number: 400 of 1200, which leaves 800. The others end in
        // their id padded to four digits, so id 5 has 13900000005.
        for (int i = 1; i <= 1200; ++i)
            QVERIFY(
                db.execute(u"insert into hy(id,hykh,sjhm) values(?,?,?)"_s,
                           {i, u"K%1"_s.arg(i),
                            i % 3 == 0 ? u" "_s : u"1390000%1"_s.arg(i, 4, 10, QLatin1Char('0'))}));
        QVERIFY(db.execute(u"commit"_s));

        // Id 3 has a blank number and 99999 does not exist; both are left out without an error.
        // The rest keep the order of the list, 5 before 1.
        const store::Fetched<QStringList> few = messaging::mobilesOf(db, {5, 3, 99999, 1});
        QVERIFY(few);
        QCOMPARE(*few, (QStringList{u"13900000005"_s, u"13900000001"_s}));

        // More ids than one statement may carry.
        QList<qint64> all;
        // The ids run downwards, so a result in table order would be noticed.
        for (qint64 i = 1200; i >= 1; --i)
            all.append(i);
        const store::Fetched<QStringList> many = messaging::mobilesOf(db, all);
        QVERIFY(many);
        QCOMPARE(many->size(), 800);
        // 1200 is divisible by 3 and so has no number, which makes 1199 the first.
        QCOMPARE(many->first(), u"13900001199"_s);
        QCOMPARE(many->last(), u"13900000001"_s);
        QVERIFY(messaging::mobilesOf(db, {})->isEmpty());
    }
};

// Each class is registered separately, while the single moc include below serves the four of them.
HYJF_TEST(ProtocolTest)
HYJF_TEST(PhoneLinkTest)
HYJF_TEST(MessageSettingsTest)
HYJF_TEST(RecipientsTest)

#include "LinkTest.moc"
