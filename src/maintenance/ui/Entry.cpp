#include "maintenance/ui/Entry.h"

#include "maintenance/PointsService.h"
#include "platform/Prompt.h"
#include "platform/ui/BusyNotice.h"

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

void recalculatePoints(const auth::AppContext& context) {
    if (!platform::ask(u"确定对全部会员进行校正现有积分吗 ?"_s))
        return;
    store::Result done = store::Result::failure({});
    {
        platform::BusyNotice busy(context.parent, u"正在校正现有积分，请稍候……"_s);
        done = PointsService(*context.session.db).recalculate([&busy] { busy.tick(); });
    }
    platform::say(done.message(), platform::defaultTitle(),
                  done ? platform::MessageIcon::Information : platform::MessageIcon::Warning);
}

} // namespace maintenance
