// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "members/MemberService.h"
#include "store/Session.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace members {

// "会员信息": the form of one member, empty for a new member (新增) or loaded with member
// `id` (修改). A new member's form is cleared after a successful save for the next one;
// an edited member's form closes after its save.
class MemberEditor : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    MemberEditor(const store::Session& session, Mode mode, qint64 id = -1,
                 QWidget* parent = nullptr);
    ~MemberEditor() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemberForm form() const;
    void setForm(const MemberForm& form);
    void reset();
    void save();
    // Enter in the referrer box: the referrer's name, or the not-found message. True when
    // the card belongs to a member.
    bool lookUpReferrer();
    void birthdayKindChosen();

    store::Session session_;
    MemberService service_;
    Mode mode_;
    qint64 id_;

    QLineEdit* card_;
    QCheckBox* mobileAsCard_;
    QComboBox* category_;
    QLineEdit* name_;
    QComboBox* sex_;
    QLineEdit* idNumber_;
    QComboBox* address_;
    QLineEdit* landline_;
    QLineEdit* mobile_;
    QDateEdit* startDate_;
    QRadioButton* noBirthday_;
    QRadioButton* solar_;
    QRadioButton* lunar_;
    QDateEdit* birthday_;
    QLineEdit* points_;
    std::optional<QString> shownPoints_; // the points as loaded, for a relative change
    QPlainTextEdit* remark_;
    QLineEdit* referrerCard_;
    QLineEdit* referrerName_;
    QLineEdit* commission_;
    QPushButton* save_;
    QPushButton* exit_;
};

} // namespace members
