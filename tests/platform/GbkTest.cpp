// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The phone's app reads GBK: Windows (code page 936) must give the very bytes Linux (Qt's
// GBK codec) gives, and refuse what Linux refuses.
class GbkTest : public QObject {
    Q_OBJECT
private slots:
    void textsAndTheirBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("hex"); // empty with `carried` false: refused
        QTest::addColumn<bool>("carried");
        QTest::newRow("Chinese") << u"会员积分"_s << QByteArray("bbe1d4b1bbfdb7d6") << true;
        QTest::newRow("ASCII") << u"abc 123?u=&"_s << QByteArray("616263203132333f753d26") << true;
        QTest::newRow("mixed") << u"积分:100分"_s << QByteArray("bbfdb7d63a313030b7d6") << true;
        QTest::newRow("punctuation")
            << u"，。“”《》—·"_s << QByteArray("a3aca1a3a1b0a1b1a1b6a1b7a1aaa1a4") << true;
        QTest::newRow("ideographic space") << u"\u3000"_s << QByteArray("a1a1") << true;
        QTest::newRow("Latin with marks") << u"éü"_s << QByteArray("a8a6a8b9") << true;
        QTest::newRow("line breaks") << u"行\r\n"_s << QByteArray("d0d00d0a") << true;
        QTest::newRow("empty") << QString() << QByteArray() << true;
        QTest::newRow("emoji") << u"积分🎁"_s << QByteArray() << false;
        // Windows would turn it into 'Y' by best fit: refused, not changed.
        QTest::newRow("yen sign") << u"¥5"_s << QByteArray() << false;
        QTest::newRow("trade mark") << u"好™"_s << QByteArray() << false;
    }
    void textsAndTheirBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, hex);
        QFETCH(bool, carried);
        const std::optional<QByteArray> bytes = platform::toGbk(text);
        QCOMPARE(bytes.has_value(), carried);
        if (!carried)
            return;
        QCOMPARE(bytes->toHex(), hex);
        QCOMPARE(platform::fromGbk(*bytes), text);
    }

    // What the stand-in phone answers: every character GBK cannot carry as one '?'.
    void replacingMarksEachLostCharacter() {
        QCOMPARE(platform::toGbkReplacing(u"好🎁a"_s), QByteArray::fromHex("bac3") + "?a");
        QCOMPARE(platform::toGbkReplacing(u"¥"_s), QByteArray("?"));
    }

    // Bytes that are no GBK text still read: the whole characters before the break as they
    // are, and never as a character the bytes do not hold.
    void brokenBytesStillRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lead byte at the end") << QByteArray::fromHex("bac3b5");
        QTest::newRow("byte no character starts with") << QByteArray::fromHex("bac3ff");
        QTest::newRow("lead byte before ASCII") << QByteArray::fromHex("bac3b541");
    }
    void brokenBytesStillRead() {
        QFETCH(QByteArray, bytes);
        const QString text = platform::fromGbk(bytes);
        QVERIFY2(text.startsWith(u"好"_s), qPrintable(text));
        QVERIFY(!text.contains(u"的"_s));
    }
};

HYJF_TEST(GbkTest)
#include "GbkTest.moc"
