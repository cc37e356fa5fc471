// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/MemberService.h"
#include "members/Points.h"
#include "store/ListModel.h"
#include "support/Fixtures.h"
#include "support/ListHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace testing;

namespace {

// Runs the member service against a database of its own for each test run and judges it by the
// message it returns and by the rows left behind. The helpers write and read the tables with plain
// SQL, past the service's checks, so a test can set up states that the service would refuse. Tests
// with a _data partner take their inputs from its table, one run per row. Where a write has to
// fail, a temporary trigger raises an error inside the database, and the test then looks for
// leftovers of the half-done change.
qint64 addMember(store::Database& db, const QString& card, const QString& name,
                 const QString& mobile = {}, const QString& remark = {}) {
    db.execute(u"insert into hy(hykh,hyxm,sjhm,bz) values(?,?,?,?)"_s,
               {card, name, mobile, remark});
    return db.lastInsertId();
}

// Looks the member up by row id, because the card number is the very thing that edits and
// conversions change.
QString cardOf(store::Database& db, qint64 id) {
    return db.scalar(u"select hykh from hy where id=?"_s, {id})->toString();
}

// A NULL referrer becomes a null QString here, which compares equal to QString() just as an empty
// text does.
QString referrerOf(store::Database& db, qint64 id) {
    return db.scalar(u"select tjrkh from hy where id=?"_s, {id})->toString();
}

// Stores card and name together, since a later save of the form checks the two against each other.
// No check runs here, so a card that nobody holds any more can be stored, as
// referrerFollowsReplacement needs.
void setReferrer(store::Database& db, qint64 id, const QString& card, const QString& name) {
    db.execute(u"update hy set tjrkh=?,tjrxm=? where id=?"_s, {card, name, id});
}

int memberCount(store::Database& db) {
    return db.scalar(u"select count(*) from hy"_s)->toInt();
}

// The default name matters to the callers: refused() uses it with the referrer name 王五 and
// editKeepsOwnCard with the member's own name, so in the self-referral cases the name is not what
// is wrong.
members::MemberForm form(const QString& card, const QString& name = u"王五"_s) {
    members::MemberForm f;
    f.card = card;
    f.name = name;
    f.startDate = QDate(2024, 3, 5);
    return f;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for its partner. The tests share no members, so they can run in any order or alone.
class MemberServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The quick search is a contains match on the chosen column; % and _ are plain text.
    void quickSearch_data() {
        // The field is a column index: the rows below find names with 1, remarks with 6, cards
        // with 0 and mobile numbers with 5.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cards");
        const QStringList all{u"001"_s, u"002"_s, u"003"_s, u"004"_s};
        QTest::newRow("name contains") << 1 << u"张"_s << QStringList{u"001"_s, u"003"_s};
        QTest::newRow("empty text lists all") << 1 << u""_s << all;
        // Taken as a wildcard, the % would let this text match 折扣50 of card 001 as well.
        QTest::newRow("percent literal") << 6 << u"5%"_s << QStringList{u"002"_s};
        // Taken as a wildcard, the _ would also match axb, the remark of card 003.
        QTest::newRow("underscore literal") << 6 << u"a_b"_s << QStringList{u"004"_s};
        QTest::newRow("card") << 0 << u"00"_s << all;
        QTest::newRow("mobile") << 5 << u"139"_s << QStringList{u"003"_s};
    }
    void quickSearch() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QStringList, cards);
        TempHome home;
        auto& db = home.db();
        addMember(db, u"001"_s, u"张三"_s, u"13800000001"_s, u"折扣50"_s);
        addMember(db, u"002"_s, u"李四"_s, u"13800000002"_s, u"折扣5%"_s);
        addMember(db, u"003"_s, u"小张"_s, u"13900000003"_s, u"axb"_s);
        addMember(db, u"004"_s, u"赵六"_s, u""_s, u"a_b"_s);

        store::ListModel model(db);
        // The search is a static function without a database, so it can only describe the query;
        // the model runs it.
        QVERIFY(model.load(members::MemberService::search(field, text)).ok());
        QStringList listed;
        // The ids are turned back into cards in listed order, so the comparison checks the order
        // of the rows as well as which ones were found.
        for (const qint64 id : listedIds(model))
            listed << cardOf(db, id);
        QCOMPARE(listed, cards);
    }

    // Every refusal writes nothing, on add and on edit.
    void refused_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("referrerCard");
        QTest::addColumn<QString>("referrerName");
        QTest::addColumn<QString>("commission");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty card") << u""_s << u""_s << u""_s << u"0"_s << u"会员卡号不能为空!"_s;
        // The referrer differs from the card in case only, so comparing the two exactly would let
        // a member refer himself.
        QTest::newRow("referrer is self")
            << u"K9"_s << u"k9"_s << u"王五"_s << u"0"_s << u"推荐会员与被推荐会员重复了！"_s;
        // A1 exists but belongs to 张三. The wrong name gives the same message as a card that does
        // not exist, as the next row shows.
        QTest::newRow("referrer name wrong")
            << u"K9"_s << u"A1"_s << u"李四"_s << u"0"_s << u"推荐人卡号【A1】没找到! 请重新输入"_s;
        QTest::newRow("referrer missing")
            << u"K9"_s << u"Z9"_s << u""_s << u"0"_s << u"推荐人卡号【Z9】没找到! 请重新输入"_s;
        // A1 is already stored. The message quotes the number as it was typed, not as it is
        // stored.
        QTest::newRow("duplicate, other case")
            << u"a1"_s << u""_s << u""_s << u"0"_s << u"会员卡号重复,已经存在'a1',请重新输入!"_s;
        // No member holds this number; it is refused because the replacement table lists OLD7 as
        // an old card, and case does not matter there either.
        QTest::newRow("dead card") << u"old7"_s << u""_s << u""_s << u"0"_s
                                   << u"会员卡号【old7】已经挂失补卡作废，不能再使用!"_s;
        QTest::newRow("card on two lines") << u"K\n9"_s << u""_s << u""_s << u"0"_s
                                           << u"会员卡号不能包含换行符、制表符等控制字符!"_s;
        QTest::newRow("negative commission")
            << u"K9"_s << u""_s << u""_s << u"-1"_s << u"积分提成比例不能小于0!"_s;
        QTest::newRow("commission text")
            << u"K9"_s << u""_s << u""_s << u"五"_s << u"积分提成比例必须是数字!"_s;
    }
    void refused() {
        QFETCH(QString, card);
        QFETCH(QString, referrerCard);
        QFETCH(QString, referrerName);
        QFETCH(QString, commission);
        QFETCH(QString, message);
        TempHome home;
        auto& db = home.db();
        addMember(db, u"A1"_s, u"张三"_s);
        // This row is the target of the edit. Its card B2 differs from every card tried in the
        // table, so a change that slipped through would show.
        const qint64 edited = addMember(db, u"B2"_s, u"王五"_s);
        // In zsgs the column jkh holds the number given up and xkh the one that took its place.
        db.execute(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) "
                   "values('OLD7','C3','赵六',0,'2024-01-01 00:00:00','Admin')"_s);
        members::MemberService service(db);
        members::MemberForm f = form(card);
        f.referrerCard = referrerCard;
        f.referrerName = referrerName;
        f.commission = commission;

        const store::Result added = service.add(f);
        QVERIFY(!added.ok());
        QCOMPARE(added.message(), message);
        // The two members inserted above are still the only ones, so the refused add left no row.
        QCOMPARE(memberCount(db), 2);

        // The same form goes through the edit as well and has to be refused with the same words,
        // so the two paths cannot drift apart in their checks.
        const store::Result updated = service.update(edited, f);
        QVERIFY(!updated.ok());
        QCOMPARE(updated.message(), message);
        QCOMPARE(cardOf(db, edited), u"B2"_s);
    }

    // On edit the member's own row does not count as a duplicate, also with another case;
    // naming his own (old) card as referrer is still refused.
    void editKeepsOwnCard() {
        TempHome home;
        auto& db = home.db();
        const qint64 id = addMember(db, u"ab1"_s, u"王五"_s);
        members::MemberService service(db);

        // Stored is ab1 and the form says AB1. A duplicate check that ignores case finds the
        // member's own row unless it leaves this id out, and the new spelling still has to be
        // written.
        const store::Result same = service.update(id, form(u"AB1"_s));
        QVERIFY2(same.ok(), qPrintable(same.message()));
        QCOMPARE(same.message(), u"修改会员成功!"_s);
        QCOMPARE(cardOf(db, id), u"AB1"_s);

        // The form's new card is NEW1, so comparing the referrer with the form alone would find no
        // clash; the card still stored for this id has to be compared too.
        members::MemberForm self = form(u"NEW1"_s);
        self.referrerCard = u"AB1"_s;
        self.referrerName = u"王五"_s;
        QCOMPARE(service.update(id, self).message(), u"推荐会员与被推荐会员重复了！"_s);
        QCOMPARE(cardOf(db, id), u"AB1"_s);
    }

    // The sixteen columns as stored, and read back as the editor shows them.
    void storedAndReadBack_data() {
        QTest::addColumn<QString>("kind");
        // The expected column value. The form sends the same date in every row, so without a
        // birthday kind the date is dropped and NULL stored, while both calendars store the date
        // as given, without converting it.
        QTest::addColumn<QVariant>("sr");
        QTest::newRow("不管理") << u"无"_s << QVariant();
        QTest::newRow("公历") << u"公历"_s << QVariant(u"1990-02-03"_s);
        QTest::newRow("农历") << u"农历"_s << QVariant(u"1990-02-03"_s);
    }
    void storedAndReadBack() {
        QFETCH(QString, kind);
        QFETCH(QVariant, sr);
        TempHome home;
        auto& db = home.db();
        // The referrer has to exist under this card and name before the add, or the form below
        // would be refused.
        addMember(db, u"R1"_s, u"张三"_s);
        members::MemberService service(db);
        members::MemberForm f = form(u"13800001111"_s);
        f.category = u"金卡"_s;
        f.sex = u"女"_s;
        f.idNumber = u"110101199002030021"_s;
        f.birthdayKind = kind;
        f.birthday = QDate(1990, 2, 3);
        // Points are kept to the hundredth: 12.345 is stored as 12.35 and read back as the text
        // 12.35.
        f.points = u"12.345"_s;
        f.address = u"北京市"_s;
        f.landline = u"010-1234"_s;
        f.mobile = u"13800001111"_s;
        // Line breaks are refused in a card number but belong in a remark, and have to come back
        // unchanged.
        f.remark = u"一行\r\n二行"_s;
        f.referrerCard = u"R1"_s;
        f.referrerName = u"张三"_s;
        f.commission = u"2.5"_s;
        const store::Result added = service.add(f);
        QVERIFY2(added.ok(), qPrintable(added.message()));
        QCOMPARE(added.message(), u"增加会员成功!"_s);

        const auto rows =
            db.query(u"select srlx,sr,jf,tcbl,qyrq,ktgsbz from hy where hykh=?"_s, {f.card});
        QVERIFY(rows && rows->size() == 1);
        const store::Row& r = rows->first();
        QCOMPARE(r.at(0).toString(), kind);
        // Compared as QVariant and not as text, because as text a NULL and an empty string would
        // look the same.
        QCOMPARE(r.at(1), sr);
        QCOMPARE(r.at(2).toDouble(), 12.35);
        QCOMPARE(r.at(3).toDouble(), 2.5);
        QCOMPARE(r.at(4).toString(), u"2024-03-05"_s);
        // The form has no say in this column here; a new member starts with 0.
        QCOMPARE(r.at(5).toLongLong(), 0);

        const qint64 id = db.scalar(u"select id from hy where hykh=?"_s, {f.card})->toLongLong();
        const store::Fetched<members::MemberForm> read = service.get(id);
        QVERIFY(read.ok());
        QCOMPARE(read->points, u"12.35"_s);
        QCOMPARE(read->remark, f.remark);
        QCOMPARE(read->referrerName, u"张三"_s);
        // With the kind 无 the editor gets back a null date, not the one that was sent in.
        QCOMPARE(read->birthday, sr.isNull() ? QDate() : f.birthday);
        QCOMPARE(read->startDate, f.startDate);
    }

    void writeFailureWritesNothing_data() {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("edit") << false;
    }
    void writeFailureWritesNothing() {
        QFETCH(bool, adding);
        TempHome home;
        auto& db = home.db();
        const qint64 id = addMember(db, u"A1"_s, u"张三"_s);
        // The trigger lets reads and checks pass and stops just the write under test. Being
        // temporary, it belongs to this connection and leaves the stored schema alone.
        QVERIFY(db.execute(
            u"CREATE TEMP TRIGGER f BEFORE %1 ON hy BEGIN SELECT RAISE(ABORT,'x'); END"_s.arg(
                adding ? u"INSERT"_s : u"UPDATE"_s)));
        members::MemberService service(db);
        const store::Result r =
            adding ? service.add(form(u"B2"_s)) : service.update(id, form(u"B2"_s));
        // The operator sees the service's own message, not the x raised by the trigger.
        QCOMPARE(r.message(), adding ? u"增加会员失败!"_s : u"修改会员失败!"_s);
        QCOMPARE(memberCount(db), 1);
        QCOMPARE(cardOf(db, id), u"A1"_s);
    }

    // All selected members go or none; their history stays.
    void removeAllOrNone() {
        TempHome home;
        auto& db = home.db();
        const QList<qint64> ids{addMember(db, u"A1"_s, u"甲"_s), addMember(db, u"A2"_s, u"乙"_s),
                                addMember(db, u"A3"_s, u"丙"_s)};
        addMember(db, u"A4"_s, u"丁"_s);
        db.execute(u"insert into lsjl(dh,hykh,zjjf,zjyy,sj) values('0000000001','A1',5,'购物消费',"
                   "'2024-01-01 00:00:00')"_s);
        members::MemberService service(db);

        // A3 comes last in the list, so A1 and A2 may already be deleted when the error strikes;
        // the count of 4 below shows that they are back.
        QVERIFY(db.execute(u"CREATE TEMP TRIGGER f BEFORE DELETE ON hy WHEN old.hykh='A3' "
                           "BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        QCOMPARE(service.remove(ids).message(), u"删除会员失败!"_s);
        QCOMPARE(memberCount(db), 4);

        // With the obstacle gone the same call has to succeed, which also shows that the failed
        // attempt left no open transaction in its way. A4 was not selected and is the one member
        // left.
        QVERIFY(db.execute(u"DROP TRIGGER f"_s));
        QVERIFY(service.remove(ids).ok());
        QCOMPARE(memberCount(db), 1);
        QCOMPARE(db.scalar(u"select count(*) from lsjl where hykh='A1'"_s)->toInt(), 1);
    }

    // Members that cannot take their mobile number keep their card; no card number ends up
    // empty, repeated or dead; the history keeps the old numbers.
    void convertAllSkipsUnfitNumbers() {
        TempHome home;
        auto& db = home.db();
        const qint64 plain = addMember(db, u"A"_s, u"甲"_s, u"13800000001"_s);
        const qint64 noMobile = addMember(db, u"B"_s, u"乙"_s);
        // The mobile number d equals D's card but for its case. D gives up that card in this same
        // run, yet C still may not take it.
        const qint64 takenByCard = addMember(db, u"C"_s, u"丙"_s, u"d"_s);
        // D and E share a mobile number. The member added first gets it and the second keeps his
        // card, as two members cannot hold one number.
        const qint64 firstOfTwo = addMember(db, u"D"_s, u"丁"_s, u"13900000009"_s);
        const qint64 secondOfTwo = addMember(db, u"E"_s, u"戊"_s, u"13900000009"_s);
        // The number x9 is dead: zsgs lists X9 as a replaced card.
        const qint64 dead = addMember(db, u"F"_s, u"己"_s, u"x9"_s);
        // Card and mobile number are already the same. The member's own card must not count as a
        // clash, and he is counted as converted.
        const qint64 already = addMember(db, u"150"_s, u"庚"_s, u"150"_s);
        // A line break makes the number unfit as a card, as it does in the member form.
        const qint64 twoLines = addMember(db, u"G"_s, u"辛"_s, u"1\n2"_s);
        db.execute(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) "
                   "values('X9','Q','某',0,'2024-01-01 00:00:00','Admin')"_s);
        db.execute(u"insert into lsjl(dh,hykh,zjjf,zjyy,sj) values('0000000001','A',5,'购物消费',"
                   "'2024-01-01 00:00:00')"_s);
        members::MemberService service(db);

        // Of the eight members, A, D and 150 count as converted, which makes 3; B, C, E, F and G
        // are skipped, which makes 5.
        const store::Fetched<members::Conversion> c = service.convertAll();
        QVERIFY2(c.ok(), qPrintable(c.message()));
        QCOMPARE(members::MemberService::allConvertedMessage(*c),
                 u"全部转换完成!\r\n已转换 3 个会员，跳过 5 个（手机号为空、重复或已作废）。"_s);
        QCOMPARE(cardOf(db, plain), u"13800000001"_s);
        QCOMPARE(cardOf(db, noMobile), u"B"_s);
        QCOMPARE(cardOf(db, takenByCard), u"C"_s);
        QCOMPARE(cardOf(db, firstOfTwo), u"13900000009"_s);
        QCOMPARE(cardOf(db, secondOfTwo), u"E"_s);
        QCOMPARE(cardOf(db, dead), u"F"_s);
        QCOMPARE(cardOf(db, already), u"150"_s);
        QCOMPARE(cardOf(db, twoLines), u"G"_s);
        QCOMPARE(db.scalar(u"select hykh from lsjl"_s)->toString(), u"A"_s);
    }

    // Only the batch converts; a number repeated outside the batch does not hold it back.
    void convertSelectedOnlyTouchesBatch() {
        TempHome home;
        auto& db = home.db();
        const qint64 a = addMember(db, u"A"_s, u"甲"_s, u"13800000001"_s);
        const qint64 b = addMember(db, u"B"_s, u"乙"_s, u"13900000009"_s);
        const qint64 c = addMember(db, u"C"_s, u"丙"_s, u"13900000009"_s);
        const qint64 d = addMember(db, u"D"_s, u"丁"_s);
        members::MemberService service(db);

        // The batch is passed out of id order and leaves out B, who has the same mobile number as
        // C. The two converted are C and A; D is skipped for want of a number.
        const store::Fetched<members::Conversion> done = service.convertSelected({c, a, d});
        QVERIFY2(done.ok(), qPrintable(done.message()));
        QCOMPARE(members::MemberService::selectedConvertedMessage(*done),
                 u"转换完成!\r\n已转换 2 个会员，跳过 1 个（手机号为空、重复或已作废）。"_s);
        QCOMPARE(cardOf(db, a), u"13800000001"_s);
        QCOMPARE(cardOf(db, b), u"B"_s);
        QCOMPARE(cardOf(db, c), u"13900000009"_s);
        QCOMPARE(cardOf(db, d), u"D"_s);
    }

    // A converted card's referrals name its new number, on both conversions; an edit of the
    // referred member then finds the referrer. Other referrer cards stay as they are.
    void conversionCarriesReferrals_data() {
        QTest::addColumn<bool>("all");
        QTest::newRow("selected") << false;
        QTest::newRow("all") << true;
    }
    void conversionCarriesReferrals() {
        QFETCH(bool, all);
        TempHome home;
        auto& db = home.db();
        const qint64 referrer = addMember(db, u"R1"_s, u"甲"_s, u"13800000001"_s);
        const qint64 referred = addMember(db, u"M1"_s, u"乙"_s);
        const qint64 other = addMember(db, u"M2"_s, u"丙"_s);
        // M3 has no mobile number and so keeps his card even when everybody is converted, which is
        // why the referral to him must stay as it is.
        const qint64 unreferred = addMember(db, u"M3"_s, u"丁"_s);
        setReferrer(db, referred, u"R1"_s, u"甲"_s);
        setReferrer(db, other, u"M3"_s, u"丁"_s);
        members::MemberService service(db);

        const store::Fetched<members::Conversion> done =
            all ? service.convertAll() : service.convertSelected({referrer});
        QVERIFY2(done.ok(), qPrintable(done.message()));
        QCOMPARE(referrerOf(db, referred), u"13800000001"_s);
        QCOMPARE(referrerOf(db, other), u"M3"_s);
        QCOMPARE(referrerOf(db, unreferred), QString());
        // The form is saved just as it was read. That works only if the rewritten referrer card
        // and the stored name still lead to the same member.
        const store::Result saved = service.update(referred, *service.get(referred));
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
    }

    // Referrer cards saved before replacements carried them: the card leads on to the
    // number its holder has now, which is stored with the next save.
    void referrerFollowsReplacement() {
        TempHome home;
        auto& db = home.db();
        // Nobody holds R1 here; the zsgs row below is the only link from R1 to R2.
        addMember(db, u"R2"_s, u"甲"_s);
        const qint64 referred = addMember(db, u"M1"_s, u"乙"_s);
        setReferrer(db, referred, u"R1"_s, u"甲"_s);
        db.execute(u"insert into zsgs(jkh,xkh,hyxm,yyjf,sj,jsr) "
                   "values('R1','R2','甲',0,'2024-01-01 00:00:00','Admin')"_s);
        members::MemberService service(db);

        // The outer star opens the result of the read, which leaves an optional name: a card
        // without a holder is a different answer from a failed read.
        QCOMPARE(*service.referrerName(u"R1"_s), std::optional<QString>(u"甲"_s));
        const store::Result saved = service.update(referred, *service.get(referred));
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(referrerOf(db, referred), u"R2"_s);

        // A name that is not the current holder's is still refused.
        members::MemberForm wrong = *service.get(referred);
        // The save above already turned the stored referrer into R2, so R1 is put back to go
        // through the replacement again. The refusal quotes R1 as typed, not the number it leads
        // to.
        wrong.referrerCard = u"R1"_s;
        wrong.referrerName = u"丙"_s;
        QCOMPARE(service.update(referred, wrong).message(),
                 u"推荐人卡号【R1】没找到! 请重新输入"_s);
    }

    // The editor changes the points by what the operator changed in the box, so that a
    // purchase saved at a counter while the editor was open stays counted.
    void editChangesPointsRelatively_data() {
        QTest::addColumn<QString>("typed"); // empty: the box as shown
        QTest::addColumn<bool>("shown");    // the form carries the points as read
        QTest::addColumn<double>("stored");
        QTest::newRow("box untouched") << QString() << true << 15.0;
        // The editor was opened at 10 and the box now says 12.5, a change of 2.5. The stored
        // points have meanwhile grown to 15, so the result is 17.5.
        QTest::newRow("box changed") << u"12.5"_s << true << 17.5;
        // The text differs from the 10 shown but the amount does not, so the change is 0 and the
        // 15 stays.
        QTest::newRow("box changed to the same value") << u"10.00"_s << true << 15.0;
        // Without the points as read there is nothing to take a difference from, so the typed
        // total replaces the 15.
        QTest::newRow("no points read: the total typed") << u"12.5"_s << false << 12.5;
    }
    void editChangesPointsRelatively() {
        QFETCH(QString, typed);
        QFETCH(bool, shown);
        QFETCH(double, stored);
        TempHome home;
        auto& db = home.db();
        const qint64 id = addMember(db, u"A1"_s, u"甲"_s);
        db.execute(u"update hy set jf=10 where id=?"_s, {id});
        members::MemberService service(db);
        members::MemberForm f = *service.get(id);
        QCOMPARE(f.points, u"10"_s);
        // This has to come after the form was read: it plays the purchase at the counter, so that
        // 15 is stored while the form still knows 10.
        QVERIFY(members::PointsOwner(db).post(id, *store::Money::parse(u"5"_s)));
        if (!typed.isEmpty())
            f.points = typed;
        if (!shown)
            f.shownPoints.reset();
        const store::Result saved = service.update(id, f);
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        QCOMPARE(db.scalar(u"select jf from hy where id=?"_s, {id})->toDouble(), stored);
    }

    // A change the points cannot take is refused and nothing of the edit is written.
    void editRefusesPointsOverflow() {
        TempHome home;
        auto& db = home.db();
        const qint64 id = addMember(db, u"A1"_s, u"甲"_s);
        members::MemberService service(db);
        members::MemberForm f = *service.get(id);
        QVERIFY(members::PointsOwner(db).post(id, *store::Money::parse(u"5"_s)));
        // The typed total would fit by itself. As a change from 0 it is added to the 5 posted
        // meanwhile, and 10000000000004 is beyond the largest total the points can take.
        f.points = u"9999999999999"_s;
        // The card is changed in the same form to show that the refused points hold back the other
        // fields too.
        f.card = u"B1"_s;
        QCOMPARE(service.update(id, f).message(), members::kPointsTooLarge);
        QCOMPARE(cardOf(db, id), u"A1"_s);
        QCOMPARE(db.scalar(u"select jf from hy where id=?"_s, {id})->toDouble(), 5.0);
    }

    void conversionFailureChangesNothing() {
        TempHome home;
        auto& db = home.db();
        const qint64 a = addMember(db, u"A"_s, u"甲"_s, u"13800000001"_s);
        const qint64 b = addMember(db, u"B"_s, u"乙"_s, u"13800000002"_s);
        // The trigger strikes at B alone, so A may already carry its new number when the error
        // comes and has to get its old card back.
        QVERIFY(db.execute(u"CREATE TEMP TRIGGER f BEFORE UPDATE ON hy WHEN old.hykh='B' "
                           "BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        members::MemberService service(db);
        QCOMPARE(service.convertAll().message(), u"转换记录出错 01"_s);
        QCOMPARE(service.convertSelected({a, b}).message(), u"转换记录出错 01"_s);
        QCOMPARE(cardOf(db, a), u"A"_s);
        QCOMPARE(cardOf(db, b), u"B"_s);

        // Referrals that do not take the new number undo the conversion as well.
        QVERIFY(db.execute(u"DROP TRIGGER f"_s));
        setReferrer(db, b, u"A"_s, u"甲"_s);
        // This trigger fires just for updates that set the referrer column. The new card numbers
        // go in first, and the failure comes at the referrals, which the message tells apart as 02
        // instead of 01.
        QVERIFY(db.execute(u"CREATE TEMP TRIGGER f BEFORE UPDATE OF tjrkh ON hy "
                           "BEGIN SELECT RAISE(ABORT,'x'); END"_s));
        QCOMPARE(service.convertAll().message(), u"转换记录出错 02"_s);
        QCOMPARE(service.convertSelected({a, b}).message(), u"转换记录出错 02"_s);
        QCOMPARE(cardOf(db, a), u"A"_s);
        // The referral still names A, which is again the card of its holder.
        QCOMPARE(referrerOf(db, b), u"A"_s);
    }
};

HYJF_TEST(MemberServiceTest)

#include "MemberServiceTest.moc"
