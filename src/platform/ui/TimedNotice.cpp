#include "platform/ui/TimedNotice.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace platform {

namespace {
Qt::WindowFlags flagsFor(bool frameless) {
    Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
    if (frameless)
        return flags | Qt::FramelessWindowHint;
    return flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}
} // namespace

TimedNotice::TimedNotice(const Look& look, QWidget* parent)
    : QWidget(parent, flagsFor(look.frameless)), lifetimeMs_(look.lifetimeMs) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(look.title);
    setFixedSize(look.size);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("图片框1"));
    picture->setPixmap(look.picture);
    picture->setGeometry(look.pictureAt);

    auto* text = new QLabel(look.text, this);
    text->setObjectName(QStringLiteral("标签1"));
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
    move(area.center() - rect().center());
    show();
}

void TimedNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(lifetimeMs_, this, &QWidget::close);
}

} // namespace platform
