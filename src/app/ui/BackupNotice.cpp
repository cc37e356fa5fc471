#include "app/ui/BackupNotice.h"

#include "app/ui/Pictures.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace app {

BackupNotice::BackupNotice(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(u"备份提示"_s);
    setWindowTitle(u" 提示"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(299, 80);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);

    auto* image = new QLabel(this);
    image->setObjectName(u"图片框1"_s);
    image->setGeometry(16, 16, 48, 48);
    image->setPixmap(picture(Picture::Backup, 48));

    auto* text = new QLabel(u"自动备份完成！"_s, this);
    text->setObjectName(u"标签1"_s);
    QFont f = text->font();
    f.setPixelSize(18);
    text->setFont(f);
    text->setGeometry(80, 16, 200, 48);

    auto* timer = new QTimer(this);
    timer->setObjectName(u"时钟1"_s);
    timer->setInterval(500);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QWidget::close);
}

BackupNotice* BackupNotice::popUp(QWidget* parent) {
    auto* notice = new BackupNotice(parent);
    if (const QScreen* screen = notice->screen()) {
        const QRect area = screen->availableGeometry();
        notice->move(area.center() - notice->rect().center());
    }
    notice->show();
    return notice;
}

void BackupNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (auto* timer = findChild<QTimer*>(u"时钟1"_s))
        timer->start();
}

} // namespace app
