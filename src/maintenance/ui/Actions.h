// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"
#include "maintenance/DatabaseFile.h"
#include "store/ui/BusyJob.h"

#include <functional>

namespace maintenance {

// What the running program does when its database was exchanged under it. The main
// window installs them; without them nothing happens (tests record them instead).
struct ProgramHooks {
    // A new login against the operators now in the database; the program ends when
    // nobody logs in.
    std::function<void()> relogin;
    // The database could not be opened again: the program cannot go on.
    std::function<void()> end;
};
// Runs `work` with a tick that turns the busy bar, as a background job behind a busy notice
// over `parent`: the windows repaint meanwhile and the engine never runs the event loop.
// With a connection of its own (`Own`) the job backs up through it, so the main connection
// is not shared between threads.
template <typename Work>
auto runBusy(const store::Session& session, QWidget* parent, const QString& text, Work work,
             store::JobConnection connection = store::JobConnection::Own) {
    return store::runWhileBusy(
        parent, text, session,
        [work = std::move(work)](store::JobControl& control) {
            return work(control, Tick([&control] { control.progress(0); }));
        },
        connection);
}

// Installs `hooks` and answers the ones they replace.
ProgramHooks installProgramHooks(ProgramHooks hooks);
// Runs the installed `end` hook.
void endProgram();

// "数据备份": the permission check of 数据备份, the save dialog, then a copy of the
// database to the chosen file.
void backUp(const auth::AppContext& context);

// "数据恢复" (a .bak file) and "数据恢复[自动备份的文件]" (an archive of Backup/): the
// warning, the file dialog, the restore and, after it, a new login.
enum class RestoreFrom { BackupFile, AutomaticBackup };
void restore(const auth::AppContext& context, RestoreFrom from);

// "积分手工清零".
void clearPoints(const auth::AppContext& context);

// "数据初始化": after the warning and an automatic backup, the database goes back to the
// contents of a new one; operators and settings stay.
void initialiseData(const auth::AppContext& context);

// The automatic backup offered when the program closes: the question, then the archive in
// Backup/. True when an archive was written (the caller shows the short notice); a failure
// is told here.
bool offerAutomaticBackup(const store::Session& session, QWidget* parent);

} // namespace maintenance
