// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TimedNotice.h"

#include "platform/ui/Widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace platform {

namespace {
// A tool window (narrow title bar) with the hints of the program's fixed windows, or
// without any border.
Qt::WindowFlags flagsFor(bool frameless) {
    const Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
    if (frameless)
        return flags | Qt::FramelessWindowHint;
    // The mask strips the dialog type and keeps only the hints, so the window type comes from
    // Qt::Tool alone.
    return flags | (fixedDialogFlags() & ~Qt::WindowType_Mask);
}
} // namespace

TimedNotice::TimedNotice(const Look& look, QWidget* parent)
    : QWidget(parent, flagsFor(look.frameless)), lifetimeMs_(look.lifetimeMs) {
    // Closing deletes the object, so it must be created with new and not be used once it may have
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(look.title);
    setFixedSize(look.size);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* picture = named<QLabel>(QStringLiteral("图片框1"), this);
    picture->setPixmap(look.picture);
    picture->setGeometry(look.pictureAt);

    auto* text = named<QLabel>(QStringLiteral("标签1"), look.text, this);
    QFont font = text->font();
    font.setPixelSize(look.textPixelSize);
    text->setFont(font);
    text->setGeometry(look.textAt);
}

void TimedNotice::popUpOver(QWidget* over) {
    const QWidget* window = over != nullptr ? over->window() : nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = window != nullptr   ? window->frameGeometry()
                       : screen != nullptr ? screen->availableGeometry()
                                           : QRect(0, 0, 1024, 768);
    // The constructor has fixed the size, so rect() is right even before the first show.
    move(area.center() - rect().center());
    show();
}

void TimedNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The time counts from showing, not from construction, and each further show event starts
    // another timer. With `this` as context, the call is dropped if the notice is deleted earlier.
    QTimer::singleShot(lifetimeMs_, this, &QWidget::close);
}

} // namespace platform
