#pragma once
#include <QString>
#include <functional>

#include "TWorkFormBase.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class TClientDataSet;
class TDBAccessor;
class TQBClientModule;
class TQBParcel;

namespace Roster {

// The attendee list: the register 50 rows a page, narrowed by a category or a search, with the
// attendee editor, the custom-field editor and the badge printer opened from it. Only one page
// comes from the server per load, together with the total.
class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QWidget* pnl1;
    QTreeWidget* tv1;
    QWidget* pnl3;
    QPushButton* btn4;
    QPushButton* btn6;
    QPushButton* btn7;
    QPushButton* btn5;
    QPushButton* btn2;
    QTableWidget* ListGrid1;
    QWidget* pnl4;
    QLabel* lbl2;
    QLineEdit* AllPagesedt;
    QLabel* lbl3;
    QLineEdit* CurrentPageedt;
    QLabel* lbl4;
    QToolButton* btn11;
    QToolButton* btn12;
    QToolButton* btn13;
    QToolButton* btn14;
    QLabel* lbl5;
    QLineEdit* edtPageNo;
    QToolButton* btn15;
    QLabel* lblTotalNum;
    QLabel* lbl1;
    QComboBox* cbb1;
    QLabel* lbl6;
    QLineEdit* edt1;
    QPushButton* btn17;
    QMenu* pm1;
    QAction* N1;
    QAction* N2;
    QAction* N3;
    TClientDataSet* Cds;
    TDBAccessor* dba;
    TQBClientModule* Modal;

    QString Filter;
    int PageSize = 50;
    int PageCount = 0;
    int CurrentPage = 1;

    void FormShow() override;
    void TreeviewShow();
    void FillFieldCbb();
    void showRoster();
    bool FetchDataPage(TDBAccessor* accessor, const QString& sql, int page, int pageSize,
                       qint64& total, TClientDataSet* dataset);

public slots:
    void tv1Click();
    void btn17Click();
    void edt1KeyPress();
    void btn11Click();
    void btn12Click();
    void btn13Click();
    void btn14Click();
    void btn15Click();
    void btn4Click();
    void btn6Click();
    void btn5Click();
    void btn2Click();
    void btn7Click();
    void ListGrid1DblClick();
    void N1Click();
    void N2Click();
    void N3Click();

private:
    // Mounts the module, puts its goods, shows it modally and frees it. Answers whether the
    // modal call returned and, when 'answer' is given, that Boolean output goods.
    bool openModule(const QString& name, const std::function<void(TQBParcel*)>& put,
                    const QString& answer);
    QString currentCardId() const;
    void info(const QString& text);
};

}  // namespace Roster
