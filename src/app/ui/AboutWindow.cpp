// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/AboutWindow.h"

#include "platform/Desktop.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Widgets.h"

#include <QLabel>
#include <QPalette>

using namespace Qt::Literals::StringLiterals;

namespace app {

QString AboutWindow::webAddress() {
    return u"https://hyjf.example.org/"_s;
}

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(u"关于"_s);
    // The size is fixed, so everything below is placed by hand: the picture ends at x = 148, and
    // the text column runs from 168 to 408.
    platform::makeFixedDialog(this, u"关于"_s, QSize(421, 233));

    auto* image = platform::named<QLabel>(u"图片框1"_s, this);
    image->setGeometry(20, 40, 128, 128);
    image->setPixmap(platform::picture(platform::Picture::Product, 128));

    auto* name = platform::named<QLabel>(u"产品名称标签"_s, u"会员积分管理系统"_s, this);
    QFont big = name->font();
    // A pixel size keeps the name within its 36-pixel row, whatever the font's point size.
    big.setPixelSize(24);
    big.setBold(true);
    name->setFont(big);
    // palette() gives the current colours to copy; only setPalette() puts the changed copy into
    // effect.
    QPalette red = name->palette();
    red.setColor(QPalette::WindowText, QColor(220, 0, 0));
    name->setPalette(red);
    name->setGeometry(168, 40, 240, 36);

    auto* version = platform::named<QLabel>(u"版本号标签"_s,
                                            u"版本号："_s + QStringLiteral(HYJF_VERSION), this);
    version->setGeometry(168, 90, 240, 22);

    auto* maker = platform::named<QLabel>(u"制作者标签"_s, u"制作：会员积分系统开发组"_s, this);
    maker->setGeometry(168, 116, 240, 22);

    // Both %1 marks take the same address, so the link's target and its visible text agree.
    auto* link =
        platform::named<QLabel>(u"网址标签"_s, u"<a href=\"%1\">%1</a>"_s.arg(webAddress()), this);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this on, QLabel would open the link itself and not emit linkActivated, so the handler
    // below, which goes through platform::desktop(), would not run.
    link->setOpenExternalLinks(false);
    link->setGeometry(168, 142, 240, 22);

    auto* licence =
        platform::named<QLabel>(u"许可证标签"_s, u"许可证：GNU GPL 第 3 版或更高版本"_s, this);
    licence->setGeometry(168, 168, 240, 22);
    connect(link, &QLabel::linkActivated, this,
            [](const QString& url) { platform::desktop().openUrl(url); });
}

} // namespace app
