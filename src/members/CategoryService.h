// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Money.h"
#include "store/Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace members {

// One card category as stored in `klb`.
struct Category {
    qint64 id = 0;
    QString name; // klb
    // jfbl: yuan spent per point
    store::Money amount = store::Money::fromHundredths(100);
    bool gifts = true;  // lp: points may buy gifts
    bool cash = true;   // xj: points may be paid out as cash
    store::Money lower; // xx: lower points bound for automatic category change
    store::Money upper; // sx: upper points bound
};

// The entry form as the operator filled it in. The numbers stay text so that the service
// decides what is acceptable; empty bounds mean "not set" and are stored as 0.
struct CategoryForm {
    QString name;
    QString amount = QStringLiteral("1");
    bool gifts = true;
    bool cash = true;
    QString lower;
    QString upper;

    // The form showing a stored category, numbers as plain decimal text.
    static CategoryForm of(const Category& category);
};

// Maintenance of the card categories. Every check and write runs here; the windows only
// show the returned message.
class CategoryService {
public:
    explicit CategoryService(store::Database& db) : db_(db) {}

    // All categories in ascending id, or "读取卡类别列表失败!".
    store::Fetched<QList<Category>> list();
    // One category, or "读取卡类别失败!" when it is gone or cannot be read.
    store::Fetched<Category> get(qint64 id);

    // Adds a category; the result carries the message to show on failure.
    store::Result add(const CategoryForm& form);
    // Writes the form back to category `id`; success carries "修改完成!".
    store::Result update(qint64 id, const CategoryForm& form);
    // Deletes category `id`. Members keep the name they hold.
    store::Result remove(qint64 id);

private:
    struct Values {
        QString name;
        store::Money amount;
        store::Money lower;
        store::Money upper;
    };
    store::Result check(const CategoryForm& form, std::optional<qint64> ownId, Values* out);

    store::Database& db_;
};

} // namespace members
