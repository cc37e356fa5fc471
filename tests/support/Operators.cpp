// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Operators.h"

#include "access/OperatorService.h"

#include <QTest>

namespace testing {

// Builds a complete operator form, with the password repeated as its confirmation, and passes it
// to the service, which writes the new key to id.
qint64 addOperator(store::Database& db, const QString& name, const QList<auth::Right>& rights,
                   const QString& password, const QString& state) {
    auth::OperatorForm form;
    form.name = name;
    form.password = password;
    form.confirmation = password;
    form.state = state;
    // The loop below writes by index, so one false entry per known right must exist first.
    form.permissions = QList<bool>(auth::allRights().size(), false);
    for (const auth::Right right : rights)
        form.permissions[auth::rightIndex(right)] = true;
    qint64 id = 0;
    const store::Result added = auth::OperatorService(db).add(form, &id);
    if (!added.ok()) {
        // Reporting the failure does not leave the function.
        QTest::qFail(qPrintable(QStringLiteral("adding operator: ") + added.message()), __FILE__,
                     __LINE__);
        return 0;
    }
    return id;
}

} // namespace testing
