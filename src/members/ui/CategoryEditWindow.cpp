// SPDX-License-Identifier: GPL-3.0-or-later
#include "members/ui/CategoryEditWindow.h"

#include "members/ui/CategoryFormBox.h"
#include "platform/Prompt.h"
#include "platform/ui/EnterKey.h"
#include "platform/ui/Widgets.h"
#include "store/Database.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace members {

// Reads the category while constructing, so the form is filled, or disabled, before the caller
// runs exec(). The id is kept for save().
CategoryEditWindow::CategoryEditWindow(const store::Session& session, qint64 id, QWidget* parent)
    : QDialog(parent), session_(session), service_(*session.db), id_(id) {
    platform::makeFixedDialog(this, u"修改卡类别"_s, QSize(367, 388));

    form_ = new CategoryFormBox(this);
    save_ = platform::named<QPushButton>(u"保存超级按钮"_s, u"保存"_s, this);
    exit_ = platform::named<QPushButton>(u"退出超级按钮"_s, u"退出"_s, this);
    save_->setAutoDefault(false);
    exit_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(form_, 1);
    layout->addLayout(buttons);

    // The form sets the tab order among its own boxes; this carries the chain on from its last one
    // to the buttons.
    setTabOrder(form_->lastControl(), save_);
    setTabOrder(save_, exit_);

    connect(save_, &QPushButton::clicked, this, &CategoryEditWindow::save);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);

    // The result is declared in the condition, which keeps it in scope in the else branch, where
    // its message is needed.
    if (const store::Fetched<Category> category = service_.get(id_)) {
        form_->setForm(CategoryForm::of(*category));
    } else {
        // Nothing to edit: the row is gone or cannot be read.
        platform::say(category.message());
        // The name, the amount and both ticks are passed explicitly, so the defaults of
        // CategoryForm that reset() uses do not appear in a form that cannot be saved.
        form_->setForm(CategoryForm{u""_s, u""_s, false, false, {}, {}});
        form_->setEnabled(false);
        save_->setEnabled(false);
    }
    form_->focusName();
}

CategoryEditWindow::~CategoryEditWindow() = default;

// The outcome is reported whether or not it worked, and the window stays open either way, so a
// refused entry can be corrected and saved again.
void CategoryEditWindow::save() {
    const store::Result result = service_.update(id_, form_->form());
    platform::say(result.message());
}

void CategoryEditWindow::keyPressEvent(QKeyEvent* event) {
    // No button is the window's default: Enter presses the focused button only.
    if (!platform::enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}

} // namespace members
