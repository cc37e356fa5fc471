#include "access/ui/PermissionGuard.h"

#include "access/Permissions.h"
#include "access/ui/PermissionNotice.h"
#include "access/ui/Pictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace auth {

PermissionNotice::PermissionNotice(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("权限提示"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(" 会员积分管理系统"));
    setFixedSize(319, 127);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("图片框1"));
    picture->setPixmap(pictures::warning(32));
    picture->setGeometry(40, 46, 32, 32);

    auto* text = new QLabel(QStringLiteral("您没有此操作权限!"), this);
    text->setObjectName(QStringLiteral("标签1"));
    QFont font = text->font();
    font.setPixelSize(16);
    text->setFont(font);
    text->setGeometry(88, 46, 210, 32);

    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(lifetimeMs);
    connect(timer, &QTimer::timeout, this, &QWidget::close);
    timer->start();
}

bool checkPermission(const store::Session& session, int number, QWidget* parent) {
    if (session.db != nullptr && hasPermission(*session.db, session.operatorName, number))
        return true;
    auto* notice = new PermissionNotice(parent);
    const QWidget* over = parent != nullptr ? parent->window() : nullptr;
    const QRect area = over != nullptr ? over->frameGeometry()
                       : QGuiApplication::primaryScreen() != nullptr
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
    notice->move(area.center() - notice->rect().center());
    notice->show();
    return false;
}

} // namespace auth
