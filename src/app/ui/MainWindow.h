#pragma once

#include "app/ShopSettings.h"
#include "platform/DataHome.h"
#include "store/Session.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>

#include <memory>

class QFrame;
class QLabel;
class QTimer;

namespace store {
class Database;
}

namespace app {

// The background picture: scaled to fill the whole box, centred, cut at the edges that
// stick out. Empty when there is no readable picture.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// The program's main window. It owns the database connection for the whole run and
// opens every function from its menu bar and toolbar after the permission check.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // A function of the menu bar or toolbar. `menu` is empty for a toolbar-only
    // function, `caption` empty for a menu separator; `permission` is the aN asked
    // for (0: none). A function whose window does not exist yet has no handler and
    // stops after the permission check.
    struct Command {
        QString menu;
        QString caption;
        int permission = 0;
        void (MainWindow::*handler)() = nullptr;
    };
    static const QList<Command>& commands();

    MainWindow(std::unique_ptr<store::Database> db, const platform::DataHome& home,
               const ShopSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setOperator(const QString& name);
    store::Session session() const;
    store::Database& database() { return *db_; }
    const ShopSettings& settings() const { return settings_; }

    // Runs one function: the permission check, then its window.
    void dispatch(const Command& command);

    void openOperators();
    void openPassword();
    void openCategories();
    void lockProgram();
    void showHelp();
    void showAbout();
    void exitProgram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void loadPicture();
    void tickClock();
    void tickMarquee();

    std::unique_ptr<store::Database> db_;
    platform::DataHome home_;
    ShopSettings settings_;
    QString operator_;

    PictureBox* pictureBox_ = nullptr;
    QLabel* operatorPanel_ = nullptr;
    QFrame* marqueeFrame_ = nullptr;
    QLabel* marqueeLabel_ = nullptr;
    QLabel* clockPanel_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    QTimer* marqueeTimer_ = nullptr;
};

} // namespace app
