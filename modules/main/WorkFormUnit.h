#pragma once
// The operator's main window: opens the other modules from its toolbar, its menu and the
// status-bar link, docked into pnl1 (one at a time) or modal; reads the settings row into the
// global block when it shows; asks before it closes and then tells the program to stop.
#include <QLabel>

#include "TWorkFormBase.h"

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class TDBAccessor;
class TQBClientModule;

namespace Main {

// The application code word every opened module gets as "DatabaseId".
inline const QString kDatabaseId = QStringLiteral("kelt");

// A status-bar pane that reacts to a click, like a link.
class TStatusPane : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TWorkForm : public TWorkFormBase {
    Q_OBJECT
    // For hosts and tests, which see this class only through Qt's meta-object.
    Q_PROPERTY(int DockedId READ dockedId)
public:
    TWorkForm();
    ~TWorkForm() override;

    QMenuBar* mm1 = nullptr;
    QMenu* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N7 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N11 = nullptr;
    QMenu* N8 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    QToolBar* tlb1 = nullptr;
    QToolButton* btn1 = nullptr;
    QToolButton* btn2 = nullptr;
    QToolButton* btn3 = nullptr;
    QToolButton* btn13 = nullptr;
    QToolButton* btn15 = nullptr;
    QToolButton* btn4 = nullptr;
    QToolButton* btn5 = nullptr;
    QToolButton* btn10 = nullptr;
    QToolButton* btn14 = nullptr;
    QToolButton* btn17 = nullptr;
    QWidget* pnl1 = nullptr;
    QStatusBar* StatusBar = nullptr;
    TStatusPane* rzstspn1 = nullptr;
    QLabel* RzStatusPane2 = nullptr;
    TQBClientModule* Module = nullptr;  // the docked module
    TQBClientModule* Modal1 = nullptr;  // the modal module of the moment
    TDBAccessor* dba = nullptr;         // reads the settings row

    // Form id of the docked module's form inside Module's library; -1 when none is docked.
    int DockedId = -1;
    int dockedId() const { return DockedId; }

    // Sets the formats, reads the settings row into the global block, docks the welcome page
    // and shows the operator. A missing settings column ends it with the error raised.
    void FormShow() override;
    // Asks the operator; true when the window may close.
    bool FormCloseQuery();
    // Frees the docked module, then the settings object, then posts "QBClient_Shutdown".
    void FormClose();

    // Frees the docked form; when that succeeded, sets dockedId to -1, unloads the library and
    // answers true. Nothing happens for -1 or when the module refuses the free.
    bool FormFree(int& dockedId, TQBClientModule* module);
    void SetSysDateFormat();
    void Shutdown();

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn13Click();
    void btn15Click();
    void btn4Click();
    void btn5Click();
    void btn10Click();
    void btn14Click();
    void btn17Click();
    void N2Click();
    void N3Click();
    void N10Click();
    void N11Click();
    void rzstspn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void dockModule(const QString& name);
    void openModal(const QString& name);
    void replaceSettings(void* settings);
};

}  // namespace Main
