// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace help {

// One help page: its file among the pages (without ".html"), its title and the group the
// index lists it under.
struct Page {
    QString name;
    QString title;
    QString group;
};

// The pages in the order the index lists them.
const QList<Page>& pages();

// The index and the page on using the help window itself.
inline constexpr char16_t kIndexPage[] = u"index";
inline constexpr char16_t kUsagePage[] = u"usage";

// Where a page's file lies among the program's resources (":/help/pages/<name>.html") and
// the address the page view opens it by.
QString pageFile(const QString& name);
QUrl pageUrl(const QString& name);
// The page's name from such an address; empty for anything else.
QString pageName(const QUrl& url);
bool pageExists(const QString& name);

// The page of one window of the program: found by the window's objectName, then by its
// caption. Empty when the window has none of its own.
QString pageForWindow(const QWidget* window);
// The page F1 opens over `window`: its own page, else that of the window it stands over
// (a message box or a file dialog asked by a window), else the index.
QString pageForF1(const QWidget* window);

// The page's text as the operator reads it (without the markup).
QString pageText(const QString& name);
// The pages whose text or title contains `words` (every word, ignoring case), in the
// index's order; the index itself, which only lists the titles, is left out.
QStringList search(const QString& words);

} // namespace help
