// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/ui/HelpWindow.h"

#include "help/ui/Pages.h"
#include "platform/ui/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// The pages are compiled into the program's resources from a static library: the linker
// keeps them only when something names them.
static void loadHelpResources() {
    // The macro declares an outside function by name, so it has to stand outside every namespace;
    // within help it would refer to a function of that namespace and fail to link.
    Q_INIT_RESOURCE(help);
}

namespace help {

namespace {

// The item data that holds a page's name, in the result list as in the index tree. Group headings
// carry none, so reading it from them gives an empty string.
constexpr int kPageRole = Qt::UserRole;

QPushButton* button(const QString& objectName, const QString& caption, QWidget* parent) {
    auto* b = platform::named<QPushButton>(objectName, caption, parent);
    // Enter in the search box searches; it never presses a button by accident.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// Builds the widgets, fills the index from pages(), connects the signals and only then opens the
// first page.
HelpWindow::HelpWindow(const QString& page, QWidget* parent) : QDialog(parent) {
    loadHelpResources();
    setObjectName(u"帮助窗口"_s);
    platform::makeFixedDialog(this, u"帮助"_s, QSize(980, 660));

    auto* searchLabel = platform::named<QLabel>(u"搜索标签"_s, u"搜索(&S)："_s, this);
    searchBox_ = platform::named<QLineEdit>(u"搜索编辑框"_s, this);
    searchBox_->setPlaceholderText(u"输入要找的字词后回车"_s);
    searchLabel->setBuddy(searchBox_);
    results_ = platform::named<QListWidget>(u"搜索结果列表框"_s, this);
    results_->setMaximumHeight(130);
    auto* indexLabel = platform::named<QLabel>(u"目录标签"_s, u"目录(&C)："_s, this);
    index_ = platform::named<QTreeWidget>(u"目录树"_s, this);
    index_->setHeaderHidden(true);
    indexLabel->setBuddy(index_);
    QTreeWidgetItem* group = nullptr;
    for (const Page& p : pages()) {
        // A new heading starts whenever the group differs from that of the page before, so the
        // pages of one group must stand together in pages(); a group split in two would get two
        // headings.
        if (group == nullptr || group->text(0) != p.group) {
            group = new QTreeWidgetItem(index_, {p.group});
            // A heading is enabled but not selectable: it can be folded, yet never becomes the
            // selected page.
            group->setFlags(Qt::ItemIsEnabled);
            group->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(group, {p.title});
        item->setData(0, kPageRole, p.name);
    }
    index_->expandAll();

    view_ = platform::named<QTextBrowser>(u"页面浏览框"_s, this);
    // Links between pages are followed inside the view, which also keeps the history for back and
    // forward; external links are not handed to the desktop.
    view_->setOpenLinks(true);
    view_->setOpenExternalLinks(false);

    back_ = button(u"后退按钮"_s, u"← 后退"_s, this);
    back_->setToolTip(u"Alt+←"_s);
    forward_ = button(u"前进按钮"_s, u"前进 →"_s, this);
    forward_->setToolTip(u"Alt+→"_s);
    auto* home = button(u"目录按钮"_s, u"目录(&H)"_s, this);
    auto* close = button(u"退出按钮"_s, u"退出(&X)"_s, this);

    auto* left = new QVBoxLayout;
    left->addWidget(searchLabel);
    left->addWidget(searchBox_);
    left->addWidget(results_);
    left->addWidget(indexLabel);
    left->addWidget(index_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(home);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(view_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addLayout(right, 1);
    index_->setFixedWidth(250);
    searchBox_->setFixedWidth(250);
    results_->setFixedWidth(250);

    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { searchFor(searchBox_->text()); });
    connect(results_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showPage(item->data(kPageRole).toString()); });
    // Activation covers the keyboard, the click covers the mouse. Where the desktop activates on a
    // single click both signals come, and the second finds the page already open in showPage and
    // does nothing.
    connect(results_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showPage(item->data(kPageRole).toString()); });
    connect(index_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // Headings have no page name; without this test a click on one would lead showPage to the
        // index page.
        if (const QString name = item->data(0, kPageRole).toString(); !name.isEmpty())
            showPage(name);
    });
    connect(index_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const QString name = item->data(0, kPageRole).toString(); !name.isEmpty())
            showPage(name);
    });
    connect(back_, &QPushButton::clicked, view_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, view_, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, this,
            [this] { showPage(QString::fromUtf16(kIndexPage)); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Links, back, forward and showPage all change the view's source, so this one connection keeps
    // the index selection and the search mark in step with the page.
    connect(view_, &QTextBrowser::sourceChanged, this,
            [this](const QUrl& url) { pageShown(pageName(url)); });
    connect(view_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(view_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);
    // The view signals only changes of its history, so the state before the first page has to be
    // set by hand.
    back_->setEnabled(false);
    forward_->setEnabled(false);

    // Stays after the connections: the sourceChanged of this first page is what selects it in the
    // index.
    showPage(page);
    view_->setFocus();
}

// A name without a page file falls back to the index. A page already open is not loaded again, so
// it adds no step to the history and gives no sourceChanged.
void HelpWindow::showPage(const QString& name) {
    const QString shown = pageExists(name) ? name : QString::fromUtf16(kIndexPage);
    if (currentPage() != shown)
        view_->setSource(pageUrl(shown));
}

// The view's address is the only record of the open page; no separate field has to be kept in step
// with it.
QString HelpWindow::currentPage() const {
    return pageName(view_->source());
}

void HelpWindow::searchFor(const QString& words) {
    // Kept after the search, because pageShown marks the words on later pages too, until another
    // search replaces them. An empty search clears them and so ends the marking.
    words_ = words.simplified();
    results_->clear();
    const QStringList hits = search(words_);
    for (const QString& name : hits) {
        // The search returns names only; the titles to display come from the page table.
        for (const Page& p : pages()) {
            if (p.name == name) {
                auto* item = new QListWidgetItem(p.title, results_);
                item->setData(kPageRole, name);
            }
        }
    }
    if (hits.isEmpty()) {
        auto* none = new QListWidgetItem(u"没有找到"_s, results_);
        // Without flags the line cannot be selected: it is a message, not a result. The page on
        // view stays as it was.
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    results_->setCurrentRow(0);
    // When the first hit is already open, showPage would do nothing and no sourceChanged would
    // come, so the marking is called directly.
    if (currentPage() == hits.first())
        pageShown(hits.first());
    else
        showPage(hits.first());
}

void HelpWindow::pageShown(const QString& name) {
    // Mark the first place the searched words stand on a page the search found.
    const QString first = words_.split(u' ', Qt::SkipEmptyParts).value(0);
    if (!first.isEmpty() && search(words_).contains(name)) {
        // The view searches onward from the cursor, so it starts from the top to reach the first
        // place. Its default ignores case, as search does.
        view_->moveCursor(QTextCursor::Start);
        view_->find(first);
    }
    // Walks the tree to any depth. The return leaves only the innermost call, but each name stands
    // once in pages(), so no later item takes the selection. Setting the current item raises
    // neither of the connected signals, so this does not lead back to showPage.
    const std::function<void(QTreeWidgetItem*)> select = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (child->data(0, kPageRole).toString() == name) {
                index_->setCurrentItem(child);
                return;
            }
            select(child);
        }
    };
    select(index_->invisibleRootItem());
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // F1 here shows how to use this window (the program's F1 handler leaves it to us).
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        showPage(QString::fromUtf16(kUsagePage));
        return;
    }
    // Exactly Alt: with Shift or Ctrl held as well, the key goes on to QDialog.
    if (event->modifiers() == Qt::AltModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        if (event->key() == Qt::Key_Left)
            view_->backward();
        else
            view_->forward();
        return;
    }
    // Everything else keeps the dialog's own meaning, such as Esc closing the window.
    QDialog::keyPressEvent(event);
}

void openHelp(QWidget* over, const QString& page) {
    // A window that closes by itself (a notice) takes the help window with it: it lives on
    // the heap and is deleted here only when it is still there.
    QPointer<HelpWindow> window =
        new HelpWindow(page.isEmpty() ? QString::fromUtf16(kIndexPage) : page, over);
    // Runs its own event loop until the window closes; `over` may be destroyed meanwhile and takes
    // its child along, which empties the QPointer. The delete below then gets a null pointer and
    // does nothing.
    window->exec();
    delete window.data();
}

} // namespace help
