// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace platform {

// A small always-on-top window with a picture and one line of text, on a light grey
// background, that closes and deletes itself a fixed time after it is shown.
class TimedNotice : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString title;
        QSize size;
        bool frameless = false; // else a narrow tool title bar
        QPixmap picture;
        QRect pictureAt;
        QString text;
        int textPixelSize = 16;
        QRect textAt;
        int lifetimeMs = 1000;
    };

    TimedNotice(const Look& look, QWidget* parent = nullptr);

    // Shows the notice centred over the window of `over`, or on the screen without one.
    void popUpOver(QWidget* over);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int lifetimeMs_;
};

} // namespace platform
