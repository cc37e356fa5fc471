#pragma once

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
    QString name;      // klb
    double amount = 1; // jfbl: yuan spent per point
    bool gifts = true; // lp: points may buy gifts
    bool cash = true;  // xj: points may be paid out as cash
    double lower = 0;  // xx: lower points bound for automatic category change
    double upper = 0;  // sx: upper points bound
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

    // All categories in ascending id; nullopt when they cannot be read.
    std::optional<QList<Category>> list();
    std::optional<Category> get(qint64 id);

    // Adds a category; the result carries the message to show on failure.
    store::Result add(const CategoryForm& form);
    // Writes the form back to category `id`; success carries "修改完成!".
    store::Result update(qint64 id, const CategoryForm& form);
    // Deletes category `id`. Members keep the name they hold.
    store::Result remove(qint64 id);

private:
    struct Values {
        QString name;
        double amount = 1;
        double lower = 0;
        double upper = 0;
    };
    store::Result check(const CategoryForm& form, std::optional<qint64> ownId, Values* out);

    store::Database& db_;
};

} // namespace members
