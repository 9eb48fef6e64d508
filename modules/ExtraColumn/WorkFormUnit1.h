#pragma once
#include <memory>

#include "Entity_ExtraColumn.h"
#include "TWorkFormBase.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class TDBAccessor;

namespace ExtraColumn {

// The custom-field editor: adds a field (its ExtraColumn row and its Employee column in one
// transaction), changes a field's label, type and choices, and deletes a field with its column
// and all values in it. Each change leaves a SysLog row with the operator of the global block.
class TWorkForm : public TWorkFormBase {
    Q_OBJECT
public:
    TWorkForm();
    ~TWorkForm() override;

    QGroupBox* mlskngrpbx1;
    QLabel* lbl9;
    QLineEdit* edt1;
    QLabel* lbl10;
    QLineEdit* edt2;
    QLabel* lbl13;
    QLabel* lbl11;
    QComboBox* cbb1;
    QLabel* lbl14;
    QLabel* lbl12;
    QLineEdit* edt4;
    QLabel* lbl15;
    QToolButton* btn1;
    QToolButton* btn2;
    QLabel* lbl1;
    QToolButton* btn3;
    QLabel* lbl2;
    QToolButton* btn4;
    QTableWidget* ListGrid;
    TDBAccessor* dba;

    // Every custom field, item i on grid row i; none when they could not be read, and then the
    // form changes nothing.
    std::unique_ptr<TExtraColumnList> Fields;
    int IsEdit = 0;
    // The column name of the field that "修改自定义字段" loaded: the change goes to that field,
    // wherever the grid's current row has moved since.
    QString EditField;

    void FormShow() override;
    bool InsertSysLog(const QString& area, const QString& detail, int type);

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn4Click();
    void cbb1Change();

private:
    // The index of the type box's item whose text the box shows; -1 for a typed text that is
    // none of them.
    int typeIndex() const;
    void showFields();
    void fillRow(int row, const TExtraColumn& field);
    bool addField(const QString& label, const QString& column);
    void changeField(const TExtraColumn& field);
    void saved(const QString& detail, int type);
    // Refuses, with a box that names the limit, a label or choices longer than their columns.
    bool textsFit(const QString& label, const QString& choices);
    // Refuses, with a box that says why, a column name that a new field may not take.
    bool nameFree(const QString& column);
    void info(const QString& text);
};

}  // namespace ExtraColumn
