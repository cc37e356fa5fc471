// SPDX-License-Identifier: GPL-3.0-or-later
#include "audit/ui/ChainCheck.h"

#include "access/Permissions.h"
#include "audit/AuditLog.h"
#include "platform/Prompt.h"

using namespace Qt::Literals::StringLiterals;

namespace audit {

// Joins the right check, the background job and the warning: the first callback walks the chain on
// the job's database and polls for cancellation, the second receives the notice and shows it when
// it is not empty.
store::Job checkChainAfterLogin(const store::Session& session, QObject* context) {
    if (!auth::hasPermission(*session.db, session.operatorName, auth::Right::AuditLog))
        return {};
    return store::runInBackground(
        session, context,
        [](store::JobControl& job) {
            return chainNotice(job.db(), [&job] { return job.cancelled(); });
        },
        [](const store::Fetched<QString>& notice) {
            if (notice && !notice->isEmpty())
                platform::say(*notice, u"操作日志"_s, platform::MessageIcon::Warning);
        });
}

} // namespace audit
