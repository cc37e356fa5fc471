// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/BusyNotice.h"
#include "store/Background.h"

#include <QEventLoop>
#include <QObject>

#include <optional>
#include <type_traits>

namespace store {

// Runs `work` (JobControl& -> Result or Fetched<T>) as a background job while a busy notice
// with `text` shows over `parent`, and returns its outcome. The windows repaint and the
// notice follows the job's progress meanwhile; the event loop runs here, in the caller,
// never from inside the engine. Input to the program's windows waits until the job ends.
template <typename Work>
auto runWhileBusy(QWidget* parent, const QString& text, const Session& session, Work work,
                  JobConnection connection = JobConnection::Own) {
    using Outcome = std::decay_t<std::invoke_result_t<Work&, JobControl&>>;
    platform::BusyNotice notice(parent, text);
    QEventLoop loop;
    QObject context;
    std::optional<Outcome> outcome;
    runInBackground(
        session, &context, std::move(work),
        [&outcome, &loop](const Outcome& o) {
            outcome = o;
            loop.quit();
        },
        [&notice](qint64 done, qint64 total) { notice.progress(done, total); }, connection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *outcome;
}

} // namespace store
