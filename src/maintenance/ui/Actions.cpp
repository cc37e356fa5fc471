// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/ui/Actions.h"

#include "access/ui/PermissionGuard.h"
#include "maintenance/BackupService.h"
#include "maintenance/PointsService.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/ui/BusyNotice.h"
#include "store/Database.h"
#include "store/NewDatabase.h"
#include "store/ui/BusyJob.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace maintenance {

namespace {

// Carries out the operator's maintenance commands: backup, restore, clearing points, initialising
// the data and the backup offered at closing. A command collects its confirmations, file, reason
// and password first, so that cancelling leaves the data untouched, and then does the work and
// tells the outcome. Backups read through a job's own connection, while the steps that change the
// live data use the session's main one. One program-wide set of hooks, kept in a function-local
// static, says what follows an exchanged or lost database: a new login or the program's end.
ProgramHooks& hooks() {
    static ProgramHooks installed;
    return installed;
}

// The database password of this data home; tells the operator when Config.ini holds an
// unusable one.
std::optional<QByteArray> password(const store::Session& session) {
    // An empty answer means the operator has already been told, so callers just return without a
    // message of their own.
    const store::Fetched<QByteArray> found = session.databaseKey;
    if (!found) {
        platform::say(found.message(), u"错误信息"_s, platform::MessageIcon::Critical);
        return std::nullopt;
    }
    return *found;
}

void warn(const QString& text) {
    platform::say(text, platform::defaultTitle(), platform::MessageIcon::Warning);
}

// Without the database the program cannot go on.
void endWhenClosed(const store::Session& session) {
    if (session.db->isOpen())
        return;
    platform::say(u"数据库打开失败!"_s, u"错误信息"_s, platform::MessageIcon::Critical);
    endProgram();
}

// Appends the suffix only when the name has none: "shop" becomes "shop.bak", while "shop.bak" and
// "shop.v2" stay as typed.
QString withSuffix(const QString& path, const QString& suffix) {
    return QFileInfo(path).suffix().isEmpty() ? path + u'.' + suffix : path;
}

} // namespace

// The replaced hooks are moved out before the new ones go in, so a caller can keep the answer and
// install it again later.
ProgramHooks installProgramHooks(ProgramHooks next) {
    ProgramHooks previous = std::move(hooks());
    hooks() = std::move(next);
    return previous;
}

void endProgram() {
    // An empty std::function throws when called, hence the test before the call.
    if (hooks().end)
        hooks().end();
}

void backUp(const auth::AppContext& context) {
    const store::Session& session = context.session;
    // The backup keeps its right wherever it is started from (the clean-up window too).
    if (!auth::checkPermission(session, auth::Right::Backup, context.parent))
        return;
    const QString suggested = session.home.path(manualBackupName(session.now().date()));
    const QString chosen =
        platform::prompt().saveFile(u"数据备份"_s, suggested, u"备份文件(*.bak)"_s);
    if (chosen.isEmpty())
        return;
    const std::optional<QByteArray> key = password(session);
    if (!key)
        return;
    const QString target = withSuffix(chosen, u"bak"_s);
    // The job captures the key and the target by reference; both live until runBusy has handed
    // back the result.
    const store::Result done =
        runBusy(session, context.parent, u"正在备份数据库，请稍候……"_s,
                [&](store::JobControl& job, const Tick& tick) {
                    return BackupService(job.db(), *key).backUp(target, tick);
                });
    if (done)
        platform::say(done.message());
    else
        warn(done.message());
}

void restore(const auth::AppContext& context, RestoreFrom from) {
    const store::Session& session = context.session;
    if (!platform::ask(u"数据恢复将覆盖当前数据库，用户名和密码也将恢复上次备份时的状态！"
                       "\r\n\r\n确定要进行数据恢复吗？"_s,
                       u"警告！"_s))
        return;
    // The choice sets the dialog's folder and filter here, and later tells prepareRestore which
    // kind of file it is given.
    const bool archive = from == RestoreFrom::AutomaticBackup;
    const QString chosen =
        archive
            ? platform::prompt().openFile(u"数据恢复[自动备份的文件]"_s, session.home.backupDir(),
                                          u"自动备份文件(*.dll)"_s)
            : platform::prompt().openFile(u"数据恢复"_s, session.home.dir(), u"备份文件(*.bak)"_s);
    if (chosen.isEmpty())
        return;
    const std::optional<QByteArray> key = password(session);
    if (!key)
        return;
    // The copy and its proof run away from the windows and leave the open database alone;
    // the exchange, which closes and opens the main connection, runs here.
    BackupService service(*session.db, *key);
    const store::Fetched<QString> candidate = runBusy(
        session, context.parent, u"正在恢复数据，请稍候……"_s,
        [&](store::JobControl&, const Tick& tick) {
            return service.prepareRestore(chosen, archive, tick);
        },
        store::JobConnection::None);
    // A failed preparation skips the exchange and passes its own failure on, so both steps share
    // the error handling below.
    const store::Result done = candidate ? service.exchange(*candidate) : candidate.result();
    if (!done) {
        warn(done.message());
        // A failure that leaves the connection open lets the program carry on; only a closed
        // database ends it.
        endWhenClosed(session);
        return;
    }
    platform::say(done.message(), u"OK"_s);
    // The operators and passwords are now those of the backup, so the present login no longer
    // counts.
    if (hooks().relogin)
        hooks().relogin();
}

void clearPoints(const auth::AppContext& context) {
    if (!platform::ask(u"确定对全部会员进行积分清零吗 ?"_s))
        return;
    // No value means the reason was not given, and the points stay as they are.
    const std::optional<QString> reason = platform::askReason(u"积分清零"_s);
    if (!reason)
        return;
    const store::Result done = PointsService(*context.session.db).clearAll(*reason);
    if (done)
        platform::say(done.message());
    else
        warn(done.message());
}

void initialiseData(const auth::AppContext& context) {
    const store::Session& session = context.session;
    if (!platform::ask(u"数据初始化将删除全部会员、会员卡类别、积分历史、消费记录、礼品及挂失记录，"
                       "操作员、店铺设置、升级规则和列表设置保留。\r\n初始化前将自动备份当前数据。"
                       "\r\n\r\n确定要进行数据初始化吗？"_s,
                       u"警告！"_s))
        return;
    // Taken once, so that the check of balances, the backup and the initialisation agree on the
    // day. Begun at 23:59 on 31 March and confirmed after midnight, all three still work with 31
    // March.
    const QDateTime now = session.now();
    // Balances and count-card uses are money owed to the members: the initialisation keeps
    // them, but goes on over them only when the operator says so a second time.
    const store::Fetched<std::optional<WalletLiability>> owed =
        PointsService(*session.db).walletOutstanding(now.date());
    // Two levels of answer: a failed query stops here, whereas a successful one with an empty
    // optional means nothing is owed.
    if (!owed) {
        warn(owed.message());
        return;
    }
    // True as soon as something is owed, but it reaches initialise() only after the operator has
    // agreed to the question below. With nothing owed it stays false and no second question is
    // asked.
    const bool confirmed = owed->has_value();
    if (confirmed &&
        !platform::ask(u"尚有会员储值或计次卡未用完：\r\n"_s + (*owed)->text() +
                           u"\r\n\r\n数据初始化不删除储值和计次卡，但将删除这些会员的资料，"
                           "他们将无法再使用这些余额。\r\n\r\n仍要进行数据初始化吗？"_s,
                       u"警告！"_s)) {
        platform::say(u"会员储值或计次卡未用完，数据未初始化。"_s);
        return;
    }
    const std::optional<QString> reason = platform::askReason(u"数据初始化"_s);
    if (!reason)
        return;
    const std::optional<QByteArray> key = password(session);
    if (!key)
        return;
    // The backup must succeed before anything is deleted. On success its message is the path of
    // the archive, shown at the end.
    const store::Result saved = runBusy(
        session, context.parent, u"正在初始化数据，请稍候……"_s,
        [&](store::JobControl& job, const Tick& tick) {
            return BackupService(job.db(), *key).backUpAutomatically(session.home, now, tick);
        });
    // Only a starting value: it is replaced when the backup succeeded, and the check of the backup
    // returns before it could be read otherwise.
    store::Result done = store::Result::failure({});
    if (saved) {
        // The block limits the notice's lifetime, so it is gone before a message box opens. This
        // step uses the main connection directly, not a background job.
        platform::BusyNotice busy(context.parent, u"正在初始化数据，请稍候……"_s);
        done = PointsService(*session.db).initialise(now.date(), confirmed, *reason);
    }
    if (!saved) {
        warn(u"备份失败！数据未初始化。"_s);
        return;
    }
    if (done)
        platform::say(done.message() + u"\r\n原有数据已备份到："_s +
                      QDir::toNativeSeparators(saved.message()));
    else
        warn(done.message());
}

// False covers a refusal, an unusable password and a failed backup alike; the last two have been
// reported by then.
bool offerAutomaticBackup(const store::Session& session, QWidget* parent) {
    if (!platform::ask(u"是否进行数据备份 ？\r\n强烈建议每天至少做一次数据备份。"_s))
        return false;
    const std::optional<QByteArray> key = password(session);
    if (!key)
        return false;
    const QDateTime now = session.now();
    const store::Result done = runBusy(
        session, parent, u"正在备份数据库，请稍候……"_s,
        [&](store::JobControl& job, const Tick& tick) {
            return BackupService(job.db(), *key).backUpAutomatically(session.home, now, tick);
        });
    if (!done) {
        warn(done.message());
        return false;
    }
    return true;
}

} // namespace maintenance
