#pragma once
#include <QWidget>

class QEventLoop;
class TQBParcel;
class TUserConnection;

// The base of every module's form class TWorkForm. The export template (ModuleTemplate.h)
// creates, shows, docks, hides and frees it. A module's TWorkForm derives from it, builds its
// controls in its constructor (which may throw: creation then answers -1), and reads its input
// goods in FormShow.
class TWorkFormBase : public QWidget {
    Q_OBJECT
public:
    explicit TWorkFormBase(QWidget* parent = nullptr);
    ~TWorkFormBase() override;  // frees OutParcel

    // The template fields, in this order.
    QWidget* ParentForm = nullptr;   // the host's parent form during a modal display, else nullptr
    TQBParcel* InParcel = nullptr;   // the host's input parcel of the latest show call; not owned
    TQBParcel* OutParcel = nullptr;  // the result goods of a modal display; owned by the form
    TUserConnection* Connection = nullptr;  // the module's user connection; not owned

    // Runs each time a template display is about to make the form visible (the form's OnShow).
    // An exception from it leaves the form hidden and reaches the host's call.
    virtual void FormShow() {}

    // False while the form's own code runs a task that pumps events (a send): DllFormFree then
    // answers false and leaves the form, so it is never freed under that code.
    virtual bool CanFree() const { return true; }

    // A sizeable border: a form of fixed size (minimum equal to maximum size) is not sizeable.
    virtual bool IsSizeable() const;

    // Shows the form application-modal and returns when it is hidden again (closed). Throws
    // when the form is visible already. The form may be deleted during the display; check with
    // a QPointer before touching it afterwards.
    void RunModal();
    bool InModalDisplay() const { return modalLoop_ != nullptr; }

    // Places the form inside the panel, filling it, and keeps it filling it when the panel is
    // resized.
    void DockInto(QWidget* panel);

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop* modalLoop_ = nullptr;
};
