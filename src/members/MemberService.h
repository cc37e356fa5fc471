// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/ListQuery.h"
#include "store/Result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace store {
class Database;
}

namespace members {

// Birthday kinds as stored in hy.srlx.
inline const QString kBirthdayNone = QStringLiteral("无");
inline const QString kBirthdaySolar = QStringLiteral("公历");
inline const QString kBirthdayLunar = QStringLiteral("农历");

// One member as the editor shows it. Numbers stay text so that the service decides what is
// acceptable; the birthday is kept only when its kind is not "无".
struct MemberForm {
    QString card;                         // hykh
    QString category;                     // klb
    QString name;                         // hyxm
    QString sex;                          // xb: "男", "女" or empty
    QString idNumber;                     // sfzh
    QString birthdayKind = kBirthdayNone; // srlx
    QDate birthday;                       // sr
    QString points = QStringLiteral("0"); // jf
    // The points as get() read them. A save changes the member's points only when `points`
    // differs, and then by the difference, so that a purchase saved at a counter while the
    // editor was open is kept. Without it `points` is the total to reach.
    std::optional<QString> shownPoints;
    QString address;                          // dz
    QString landline;                         // gddh
    QString mobile;                           // sjhm
    QDate startDate;                          // qyrq
    QString remark;                           // bz
    QString referrerCard;                     // tjrkh
    QString referrerName;                     // tjrxm
    QString commission = QStringLiteral("0"); // tcbl, per cent
    // Why the points were changed by hand; the audit log keeps it with the change.
    QString reason;
};

// The outcome of a mobile → card conversion.
struct Conversion {
    qint64 converted = 0; // members of the batch whose card number is now their mobile number
    qint64 skipped = 0;   // the others: no mobile number, or one taken, repeated or dead
};

// The member register: the quick search of the member window, the editor's reads and its
// save sequence, deleting, and turning mobile numbers into card numbers. Every check and
// write runs here; the windows show the returned message.
class MemberService {
public:
    explicit MemberService(store::Database& db) : db_(db) {}

    // The items of the quick-search field list, in order: "会员卡号", "会员姓名", "卡类别",
    // "地址", "固定电话", "手机", "备注".
    static const QStringList& searchFields();
    // The member list (key hy, id ascending) whose field `field` (an index into
    // searchFields()) contains `text`; all members when the text is empty. Typed % and _
    // are matched as themselves, not as wildcards.
    static store::ListQuery search(int field, const QString& text);

    // Category names in ascending id, for the editor's category list.
    store::Fetched<QStringList> categoryNames();
    // The distinct addresses already stored, for the editor's address list.
    store::Fetched<QStringList> addresses();
    // Member `id` as the editor shows it; "读取会员信息失败!" when it is gone or unreadable.
    store::Fetched<MemberForm> get(qint64 id);
    // The name of the member holding card `card` (exact match; a replaced card leads to its
    // current number); nullopt when there is none.
    store::Fetched<std::optional<QString>> referrerName(const QString& card);

    // Saves a new member; success carries "增加会员成功!".
    store::Result add(const MemberForm& form);
    // Writes the form back to member `id`; success carries "修改会员成功!".
    store::Result update(qint64 id, const MemberForm& form);
    // Deletes the members with these ids, all or none. Their history stays.
    store::Result remove(const QList<qint64>& ids);

    // Gives the members with these ids (or every member) their mobile number as card
    // number, in one transaction. A member keeps his card when his mobile number is empty,
    // held by another member as card number, the mobile number of a member of the batch with
    // a lower id (ASCII case ignored), a replaced (dead) card, or not on one line. The
    // members a converted card referred name its new number as referrer card; otherwise only
    // hy.hykh changes, and the history keeps the card numbers it was written with.
    // "转换记录出错 01" when the conversion fails, "转换记录出错 02" when the referrers do not
    // take the new numbers; nothing is changed then.
    // `tick` is called every few milliseconds of a long conversion, for a window to
    // repaint; it must not touch the database.
    store::Fetched<Conversion> convertSelected(const QList<qint64>& ids,
                                               const std::function<void()>& tick = {});
    store::Fetched<Conversion> convertAll(const std::function<void()>& tick = {});

    // The closing messages of the two conversions.
    static QString selectedConvertedMessage(const Conversion& c);
    static QString allConvertedMessage(const Conversion& c);

private:
    struct Values;
    store::Result check(const MemberForm& form, std::optional<qint64> ownId, Values* out);
    store::Fetched<Conversion> convert(const QString& scope, const std::function<void()>& tick);

    store::Database& db_;
};

} // namespace members
