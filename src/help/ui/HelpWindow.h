// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class QTextBrowser;
class QTreeWidget;
class QPushButton;

namespace help {

// The help window: the index of the pages on the left with the search box and its results
// above it, the page on the right, back and forward. F1 in it shows how to use it; Esc
// closes it.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& page, QWidget* parent = nullptr);

    void showPage(const QString& name);
    QString currentPage() const;
    // Lists the pages holding the words and shows the first of them, with the first place
    // the words stand marked.
    void searchFor(const QString& words);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pageShown(const QString& name);

    QLineEdit* searchBox_;
    QListWidget* results_;
    QTreeWidget* index_;
    QTextBrowser* view_;
    QPushButton* back_;
    QPushButton* forward_;
    QString words_;
};

// Opens the help window at `page` (the index when empty or unknown) over `over` and returns
// when the operator closes it.
void openHelp(QWidget* over, const QString& page = QString());

} // namespace help
