/*
 * Routes every message box through MessageBox::show, which first drops a default button that is
 * not in the set. It then hands the request to an installed responder if there is one. Otherwise
 * it writes an escaped one-line report to stderr and returns the default answer, when unattended
 * or when there is no QApplication, or else runs a modal QMessageBox. buttonsOf is the one table
 * of button sets that show, defaultAnswer and showWindow all consult. The responder and the
 * application title live in function-local statics, and only the title is guarded by a mutex.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <cstdio>

namespace {

MessageBoxResponder& responder() {
    // Built on first use; show copies it, and setResponder moves it out and replaces it.
    static MessageBoxResponder instance;
    return instance;
}

bool unattended() {
    // The value is 0 when the variable is unset or not an integer, so only a nonzero number such
    // as 1 turns unattended mode on.
    return qEnvironmentVariableIntValue("ROLLCALL_UNATTENDED") != 0;
}

QList<MsgButton> buttonsOf(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK:
            return {MsgButton::OK};
        case MsgButtons::OKCancel:
            return {MsgButton::OK, MsgButton::Cancel};
        case MsgButtons::AbortRetryIgnore:
            return {MsgButton::Abort, MsgButton::Retry, MsgButton::Ignore};
        case MsgButtons::YesNoCancel:
            return {MsgButton::Yes, MsgButton::No, MsgButton::Cancel};
        case MsgButtons::YesNo:
            return {MsgButton::Yes, MsgButton::No};
        case MsgButtons::RetryCancel:
            return {MsgButton::Retry, MsgButton::Cancel};
    }
    // Reached only for a value outside the enumerators; answering the OK set keeps the list
    // non-empty, so first() in defaultAnswer always has an element.
    return {MsgButton::OK};
}

QMessageBox::StandardButton standardButton(MsgButton button) {
    switch (button) {
        case MsgButton::OK:
            return QMessageBox::Ok;
        case MsgButton::Cancel:
            return QMessageBox::Cancel;
        case MsgButton::Abort:
            return QMessageBox::Abort;
        case MsgButton::Retry:
            return QMessageBox::Retry;
        case MsgButton::Ignore:
            return QMessageBox::Ignore;
        case MsgButton::Yes:
            return QMessageBox::Yes;
        case MsgButton::No:
            return QMessageBox::No;
        case MsgButton::None:
            break;
    }
    // None has no Qt button; setDefaultButton never gets it from defaultAnswer, because no set
    // contains None.
    return QMessageBox::NoButton;
}

QMessageBox::Icon standardIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::None:
            return QMessageBox::NoIcon;
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString escaped(QString field, bool escapeBar) {
    // Backslashes are doubled first, so the backslashes added by the later replacements are not
    // doubled again; a line feed becomes \n, not \\n.
    field.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    field.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    field.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    // Only the caption needs its bars escaped; the text is the last field, so a reader can take
    // everything after the third unescaped bar.
    if (escapeBar)
        field.replace(QLatin1Char('|'), QLatin1String("\\|"));
    return field;
}

MsgButton showWindow(const MessageBoxRequest& request) {
    // No initial buttons, so the box has exactly the buttons added below, in the set's order.
    QMessageBox box(standardIcon(request.icon), request.caption, request.text,
                    QMessageBox::NoButton, request.parent);
    const QList<MsgButton> buttons = buttonsOf(request.buttons);
    for (MsgButton b : buttons) box.addButton(standardButton(b));
    // Goes through defaultAnswer, so a None default highlights the set's first button.
    box.setDefaultButton(
        standardButton(MessageBox::defaultAnswer(request.buttons, request.defaultButton)));
    box.exec();
    // If no added button matches, for example when clickedButton is null, the loop falls through
    // to the default answer.
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    for (MsgButton b : buttons) {
        if (standardButton(b) == chosen)
            return b;
    }
    return MessageBox::defaultAnswer(request.buttons, request.defaultButton);
}

}  // namespace

MsgButton MessageBox::show(QWidget* parent, const QString& text, const QString& caption,
                           MsgIcon icon, MsgButtons buttons, MsgButton defaultButton) {
    MessageBoxRequest request;
    request.parent = parent;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = buttons;
    // An out-of-set default becomes None before anyone sees the request. For example, Yes in an
    // OKCancel box becomes None, and the box is then answered with OK.
    request.defaultButton =
        buttonsOf(buttons).contains(defaultButton) ? defaultButton : MsgButton::None;
    // A copy: the responder may replace itself while it answers.
    if (const MessageBoxResponder answer = responder())
        return answer(request);
    // A window needs a widget application; without one the box is reported like an
    // unattended one rather than crashing.
    if (unattended() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // One UTF-8 line with its own line feed, flushed at once so it reaches stderr before the
        // program goes on.
        const QByteArray line = unattendedLine(request).toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        // No window is shown; the answer is whatever a user pressing Enter would get.
        return defaultAnswer(buttons, request.defaultButton);
    }
    return showWindow(request);
}

MessageBoxResponder MessageBox::setResponder(MessageBoxResponder newResponder) {
    // The current responder is moved out before the new one is assigned, so the caller gets back
    // exactly what was installed.
    MessageBoxResponder previous = std::move(responder());
    responder() = std::move(newResponder);
    return previous;
}

MsgButton MessageBox::defaultAnswer(MsgButtons buttons, MsgButton defaultButton) {
    const QList<MsgButton> set = buttonsOf(buttons);
    // For example, YesNoCancel with None or No-less default Retry answers Yes.
    return set.contains(defaultButton) ? defaultButton : set.first();
}

QString MessageBox::iconName(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::None:
            return QStringLiteral("none");
        case MsgIcon::Information:
            return QStringLiteral("information");
        case MsgIcon::Warning:
            return QStringLiteral("warning");
        case MsgIcon::Error:
            return QStringLiteral("error");
        case MsgIcon::Question:
            return QStringLiteral("question");
    }
    // Values outside the enumerators get the same name as None.
    return QStringLiteral("none");
}

QString MessageBox::buttonsName(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK:
            return QStringLiteral("OK");
        case MsgButtons::OKCancel:
            return QStringLiteral("OKCancel");
        case MsgButtons::AbortRetryIgnore:
            return QStringLiteral("AbortRetryIgnore");
        case MsgButtons::YesNoCancel:
            return QStringLiteral("YesNoCancel");
        case MsgButtons::YesNo:
            return QStringLiteral("YesNo");
        case MsgButtons::RetryCancel:
            return QStringLiteral("RetryCancel");
    }
    // Values outside the enumerators are named like the OK set.
    return QStringLiteral("OK");
}

QString MessageBox::buttonName(MsgButton button) {
    switch (button) {
        case MsgButton::None:
            return QStringLiteral("None");
        case MsgButton::OK:
            return QStringLiteral("OK");
        case MsgButton::Cancel:
            return QStringLiteral("Cancel");
        case MsgButton::Abort:
            return QStringLiteral("Abort");
        case MsgButton::Retry:
            return QStringLiteral("Retry");
        case MsgButton::Ignore:
            return QStringLiteral("Ignore");
        case MsgButton::Yes:
            return QStringLiteral("Yes");
        case MsgButton::No:
            return QStringLiteral("No");
    }
    // Values outside the enumerators are named like None.
    return QStringLiteral("None");
}

QString MessageBox::unattendedLine(const MessageBoxRequest& request) {
    // Caption "A|B", Warning, YesNo and the text "x|y" plus a line feed plus "z" give
    // A\|B|warning|YesNo|x|y\nz.
    return escaped(request.caption, true) + QLatin1Char('|') + iconName(request.icon) +
           QLatin1Char('|') + buttonsName(request.buttons) + QLatin1Char('|') +
           escaped(request.text, false);
}

MsgButton ApplicationMessageBox(const QString& text, const QString& caption, MsgIcon icon,
                                MsgButtons buttons, MsgButton defaultButton) {
    // activeWindow is null when no window of the application is active; the box then has no
    // parent.
    return MessageBox::show(QApplication::activeWindow(), text, caption, icon, buttons,
                            defaultButton);
}

MsgButton MessageDlg(const QString& text, MsgIcon icon, MsgButtons buttons,
                     MsgButton defaultButton) {
    // The caption is read through ApplicationTitle, under its lock.
    return MessageBox::show(QApplication::activeWindow(), text, ApplicationTitle(), icon, buttons,
                            defaultButton);
}

void ShowMessage(const QString& text) {
    // No icon and the OK set; the answer can only be OK and is dropped.
    MessageBox::show(QApplication::activeWindow(), text, ApplicationTitle());
}

namespace {

// Guards title(); the setter and the getter both hold it while touching the string.
QMutex titleLock;
QString& title() {
    static QString value;
    return value;
}

}  // namespace

void SetApplicationTitle(const QString& newTitle) {
    QMutexLocker lock(&titleLock);
    title() = newTitle;
}

QString ApplicationTitle() {
    QMutexLocker lock(&titleLock);
    // An empty title falls back to the application name, so setting "" restores the default
    // caption.
    return title().isEmpty() ? QCoreApplication::applicationName() : title();
}
