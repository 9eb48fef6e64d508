#pragma once
#include <QApplication>
#include <QString>
#include <exception>

#include "MessageBox.h"
#include "RcuiExport.h"

class EQBException;

// The application object of the program. An exception that escapes an event handler, a slot
// or a timer reaches notify(), is reported the way the class library's default handler did
// (ApplicationShowException) and the event loop goes on. Qt's own texts (the standard buttons
// of a message box, the context menu of an edit) are Chinese like every other text.
class RCUI_API TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Installs Qt's own Chinese translations (Debian's qt6-translations-l10n) into the application.
// False when they are not installed: Qt's texts stay English then.
RCUI_API bool LoadQtTranslations(QCoreApplication* application);

// The default error report: a box with the exception's message as text, the application
// title as caption, the error icon and OK. An exception of unknown type is reported as
// "未知异常".
RCUI_API void ApplicationShowException(const EQBException& error);
RCUI_API void ApplicationShowException(const std::exception& error);
RCUI_API void ApplicationShowException(const QString& message);

// The application handle: 32 bits, unique among running clients (the process id). It names
// the global block and is the WParam of the system messages.
RCUI_API quint32 ApplicationHandle();
