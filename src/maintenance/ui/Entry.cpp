// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/ui/Entry.h"

#include "maintenance/PointsService.h"
#include "maintenance/ui/Actions.h"
#include "platform/Prompt.h"

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

// Asks for confirmation and then for a reason, and only with both runs the points recalculation as
// a busy job and shows its result.
void recalculatePoints(const auth::AppContext& context) {
    if (!platform::ask(u"确定对全部会员进行校正现有积分吗 ?"_s))
        return;
    const std::optional<QString> reason = platform::askReason(u"校正现有积分"_s);
    // Cancelling here is silent, since nothing has been started yet.
    if (!reason)
        return;
    const store::Result done =
        runBusy(context.session, context.parent, u"正在校正现有积分，请稍候……"_s,
                [why = *reason](store::JobControl& job, const Tick& tick) {
                    // The service works on the job's own database, and the reason is captured by
                    // value.
                    return PointsService(job.db()).recalculate(tick, why);
                });
    platform::say(done.message(), platform::defaultTitle(),
                  done ? platform::MessageIcon::Information : platform::MessageIcon::Warning);
}

} // namespace maintenance
