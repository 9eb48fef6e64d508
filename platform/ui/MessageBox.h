#pragma once
#include <QString>
#include <functional>

#include "RcuiExport.h"

class QWidget;

// Every message box of the system goes through MessageBox::show, so that one place decides how a
// box appears: answered by a test responder when one is installed, printed to stderr in
// unattended mode (ROLLCALL_UNATTENDED=1), otherwise shown as a modal QMessageBox.
//
// Unattended mode prints one line per box and answers with the box's default button:
//     caption|icon|buttons|text
// icon is one of: none information warning error question
// buttons is one of: OK OKCancel AbortRetryIgnore YesNoCancel YesNo RetryCancel
// In every field a backslash is written as \\, a line feed as \n and a carriage return as \r;
// in the caption a "|" is written as \| (the text is the last field and keeps its "|").

// The application title: the caption of the default error report and of plain message boxes.
// Until one is set it is the application name (the program's file name).
RCUI_API void SetApplicationTitle(const QString& title);
RCUI_API QString ApplicationTitle();

enum class MsgIcon { None, Information, Warning, Error, Question };

// Button sets, in the order of the Windows MB_ values.
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// A button, as default button or as answer; the values are the Windows IDOK.. IDNO codes.
enum class MsgButton {
    None = 0,
    OK = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7
};

struct MessageBoxRequest {
    QWidget* parent = nullptr;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    MsgButton defaultButton = MsgButton::None;  // None: the first button of the set
};

using MessageBoxResponder = std::function<MsgButton(const MessageBoxRequest&)>;

class RCUI_API MessageBox {
public:
    // Shows the box and answers the button chosen. A default button that is not in the set
    // counts as None. Closing the window answers the set's escape button (Cancel, No or
    // Abort; OK in an OK box).
    static MsgButton show(QWidget* parent, const QString& text, const QString& caption,
                          MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::OK,
                          MsgButton defaultButton = MsgButton::None);

    // Tests: the responder answers every box instead of a window. An empty one removes it.
    // Returns the responder that was installed before.
    static MessageBoxResponder setResponder(MessageBoxResponder responder);

    // The button that answers when nobody chooses: the default button when it is in the set,
    // else the set's first button.
    static MsgButton defaultAnswer(MsgButtons buttons, MsgButton defaultButton);

    static QString iconName(MsgIcon icon);
    static QString buttonsName(MsgButtons buttons);
    static QString buttonName(MsgButton button);
    // The unattended line of a box, without the line end.
    static QString unattendedLine(const MessageBoxRequest& request);
};

// A box over the active window, as the application object's MessageBox gave it.
RCUI_API MsgButton ApplicationMessageBox(const QString& text, const QString& caption,
                                         MsgIcon icon = MsgIcon::None,
                                         MsgButtons buttons = MsgButtons::OK,
                                         MsgButton defaultButton = MsgButton::None);

// A box captioned with the application title (MessageDlg style).
RCUI_API MsgButton MessageDlg(const QString& text, MsgIcon icon, MsgButtons buttons,
                              MsgButton defaultButton = MsgButton::None);

// The plain message box: application title, no icon, OK.
RCUI_API void ShowMessage(const QString& text);
