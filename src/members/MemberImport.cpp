// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/MemberImport.h"

#include "members/Cards.h"
#include "members/MemberService.h"
#include "platform/Spreadsheet.h"
#include "store/Audit.h"
#include "store/Database.h"
#include "store/ListSettings.h"
#include "store/Money.h"
#include "store/Schema.h"
#include "store/Unique.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace members {

namespace {

// Rows stored per commit: one commit per member would make a long import wait on the disk
// for every row.
constexpr int kRowsPerCommit = 2000;

// The page cache of a long import.
constexpr int kCacheMiB = 64;

// Where the rows of a batch wait before they go into hy together.
const QString kStaging = QStringLiteral("temp.drhy");

// The staging table for the columns `columns` of hy, gone again with this object.
class StagingTable {
public:
    StagingTable(store::Database& db, const QString& columns) : db_(db) {
        ok_ =
            drop() &&
            db_.execute(QStringLiteral("create table %1 as select %2 from main.hy where 0")
                            .arg(kStaging, columns)) &&
            db_.execute(QStringLiteral("create index temp.drhy_hykh on drhy(hykh collate nocase)"));
    }
    ~StagingTable() { (void)drop(); }
    StagingTable(const StagingTable&) = delete;
    StagingTable& operator=(const StagingTable&) = delete;
    bool ok() const { return ok_; }

private:
    bool drop() { return db_.execute(QStringLiteral("drop table if exists ") + kStaging); }
    store::Database& db_;
    bool ok_ = false;
};

// The last day Excel counts: 9999-12-31.
constexpr qint64 kMaxSerial = 2958465;

} // namespace

std::optional<QDate> MemberImport::parseDate(const QString& input) {
    const QString text = input.trimmed();
    // A day serial: digits, perhaps with a fraction (the time of day).
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = QStringView(text).left(point < 0 ? text.size() : point);
    const auto digits = [](QStringView v) {
        return std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!whole.isEmpty() && digits(whole) &&
        (point < 0 || digits(QStringView(text).mid(point + 1)))) {
        bool ok = false;
        const qint64 day = whole.toLongLong(&ok);
        if (!ok || day < 1 || day > kMaxSerial || day == 60) // 60: Excel's 1900-02-29
            return std::nullopt;
        // Excel counts 1900 as a leap year: from day 61 on its days run one ahead.
        return day < 60 ? QDate(1899, 12, 31).addDays(day) : QDate(1899, 12, 30).addDays(day);
    }
    // A date and time ("2024-03-05 10:20:00", "2024-03-05T10:20:00"): the date.
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u' ' && text.at(end) != u'T')
        ++end;
    const QString day = text.left(end);
    for (const QString& format : {u"yyyy-M-d"_s, u"yyyy/M/d"_s, u"yyyy.M.d"_s}) {
        const QDate date = QDate::fromString(day, format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

std::optional<bool> MemberImport::parseFlag(const QString& input) {
    const QString text = input.trimmed().toLower();
    if (text == u"是"_s || text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"否"_s || text == u"false"_s || text == u"0"_s)
        return false;
    return std::nullopt;
}

QString MemberImport::rowFailedMessage(int row) {
    return u"数据导入出错，错误代码：11\r\n\r\n请检查Excel表格行："_s + QString::number(row);
}

QString MemberImport::rowFailedTitle() {
    return u"出错"_s;
}

QString MemberImport::finishedMessage() {
    return u"导入完成！"_s;
}

store::Fetched<QList<ImportField>> MemberImport::fields() {
    const store::TableDef* hy = store::table(u"hy"_s);
    QList<ImportField> out;
    QSet<QString> seen;
    const bool read =
        db_.forEach(u"select zdm, btm from lbsz where bm=? order by bh, id"_s, {u"hy"_s},
                    [&](const store::Row& r) {
                        const QString column = r.value(0).toString();
                        if (column == u"id"_s || !hy->hasColumn(column) || seen.contains(column))
                            return;
                        seen.insert(column);
                        out.append({column, r.value(1).toString()});
                    });
    if (!read)
        return store::Fetched<QList<ImportField>>::failure(store::columnsReadFailedMessage());
    return out;
}

QString MemberImport::writeTemplate(const QString& path, const QList<ImportField>& fields) {
    if (fields.isEmpty())
        return u"no fields to import"_s;
    platform::SheetTable table;
    for (const ImportField& f : fields) {
        table.titles << f.title;
        table.widths << 12;
    }
    return platform::writeSheet(path, table);
}

ImportOutcome MemberImport::run(const platform::Sheet& sheet, const QList<ImportField>& fields,
                                const QList<int>& mapping,
                                const std::function<void(int, int)>& progress) {
    const store::TableDef* hy = store::table(u"hy"_s);
    ImportOutcome outcome;
    const int lastRow = sheet.rowCount();

    QStringList names;
    QStringList marks;
    QList<store::ColumnType> types;
    int cardAt = -1;
    int nameAt = -1;
    int kindAt = -1;
    int birthdayAt = -1;
    for (const ImportField& f : fields) {
        if (f.column == u"hykh"_s)
            cardAt = int(names.size());
        else if (f.column == u"hyxm"_s)
            nameAt = int(names.size());
        else if (f.column == u"srlx"_s)
            kindAt = int(names.size());
        else if (f.column == u"sr"_s)
            birthdayAt = int(names.size());
        names << f.column;
        marks << u"?"_s;
        types << hy->column(f.column)->type;
    }
    // Without a card field no row could be stored.
    if (cardAt < 0) {
        names << u"hykh"_s;
        marks << u"?"_s;
        types << store::ColumnType::Text;
        cardAt = int(names.size()) - 1;
    }
    // A new member is stored holding his opening points: the value posting them to his zero
    // would write (both are checked to fit a number column and kept in hundredths).
    const QString columns = names.join(u',');
    const QString insert =
        u"insert into hy("_s + columns + u") values("_s + marks.join(u',') + u")"_s;

    // Turns the texts of one row into the values to store, or says what is wrong.
    const auto convert = [&](const QStringList& texts, store::Values* values) -> QString {
        values->clear();
        for (int i = 0; i < texts.size(); ++i) {
            const QString& text = texts.at(i);
            const QString title = i < fields.size() ? fields.at(i).title : u"会员卡号"_s;
            switch (types.at(i)) {
            case store::ColumnType::Number: {
                store::Money value;
                if (!text.isEmpty()) {
                    const store::Fetched<store::Money> parsed = store::Money::parse(text, title);
                    if (!parsed)
                        return parsed.message();
                    if (!parsed->fitsStored())
                        return title + u"数值过大!"_s;
                    value = *parsed;
                }
                if (names.at(i) == u"tcbl"_s && value.isNegative())
                    return title + u"不能小于0!"_s;
                *values << value.toStored();
                break;
            }
            case store::ColumnType::Date: {
                if (text.isEmpty()) {
                    *values << QVariant();
                    break;
                }
                const std::optional<QDate> date = parseDate(text);
                if (!date)
                    return title + u"不是日期: "_s + text;
                *values << *date;
                break;
            }
            case store::ColumnType::YesNo: {
                const std::optional<bool> flag = text.isEmpty() ? false : parseFlag(text);
                if (!flag)
                    return title + u"应为是或否: "_s + text;
                *values << qint64(*flag ? 1 : 0);
                break;
            }
            default:
                *values << text;
                break;
            }
        }
        if (kindAt >= 0) {
            QString kind = texts.at(kindAt);
            if (kind.isEmpty())
                kind = birthdayAt >= 0 && !texts.at(birthdayAt).isEmpty() ? kBirthdaySolar
                                                                          : kBirthdayNone;
            if (kind != kBirthdaySolar && kind != kBirthdayLunar && kind != kBirthdayNone)
                return fields.at(kindAt).title + u"应为公历、农历或无: "_s + kind;
            (*values)[kindAt] = kind;
        }
        return {};
    };

    // New members touch every index of hy; with the default page cache its pages would be
    // decrypted again and again.
    const store::LargeWriteCache cache(db_, kCacheMiB);
    const StagingTable staging(db_, columns);
    if (!staging.ok()) {
        outcome.failedRow = 2;
        outcome.reason = u"cannot make the staging table"_s;
        return outcome;
    }
    const QString stage =
        u"insert into %1(%2) values(%3)"_s.arg(kStaging, columns, marks.join(u','));
    const QString storeStaged =
        u"insert into main.hy(%1) select %1 from %2 order by rowid"_s.arg(columns, kStaging);
    const QString stagedCard =
        u"select count(*) from %1 where hykh=? collate nocase and hykh<>''"_s.arg(kStaging);

    auto tx = std::make_unique<store::Transaction>(db_);
    int batchStart = 2;
    qint64 inBatch = 0;                           // members stored in the batch's transaction
    QList<std::pair<int, store::Values>> waiting; // spreadsheet row and values, staged
    // Stores the waiting rows, in one statement unless it fails; then one by one, up to the
    // row at fault, which is named in `fault`. False when the staging table cannot be
    // emptied.
    struct Fault {
        int row = 0;
        QString reason;
    };
    const auto flush = [&](Fault& fault) {
        if (waiting.isEmpty())
            return true;
        // A statement that fails leaves nothing of itself.
        if (db_.execute(storeStaged)) {
            inBatch += waiting.size();
        } else if (!db_.inTransaction()) {
            return false; // the failure took the batch with it
        } else {
            for (const auto& [row, values] : waiting) {
                if (!db_.execute(insert, values)) {
                    fault = {row, db_.lastError()};
                    break;
                }
                ++inBatch;
            }
        }
        waiting.clear();
        return db_.execute(u"delete from "_s + kStaging);
    };
    // Each commit is one save of the import, with its audit row: the spreadsheet rows it
    // keeps and the number of members.
    const auto commitBatch = [&](int upTo) {
        if (inBatch > 0 &&
            !store::appendAudit(db_, {.action = u"导入会员"_s,
                                      .table = u"hy"_s,
                                      .row = u"第%1-%2行"_s.arg(batchStart).arg(upTo),
                                      .after = {{u"rows"_s, inBatch}}}))
            return false;
        return tx->commit();
    };
    // Ends the import at `row`, keeping what was stored before it.
    const auto stop = [&](int row, const QString& reason) {
        Fault fault;
        const bool flushed = flush(fault);
        if (fault.row != 0)
            row = fault.row;
        if (flushed && commitBatch(row - 1)) {
            outcome.imported += inBatch;
            outcome.failedRow = row;
        } else {
            tx->rollback();
            outcome.failedRow = batchStart; // the rows of this batch were not kept
        }
        outcome.reason = fault.row != 0 ? fault.reason : reason;
        return outcome;
    };
    // Stores and commits the batch that ends at `row`; the outcome when the import ends there.
    const auto endBatch = [&](int row) -> std::optional<ImportOutcome> {
        Fault fault;
        const bool flushed = flush(fault);
        if (fault.row != 0)
            return stop(fault.row, fault.reason);
        if (!flushed || !commitBatch(row)) {
            tx->rollback();
            outcome.failedRow = batchStart;
            outcome.reason = u"cannot commit"_s;
            return outcome;
        }
        outcome.imported += inBatch;
        inBatch = 0;
        batchStart = row + 1;
        return std::nullopt;
    };
    if (!tx->ok()) {
        outcome.failedRow = 2;
        outcome.reason = u"cannot begin a transaction"_s;
        return outcome;
    }

    QStringList texts;
    store::Values values;
    for (int r = 1; r < lastRow; ++r) {
        const int row = r + 1; // as the spreadsheet numbers it
        if (progress)
            progress(row, lastRow);
        texts.clear();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int column = i < mapping.size() && i < fields.size() ? mapping.at(i) : -1;
            texts << (column >= 0 ? sheet.text(r, column).trimmed() : QString());
        }
        if (const QString wrong = convert(texts, &values); !wrong.isEmpty())
            return stop(row, wrong);
        const QString& card = texts.at(cardAt);
        if (const store::Result checked = checkNewCard(db_, card); !checked)
            return stop(row, checked.message());
        // A row before it in the same batch is not in hy yet.
        const store::Fetched<QVariant> twice = db_.scalar(stagedCard, {card});
        if (!twice)
            return stop(row, store::uniqueCheckFailedMessage(u"会员卡号"_s));
        if (twice->toLongLong() > 0)
            return stop(row, store::duplicateMessage(u"会员卡号"_s, card));
        if (nameAt >= 0)
            if (const store::Result name = store::checkSingleLine(u"会员姓名"_s, texts.at(nameAt));
                !name)
                return stop(row, name.message());
        if (!db_.execute(stage, values))
            return stop(row, db_.lastError());
        waiting.append({row, values});
        if (waiting.size() == kRowsPerCommit) {
            if (std::optional<ImportOutcome> ended = endBatch(row))
                return *ended;
            tx = std::make_unique<store::Transaction>(db_);
            if (!tx->ok()) {
                outcome.failedRow = batchStart;
                outcome.reason = u"cannot begin a transaction"_s;
                return outcome;
            }
        }
    }
    if (std::optional<ImportOutcome> ended = endBatch(lastRow))
        return *ended;
    return outcome;
}

} // namespace members
