// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DatabaseOpening.h"

#include "platform/DataHome.h"
#include "platform/Prompt.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/Upgrade.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace app {

// Opens the database at program start and brings an old one up to date, reporting problems in
// message boxes. openAtStartup() tells its caller whether the database is open; upgradeIfOld()
// works on an opened one and returns nothing, so a failed plan or upgrade is known only from its
// message.
bool openAtStartup(store::Database& db, const platform::DataHome& home,
                   const QByteArray& password) {
    // A server has no local file to look for; otherwise a missing file gets its own message before
    // any attempt to open it.
    if (!store::homeUsesServer(home) && !QFileInfo(home.databasePath()).isFile()) {
        platform::say(u"启动失败：指定数据库未找到，重新安装本系统可修复此错误。"_s, u"错误信息"_s,
                      platform::MessageIcon::Critical);
        return false;
    }
    const store::Result opened = store::openHomeDatabase(db, home, password);
    if (!opened) {
        platform::say(opened.message(), platform::defaultTitle(), platform::MessageIcon::Critical);
        return false;
    }
    return true;
}

void upgradeIfOld(store::Database& db) {
    const store::Fetched<store::UpgradePlan> plan = store::planUpgrade(db);
    if (!plan) {
        platform::say(plan.message(), platform::defaultTitle(), platform::MessageIcon::Warning);
        return;
    }
    if (!plan->needed())
        return;
    // Only a 1.06 database is announced and confirmed; other upgrades stay silent unless they
    // fail.
    if (plan->from106)
        platform::say(u"当前数据库版本1.06，系统将自动升级到最新版本2.0。"_s, u"升级提示"_s);
    const store::Result upgraded = store::upgradeDatabase(db);
    if (!upgraded)
        platform::say(upgraded.message(), platform::defaultTitle(),
                      platform::MessageIcon::Critical);
    else if (plan->from106)
        platform::say(u"数据库升级成功！"_s, u"成功"_s);
}

} // namespace app
