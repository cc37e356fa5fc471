// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

class QObject;

namespace store {

class Database;
struct Session;

// How a background job stands.
enum class JobEnd {
    Running,     // queued or working
    Finished,    // the work ran to its end; its result was handed over
    Interrupted, // abandoned (cancelled or its context destroyed): nothing was handed over
};

// Whether a job gets a connection of its own before its work starts.
enum class JobConnection {
    Own,  // opened from the session's database path and key
    None, // the work opens what it needs (a restore replacing the file)
};

namespace detail {
struct JobState;
}

// What the work of a job sees on its worker thread.
class JobControl {
public:
    // The job's own connection (closed with JobConnection::None).
    Database& db() { return db_; }
    // True once the job was abandoned. Statements stop by themselves; work between
    // statements (or without any) checks this now and then.
    bool cancelled() const;
    // Hands progress to the job's progress function on the context's thread. `total` 0: the
    // end is unknown. Calls closer together than a repaint are dropped, so an engine
    // progress callback may call this every few thousand steps.
    void progress(qint64 done, qint64 total = 0);

    JobControl(Database& db, std::shared_ptr<detail::JobState> state)
        : db_(db), state_(std::move(state)) {}
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

private:
    Database& db_;
    std::shared_ptr<detail::JobState> state_;
};

// A handle on a job. Copies refer to the same job. Dropping every handle neither waits for
// nor stops the job; destroying its context or cancel() stops it.
class Job {
public:
    Job() = default;
    explicit Job(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}

    bool valid() const { return state_ != nullptr; }
    JobEnd end() const;
    // Abandons the job: a running statement is interrupted (sqlite3_interrupt), a queued job
    // does not start, and neither its result nor further progress is handed over. Returns at
    // once; call it on the context's thread.
    void cancel();
    // Blocks until the worker has let go of the job (for shutdown and tests); false when `ms`
    // passed first. -1: no limit.
    bool wait(int ms = -1) const;

private:
    std::shared_ptr<detail::JobState> state_;
};

// "读取数据失败!": what a job gets when its connection cannot be opened.
QString jobOpenFailedMessage();

using JobProgress = std::function<void(qint64 done, qint64 total)>;

// The untyped core of runInBackground(): `work` runs on the worker thread (with nullptr when
// the connection could not be opened) and returns the call that hands its result over on
// the context's thread.
Job startJob(const Session& session, QObject* context,
             std::function<std::function<void()>(JobControl*)> work, JobProgress progress,
             JobConnection connection);

// Runs `work` (a callable JobControl& -> Result or Fetched<T>) on a worker thread and hands
// its outcome to `done` (callable with that outcome) on the thread of `context` through a
// queued call; the context's thread keeps its event loop, and nothing re-enters it from an
// engine callback. Destroying `context`, or Job::cancel(), abandons the job: its running
// statement is interrupted with sqlite3_interrupt and its outcome is dropped. Progress the
// work reports goes to `progress` the same way.
//
// The job's connection is its own, opened from the session's database path and key; when
// it cannot be opened, `done` gets jobOpenFailedMessage() and `work` does not run. `work`
// must not touch the objects of the context's thread.
template <typename Work, typename Done>
Job runInBackground(const Session& session, QObject* context, Work work, Done done,
                    JobProgress progress = {}, JobConnection connection = JobConnection::Own) {
    using Outcome = std::decay_t<std::invoke_result_t<Work&, JobControl&>>;
    return startJob(
        session, context,
        [work = std::move(work),
         done = std::move(done)](JobControl* control) mutable -> std::function<void()> {
            auto outcome = std::make_shared<Outcome>(
                control != nullptr ? work(*control) : Outcome::failure(jobOpenFailedMessage()));
            return [done, outcome] { done(*outcome); };
        },
        std::move(progress), connection);
}

// For tests: called with every job connection right after it opened, on the worker thread,
// to register a function or a temporary view. Empty: none.
void setJobConnectionHook(std::function<void(Database&)> hook);

// For the end of a test run: waits for the running jobs and ends the idle job threads, so
// that the leak checker finds no thread of ours still ending when it looks.
void endJobThreads();

} // namespace store
