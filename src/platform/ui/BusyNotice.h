// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

class QProgressDialog;
class QWidget;

namespace platform {

// A modal progress dialog for one long piece of work that runs in the background (a job of
// the store): shown at once, it turns while the event loop runs and the job reports its
// progress; the user's input to other windows waits. Nothing here runs the event loop: the
// caller waits for the job in its own loop, never from inside an engine callback.
class BusyNotice {
public:
    BusyNotice(QWidget* parent, const QString& text);
    ~BusyNotice();
    BusyNotice(const BusyNotice&) = delete;
    BusyNotice& operator=(const BusyNotice&) = delete;

    // Progress of the work; `total` 0: the end is unknown, the bar only turns.
    void progress(qint64 done, qint64 total);
    // The bar turns once (work without a known end). Does not repaint by itself.
    void tick() { progress(0, 0); }

private:
    QProgressDialog* dialog_ = nullptr;
};

} // namespace platform
