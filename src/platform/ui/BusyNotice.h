#pragma once

#include <QElapsedTimer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace platform {

// A modal progress dialog without a known end, for one long step the program cannot
// divide (a single statement over the whole register). It is shown at once; tick() from
// inside the work lets it turn and the windows repaint, while the user's input waits.
class BusyNotice {
public:
    BusyNotice(QWidget* parent, const QString& text);
    ~BusyNotice();
    BusyNotice(const BusyNotice&) = delete;
    BusyNotice& operator=(const BusyNotice&) = delete;

    void tick();

private:
    QProgressDialog* dialog_ = nullptr;
    QElapsedTimer sinceRepaint_;
};

} // namespace platform
