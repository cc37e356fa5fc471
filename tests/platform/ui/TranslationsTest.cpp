// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Translations.h"
#include "support/TestMain.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The visible texts of a menu's actions and its submenus' actions.
QStringList menuTexts(const QMenu& menu) {
    QStringList out;
    // Depth first: a submenu's own title comes before the texts of its entries.
    for (const QAction* action : menu.actions()) {
        // Separators carry no text and would fail the check for a Chinese character.
        if (action->isSeparator())
            continue;
        out << action->text();
        if (action->menu() != nullptr)
            out << menuTexts(*action->menu());
    }
    return out;
}

} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
private slots:
    // The edit boxes' right-click menu and the standard buttons speak Chinese.
    void standardTextsAreChinese() {
#ifdef _WIN32
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                               u"/qtbase_zh_CN.qm"_s))
            QSKIP("Qt's Chinese translations are not installed beside this Qt");
#endif
        // Comes before the menu and the buttons are made, because their texts are looked up while
        // they are being built.
        QVERIFY(platform::loadQtChineseTranslations());
        QLineEdit edit(u"会员"_s);
        // The caller owns the menu that createStandardContextMenu returns.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::Yes | QDialogButtonBox::No);
        QStringList texts = menuTexts(*menu);
        // Guards against an empty or nearly empty menu, with which the loop below would pass
        // without having checked the edit box's texts.
        QVERIFY(texts.size() >= 5);
        for (QAbstractButton* button : buttons.buttons())
            texts << button->text();
        // One character of the CJK Unified Ideographs block is enough, since a text may also hold
        // a mnemonic letter or a shortcut such as Ctrl+Z.
        const QRegularExpression chinese(u"[\\x{4e00}-\\x{9fff}]"_s);
        // Catches texts left half translated. The word boundary belongs to "No" alone.
        const QRegularExpression english(u"Undo|Redo|Cut|Copy|Paste|Delete|Select All|OK|Cancel|"
                                         "Yes|No\\b"_s);
        for (const QString& text : std::as_const(texts)) {
            QVERIFY2(text.contains(chinese), qPrintable(text));
            QVERIFY2(!text.contains(english), qPrintable(text));
        }
    }
};

HYJF_TEST(TranslationsTest)
#include "TranslationsTest.moc"
