#pragma once
// A module under test: its library loaded through the real loader (TQBClientModule) as a host
// loads it, one form created and then shown, shown modally, docked into a visible panel or left
// hidden, and its controls found by objectName.
//
//   ModuleUnderTest m(QStringLiteral("Meeting"), connection.get());
//   QVERIFY2(m.Dock(), qPrintable(m.Error()));
//   m.Click("btn1");
//   QCOMPARE(m.Find<QTableWidget>("lv1")->rowCount(), 2);
//
//   ModuleUnderTest badges(QStringLiteral("Badges"), connection.get());
//   QVERIFY2(badges.ShowModal([&](QWidget*) { badges.Click("btn5"); }),
//            qPrintable(badges.Error()));
//   QVERIFY(badges.Loader().OutParcel()->GoodsExists(QStringLiteral("excute")));
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "TQBClientModule.h"

class TQBParcel;
class TUserConnection;

class ModuleUnderTest {
public:
    using FillGoods = std::function<void(TQBParcel*)>;
    using Act = std::function<void(QWidget*)>;

    // A module of the program's modules folder by name ("Meeting"), or a module file by path.
    ModuleUnderTest(const QString& nameOrFile, TUserConnection* connection);
    ~ModuleUnderTest();  // frees the form and unloads the module
    ModuleUnderTest(const ModuleUnderTest&) = delete;
    ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

    // "<ROLLCALL_BIN_DIR>/modules/<name>.dll", absolute.
    static QString ProgramModuleFile(const QString& name);

    // The input goods put after the mount, before the form is made. By default "DatabaseId"
    // "kelt", as the main window gives every module it opens; empty puts nothing.
    FillGoods Fill;

    // Loads the module and calls its init, unloading it first if it was mounted; false with the
    // reason in Error().
    bool Mount();
    // Mounts, fills, creates the form and finds it; false with the reason in Error(), also when
    // the module lets an exception pass.
    bool Create();
    // Create, then the non-modal display.
    bool Show();
    // Create, then docks the form into a panel of a visible, active host window of that size.
    bool Dock(QSize hostSize = QSize(1028, 700));
    // The modal display as a host runs it: mounts when not mounted yet, fills, creates the form,
    // shows it modally and frees it once the display has ended. act runs on the form once it is
    // the active modal window, inside the modal loop, and ends the display (the module's own
    // button, or closing the form); windows it opens in turn are its to answer. A form still
    // open after timeoutMs is closed and the display fails (LeftOpen()). Answers the module's
    // answer, false with the reason in Error(); the output goods are in Loader().OutParcel().
    // The module stays mounted, so a case may show it again with other goods.
    bool ShowModal(const Act& act, int timeoutMs = 60000);
    // Whether any modal display was still open when its time ran out.
    bool LeftOpen() const { return leftOpen_; }
    // Whether the last step failed on an exception that the module let pass (its text in
    // Error()), as a host would have caught it.
    bool Raised() const { return raised_; }
    // Frees the form and unloads the module; safe to call twice.
    void Close();

    QString Error() const { return error_; }
    TQBClientModule& Loader() { return loader_; }
    int Id() const { return id_; }
    QWidget* Form() const { return form_; }
    QWidget* Panel() const { return panel_; }
    QWidget* Host() const { return host_.get(); }

    // The form's child of that objectName and type; nullptr when there is none.
    template <class W = QWidget>
    W* Find(const char* name) const {
        return form_ ? form_->findChild<W*>(QLatin1String(name)) : nullptr;
    }
    // Clicks the button, or triggers the action, of that objectName; false when there is none.
    bool Click(const char* name) const;
    // Calls a published operation of the form by name.
    template <class... Args>
    bool Invoke(const char* operation, Args... args) const {
        return form_ && QMetaObject::invokeMethod(form_, operation, Qt::DirectConnection, args...);
    }

private:
    bool mount();
    bool create();
    bool createForm();
    bool showModal(const Act& act, int timeoutMs);
    void freeForm();
    bool guarded(const std::function<bool()>& step);

    TQBClientModule loader_;
    int id_ = -1;
    QPointer<QWidget> form_;
    std::unique_ptr<QWidget> host_;
    QWidget* panel_ = nullptr;
    QString error_;
    bool leftOpen_ = false;
    bool raised_ = false;
};
