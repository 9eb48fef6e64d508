#pragma once
#include <QDialog>

#include "Entity_Department.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Department {

// The dialog that adds (IsNew 1) or modifies (IsNew 0) a category. The caller fills the fields,
// runs it modally and reads the fields back when Saved is true.
//
// The password is opaque here: it never enters an edit. A new category leaves with an empty one;
// a modified category leaves with the value it came with, unchanged.
class Tfrm_EdtDepartment : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_EdtDepartment(QWidget* parent = nullptr);

    QLabel* lblDepId;
    QLineEdit* edtDepId;
    QLabel* lbl1;
    QLineEdit* edt1;
    QLabel* lbl4;
    QLineEdit* edtPY;
    QLabel* lbl2;
    QLineEdit* edt2;
    QLabel* lbl3;
    QLineEdit* edt3;
    QCheckBox* chk2;
    QPushButton* btn1;
    QPushButton* btn2;
    QCheckBox* chk1;

    int IsNew = 1;
    TDepartmentList* List =
        nullptr;       // the listed categories the number is tested against; not owned
    QString DepId;     // category number; out: trimmed
    QString DepName;   // out: trimmed
    QString PY;        // out: trimmed
    QString Password;  // passes through untouched
    QString OriginalDepId;
    bool Saved = false;

public slots:
    void FormShow();
    void btn1Click();
    void btn2Click();
    void edt1Change();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool numberListed(const QString& number) const;
};

}  // namespace Department
