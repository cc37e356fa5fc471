// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/MainWindow.h"

#include "access/Permissions.h"
#include "app/StatusText.h"
#include "app/ui/Features.h"
#include "app/ui/Hooks.h"
#include "platform/Desktop.h"
#include "platform/Prompt.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/Widgets.h"
#include "store/Database.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

// The commands placed by `place` (a menu or toolbar place), in their order: by group,
// then order; equal places keep the order of the table. Each comes with the group it
// stands in, so the caller can put separators between groups.
template <typename Place>
QList<std::pair<qsizetype, int>> ordered(const auth::Commands& commands, Place place) {
    struct Entry {
        qsizetype index;
        int group;
        int order;
    };
    QList<Entry> entries;
    // `place` answers an optional; a command without a place of this kind is left out.
    for (qsizetype i = 0; i < commands.size(); ++i)
        if (const auto at = place(commands.at(i)))
            entries.append({i, at->group, at->order});
    // Group decides first, then order: (1, 20), (2, 10), (1, 10) becomes (1, 10), (1, 20), (2,
    // 10). The sort must be stable, or commands with equal places could change position.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.group, a.order) < std::tie(b.group, b.order);
    });
    QList<std::pair<qsizetype, int>> out;
    for (const Entry& e : entries)
        out.append({e.index, e.group});
    return out;
}

// A blank name means the data home's logo. An absolute path is used as it stands, and a relative
// one is looked up under the data home.
QString resolvePicturePath(const platform::DataHome& home, const QString& named) {
    if (named.trimmed().isEmpty())
        return home.logoPath();
    const QString path = QDir::fromNativeSeparators(named.trimmed());
    return QFileInfo(path).isAbsolute() ? path : home.path(path);
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setObjectName(u"图片框1"_s);
    // Ignored lets the layout give the box whatever space is left, without regard to its size
    // hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The larger scale factor wins, so no side stays uncovered. An 800 × 600 picture in a 1000 ×
    // 600 box becomes 1000 × 750; its top lands at (600 - 750) / 2 = -75, and 75 pixels are cut
    // off above and below.
    const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                       scaled);
    p.drawPixmap(target, picture_);
}

QString MainWindow::menuTitle(auth::Menu menu) {
    switch (menu) {
    case auth::Menu::System:
        return u"系统设置(&U)"_s;
    case auth::Menu::Cards:
        return u"会员卡管理(&P)"_s;
    case auth::Menu::Business:
        return u"基本业务(&D)"_s;
    case auth::Menu::Reports:
        return u"查询报表(&R)"_s;
    case auth::Menu::Gifts:
        return u"礼品管理(&S)"_s;
    case auth::Menu::Messages:
        return u"短信(&E)"_s;
    case auth::Menu::Help:
        return u"帮助(&H)"_s;
    }
    // Reached only by a value outside the cases above; leaving out a default lets the compiler
    // warn when a new menu has no caption.
    return {};
}

MainWindow::MainWindow(std::unique_ptr<store::Database> db, const platform::DataHome& home,
                       const ShopSettings& settings, QWidget* parent)
    : MainWindow(std::move(db), home, settings, featureCommands(), parent) {}

// The build steps read commands_, settings_ and home_, so these are set in the initialiser list.
// The operator and the database key arrive later through their setters.
MainWindow::MainWindow(std::unique_ptr<store::Database> db, const platform::DataHome& home,
                       const ShopSettings& settings, auth::Commands commands, QWidget* parent)
    : QMainWindow(parent), db_(std::move(db)), commands_(std::move(commands)), home_(home),
      settings_(settings) {
    setObjectName(u"主窗口"_s);
    setWindowTitle(mainCaption(settings_));
    resize(1024, 768);

    buildMenus();
    buildToolbar();
    // The box must exist before loadPicture(), which hands it the image.
    pictureBox_ = new PictureBox(this);
    setCentralWidget(pictureBox_);
    loadPicture();
    buildStatusBar();
}

// This body runs before the members and child widgets are destroyed. The children go last, in the
// QWidget base, when db_ is already freed, so their destructors must not use the database.
MainWindow::~MainWindow() {
    if (db_)
        db_->close();
}

void MainWindow::buildMenus() {
    // The order of this array is the order of the menu bar.
    const auth::Menu menus[] = {auth::Menu::System,  auth::Menu::Cards, auth::Menu::Business,
                                auth::Menu::Reports, auth::Menu::Gifts, auth::Menu::Messages,
                                auth::Menu::Help};
    for (const auth::Menu which : menus) {
        const auto items = ordered(commands_, [which](const auth::Command& c) {
            return c.menu && c.menu->menu == which ? c.menu : std::nullopt;
        });
        // A menu without commands is not created at all.
        if (items.isEmpty())
            continue;
        QMenu* menu = menuBar()->addMenu(menuTitle(which));
        menu->setObjectName(menuTitle(which));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const qsizetype index = items.at(i).first;
            // A separator goes only between neighbours of different groups: groups 1, 1, 2 give
            // one, before the third item.
            if (i > 0 && items.at(i).second != items.at(i - 1).second)
                menu->addSeparator();
            const QString& caption = commands_.at(index).caption;
            QAction* action = menu->addAction(caption);
            action->setObjectName(caption);
            // The action keeps an index into commands_, which must therefore not be reordered or
            // shortened after construction. context() is called at the click, so the command gets
            // the operator and key of that moment.
            connect(action, &QAction::triggered, this,
                    [this, index] { auth::runCommand(commands_.at(index), context()); });
        }
    }
}

void MainWindow::buildToolbar() {
    auto* bar = platform::named<QToolBar>(u"工具条1"_s, this);
    bar->setWindowTitle(u"工具条1"_s);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(48, 48));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Otherwise a right click would bring up QMainWindow's own menu, from which the toolbar can be
    // hidden.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bar);
    const auto buttons = ordered(commands_, [](const auth::Command& c) { return c.toolbar; });
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const qsizetype index = buttons.at(i).first;
        if (i > 0 && buttons.at(i).second != buttons.at(i - 1).second)
            bar->addSeparator();
        // Dereferencing is allowed because ordered() returned only commands that have a toolbar
        // place.
        const auth::ToolPlace& button = *commands_.at(index).toolbar;
        QAction* action =
            bar->addAction(QIcon(platform::picture(button.picture, 48)), button.caption);
        connect(action, &QAction::triggered, this,
                [this, index] { auth::runCommand(commands_.at(index), context()); });
    }
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"状态条1"_s);
    bar->setSizeGripEnabled(true);

    operatorPanel_ = platform::named<QLabel>(u"操作员面板"_s, bar);
    operatorPanel_->setFixedWidth(150);
    bar->addWidget(operatorPanel_);

    marqueeFrame_ = platform::named<QFrame>(u"外形框1"_s, bar);
    marqueeFrame_->setFixedWidth(400);
    marqueeFrame_->setFrameShape(QFrame::NoFrame);
    // The label is a child of the frame but in no layout: the frame clips it, and tickMarquee()
    // can move it freely.
    marqueeLabel_ = platform::named<QLabel>(u"移动标签"_s, settings_.scrollText, marqueeFrame_);
    QPalette red = marqueeLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    marqueeLabel_->setPalette(red);
    // No layout sizes the label, so it must be fitted to its text here; nextMarqueeX() uses that
    // width to tell when the text has left.
    marqueeLabel_->adjustSize();
    // The text starts just outside the 400-pixel frame and enters from the right.
    marqueeLabel_->move(400, 0);
    bar->addWidget(marqueeFrame_);

    clockPanel_ = platform::named<QLabel>(u"时钟面板"_s, bar);
    clockPanel_->setFixedWidth(300);
    bar->addWidget(clockPanel_);
    // The frame has no layout to give it a height, so it takes the clock panel's.
    marqueeFrame_->setFixedHeight(clockPanel_->sizeHint().height());

    clockTimer_ = platform::named<QTimer>(u"时钟1"_s, this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &MainWindow::tickClock);
    clockTimer_->start();
    // Fills the panel at once instead of leaving it blank for the first second.
    tickClock();

    marqueeTimer_ = platform::named<QTimer>(u"时钟2"_s, this);
    // One pixel every 20 ms is about 50 pixels a second, so the text's left edge crosses the frame
    // in some 8 seconds.
    marqueeTimer_->setInterval(20);
    connect(marqueeTimer_, &QTimer::timeout, this, &MainWindow::tickMarquee);
    marqueeTimer_->start();
}

void MainWindow::loadPicture() {
    // A missing or unreadable picture leaves the box empty without a word.
    QImageReader reader(resolvePicturePath(home_, settings_.backgroundPicture));
    // Applies the orientation stored in the image's metadata, such as a photograph taken sideways.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    pictureBox_->setPicture(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void MainWindow::tickClock() {
    clockPanel_->setText(clockText(QDateTime::currentDateTime()));
}

void MainWindow::tickMarquee() {
    const int frameHeight = marqueeFrame_->height();
    // Worked out on each tick, so the text stays centred if either height changes.
    const int y = (frameHeight - marqueeLabel_->height()) / 2;
    marqueeLabel_->move(
        nextMarqueeX(marqueeLabel_->x(), marqueeLabel_->width(), marqueeFrame_->width()), y);
}

// Sessions made from now on carry this name; those already handed out keep the earlier one.
void MainWindow::setOperator(const QString& name) {
    operator_ = name;
    if (db_)
        db_->setActor(name); // the audit log names whoever works at the counter
    operatorPanel_->setText(u" 操作员："_s + name);
}

// The session is a snapshot of operator, key and home, but its database pointer is only borrowed:
// it must not be used after this window is gone.
store::Session MainWindow::session() const {
    store::Session s;
    s.db = db_.get();
    s.databaseKey = databaseKey_;
    s.operatorName = operator_;
    s.home = home_;
    return s;
}

auth::AppContext MainWindow::context() {
    return {.session = session(),
            .prompt = &platform::prompt(),
            .desktop = &platform::desktop(),
            .parent = this};
}

// Refusing the question leaves the window and its timers running.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!platform::ask(u"确定要退出本系统吗？"_s, u"询问"_s)) {
        event->ignore();
        return;
    }
    // The open check must come before hasPermission(), which is handed the database.
    if (db_ && db_->isOpen() && auth::hasPermission(*db_, operator_, auth::Right::Backup))
        offerAutomaticBackup(session(), this);
    // Stopped only after the backup offer, so the clock and the scrolling text keep moving while
    // its notice is waited for.
    clockTimer_->stop();
    marqueeTimer_->stop();
    event->accept();
}

} // namespace app
