// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Background.h"

#include "store/Database.h"
#include "store/Session.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace store {

namespace detail {

struct JobState {
    // Guards `handle`, `context` and `cancelled` between the worker and the context's thread.
    std::mutex mutex;
    std::function<void()> interrupt; // stops the connection's statement while the work runs
    QObject* context = nullptr;
    bool cancelled = false;
    std::atomic<int> end{int(JobEnd::Running)};
    bool released = false; // the worker has let go of the job
    std::condition_variable releasedChanged;
    QMetaObject::Connection watch; // the context's destroyed signal; context's thread only
    JobProgress progress;          // context's thread only
    QElapsedTimer sinceProgress;   // worker only

    // Interrupts the job; returns false when it had already ended.
    void cancel() {
        const std::lock_guard lock(mutex);
        if (cancelled)
            return;
        cancelled = true;
        context = nullptr;
        if (interrupt)
            interrupt();
    }

    // Queues `call` to the context unless the job was abandoned. The context cannot be
    // destroyed meanwhile: its destroyed signal takes the same lock first, and Qt drops the
    // events still queued for an object it destroys.
    void post(std::function<void()> call, const std::shared_ptr<JobState>& self) {
        const std::lock_guard lock(mutex);
        if (cancelled || context == nullptr)
            return;
        QMetaObject::invokeMethod(
            context,
            [self, call = std::move(call)] {
                if (!self->isCancelled())
                    call();
            },
            Qt::QueuedConnection);
    }

    bool isCancelled() {
        const std::lock_guard lock(mutex);
        return cancelled;
    }
};

} // namespace detail

namespace {

constexpr qint64 kProgressEveryMs = 50;

std::mutex hookMutex;
std::function<void(Database&)>& connectionHook() {
    static std::function<void(Database&)> hook;
    return hook;
}

QThreadPool& jobPool() {
    // Jobs wait on the engine or the disk, not on the processor: more of them than cores
    // may run at once, so that one long count does not hold up the next window's.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8);
        // Idle threads wait for the next job instead of ending after 30 s: a thread that ends
        // while the program itself ends races the leak checker of the test builds, which
        // then gives up with a fatal error.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

bool JobControl::cancelled() const {
    return state_->isCancelled();
}

void JobControl::progress(qint64 done, qint64 total) {
    detail::JobState& s = *state_;
    if (s.sinceProgress.isValid() && s.sinceProgress.elapsed() < kProgressEveryMs)
        return;
    s.sinceProgress.start();
    // Queued to the same object as the result, so it arrives before it.
    s.post(
        [state = state_, done, total] {
            if (state->progress)
                state->progress(done, total);
        },
        state_);
}

JobEnd Job::end() const {
    return state_ ? JobEnd(state_->end.load()) : JobEnd::Finished;
}

void Job::cancel() {
    if (!state_)
        return;
    state_->cancel();
    QObject::disconnect(state_->watch);
}

bool Job::wait(int ms) const {
    if (!state_)
        return true;
    std::unique_lock lock(state_->mutex);
    const auto released = [this] { return state_->released; };
    if (ms < 0) {
        state_->releasedChanged.wait(lock, released);
        return true;
    }
    return state_->releasedChanged.wait_for(lock, std::chrono::milliseconds(ms), released);
}

Job startJob(const Session& session, QObject* context,
             std::function<std::function<void()>(JobControl*)> work, JobProgress progress,
             JobConnection connection) {
    auto state = std::make_shared<detail::JobState>();
    state->context = context;
    state->progress = std::move(progress);
    state->watch = QObject::connect(context, &QObject::destroyed, [state] { state->cancel(); });
    const QString path = session.db != nullptr ? session.db->path() : QString();
    const std::optional<ServerAddress> server =
        session.db != nullptr ? session.db->serverAddress() : std::nullopt;
    const QByteArray key = session.databaseKey;
    const QString actor = session.db != nullptr ? session.db->actor() : QString();

    jobPool().start(
        [state, path, server, key, actor, connection, work = std::move(work)]() mutable {
            Database db;
            std::function<void()> handOver;
            if (!state->isCancelled()) {
                bool usable = true;
                if (connection == JobConnection::Own) {
                    usable = server ? bool(db.openServer(*server, key)) : bool(db.open(path, key));
                    db.setActor(actor); // the job works for the logged-in operator
                    if (usable) {
                        const std::lock_guard lock(hookMutex);
                        if (connectionHook())
                            connectionHook()(db);
                    }
                }
                {
                    const std::lock_guard lock(state->mutex);
                    state->interrupt = db.interrupter();
                    if (state->cancelled && state->interrupt)
                        state->interrupt();
                }
                JobControl control(db, state);
                handOver = work(usable ? &control : nullptr);
                {
                    const std::lock_guard lock(state->mutex);
                    state->interrupt = nullptr;
                }
            }
            db.close();
            state->post(
                [state, handOver = std::move(handOver)] {
                    QObject::disconnect(state->watch);
                    if (handOver)
                        handOver();
                },
                state);
            {
                const std::lock_guard lock(state->mutex);
                state->end = int(state->cancelled ? JobEnd::Interrupted : JobEnd::Finished);
                state->released = true;
            }
            state->releasedChanged.notify_all();
        });
    return Job(state);
}

QString jobOpenFailedMessage() {
    return u"读取数据失败!"_s;
}

void endJobThreads() {
    jobPool().waitForDone();
}

void setJobConnectionHook(std::function<void(Database&)> hook) {
    const std::lock_guard lock(hookMutex);
    connectionHook() = std::move(hook);
}

} // namespace store
