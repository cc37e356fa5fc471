// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/BusyNotice.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>

namespace platform {

namespace {

// Shows a modal progress bar from construction to destruction, scaling the work done onto 1000
// steps, since byte counts can exceed the int range the dialog takes.
constexpr int kSteps = 1000;

} // namespace

BusyNotice::BusyNotice(QWidget* parent, const QString& text)
    : dialog_(new QProgressDialog(text, QString(), 0, 0, parent)) {
    dialog_->setObjectName(QStringLiteral("进度框"));
    dialog_->setWindowTitle(QStringLiteral("请稍候"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setCancelButton(nullptr);
    dialog_->show();
    // Shown before the work begins; the work itself runs elsewhere.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyNotice::~BusyNotice() {
    dialog_->close();
    delete dialog_;
}

void BusyNotice::progress(qint64 done, qint64 total) {
    if (total <= 0) {
        if (dialog_->maximum() != 0)
            dialog_->setRange(0, 0);
        dialog_->setValue(0); // turns the busy bar
        return;
    }
    if (dialog_->maximum() != kSteps)
        dialog_->setRange(0, kSteps);
    // total is above 0 here, so clamp has a valid range and the division is defined; 300 of 1200
    // gives 250, and 1300 of 1200 stays at 1000.
    dialog_->setValue(int(std::clamp<qint64>(done, 0, total) * kSteps / total));
}

} // namespace platform
