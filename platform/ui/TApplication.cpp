/*
 * Builds the program's QApplication with Qt's Chinese catalogs loaded, and turns any exception
 * escaping event delivery into an error box. Each of the three ApplicationShowException overloads
 * ends in the QString one.
 */
#include "TApplication.h"

#include <QLibraryInfo>
#include <QTranslator>

#include "MessageBox.h"
#include "QBException.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    LoadQtTranslations(this);
}

bool LoadQtTranslations(QCoreApplication* application) {
    // "qt_zh_CN" names Qt's catalogs for the modules (qtbase, qtmultimedia) and loads them.
    auto* translator = new QTranslator(application);
    // The translator is parented to the application, so it lives as long as the application does;
    // when it cannot load or install, it is deleted at once.
    if (!translator->load(QStringLiteral("qt_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const EQBException& error) {
        ApplicationShowException(error);
    } catch (const std::exception& error) {
        ApplicationShowException(error);
    } catch (...) {
        ApplicationShowException(QStringLiteral("未知异常"));
    }
    // Reached only after an exception was reported; the event then counts as not handled.
    return false;
}

void ApplicationShowException(const EQBException& error) {
    ApplicationShowException(error.Message());
}

void ApplicationShowException(const std::exception& error) {
    ApplicationShowException(QString::fromUtf8(error.what()));
}

void ApplicationShowException(const QString& message) {
    MessageBox::show(QApplication::activeWindow(), message, ApplicationTitle(), MsgIcon::Error,
                     MsgButtons::OK);
}

quint32 ApplicationHandle() {
    return quint32(QCoreApplication::applicationPid());
}
