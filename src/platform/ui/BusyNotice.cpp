#include "platform/ui/BusyNotice.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace platform {

namespace {

constexpr qint64 kRepaintMs = 50;

} // namespace

BusyNotice::BusyNotice(QWidget* parent, const QString& text)
    : dialog_(new QProgressDialog(text, QString(), 0, 0, parent)) {
    dialog_->setObjectName(QStringLiteral("进度框"));
    dialog_->setWindowTitle(QStringLiteral("请稍候"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setCancelButton(nullptr);
    dialog_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.start();
}

BusyNotice::~BusyNotice() {
    dialog_->close();
    delete dialog_;
}

void BusyNotice::tick() {
    if (sinceRepaint_.elapsed() < kRepaintMs)
        return;
    dialog_->setValue(0); // turns the busy bar
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.restart();
}

} // namespace platform
