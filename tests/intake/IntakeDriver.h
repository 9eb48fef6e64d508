#pragma once
// The attendee editor under test: the real Intake library mounted through the client module
// component as Roster and the check-in desks mount it, shown modally against a real qbnode, with
// the steps of a case run on its form while it shows.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "FormDriving.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"

namespace intake {

struct Result {
    bool shown = false;    // the modal call answered True
    bool execute = false;  // its output goods "execute"
};

// Mounts Intake, puts "DatabaseId", "mode" and (when not null) "CardId", shows it modally and
// runs the steps on the form; a form the steps leave open is closed by "取 消". Further modal
// windows that the steps open are answered by the later actions, in order.
inline Result Open(TUserConnection* connection, int mode, const QString& cardId,
                   const std::function<void(QWidget*)>& steps,
                   const QList<ModalDriver::Action>& later = {},
                   QStringList* unexpected = nullptr) {
    Result r;
    TQBClientModule host;
    host.ModuleFile = ModuleUnderTest::ProgramModuleFile(QStringLiteral("Intake"));
    host.UserConnection = connection;
    if (!host.Mount(qApp, QGuiApplication::primaryScreen()))
        return r;
    host.InParcel()->Clear();
    host.InParcel()->PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
    host.InParcel()->PutIntegerGoods(QStringLiteral("mode"), mode);
    if (!cardId.isNull())
        host.InParcel()->PutStringGoods(QStringLiteral("CardId"), cardId);
    const int id = host.FormCreate();
    ModalDriver driver;
    driver.then([&](QWidget* form) {
        // A timer is not entered again while its handler runs, so the windows that the steps
        // open get a driver of their own, made once the form is taken.
        ModalDriver nested;
        for (const ModalDriver::Action& a : later) nested.then(a);
        steps(form);
        if (form->isVisible())
            form->findChild<QPushButton*>(QStringLiteral("btn5"))->click();
        if (unexpected)
            *unexpected = nested.unexpected();
    });
    r.shown = host.FormShowModal(id, nullptr);
    r.execute = r.shown && host.OutParcel()->GetBooleanGoods(QStringLiteral("execute"));
    host.FormFree(id);
    host.Dismount();
    return r;
}

template <class W>
W* Find(QWidget* form, const QString& name) {
    W* w = form->findChild<W*>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}

inline void Type(QWidget* form, const char* name, const QString& text) {
    if (auto* e = Find<QLineEdit>(form, QLatin1String(name)))
        e->setText(text);
}

inline void Click(QWidget* form, const char* name) {
    if (auto* b = Find<QAbstractButton>(form, QLatin1String(name)))
        b->click();
}

inline QImage PictureOf(QWidget* form, const char* image) {
    QWidget* w = Find<QWidget>(form, QLatin1String(image));
    return w ? w->property("picture").value<QImage>() : QImage();
}

// What zbarimg reads from JPEG bytes ("" when nothing).
inline QString DecodeQr(const QByteArray& jpeg) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.jpg"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(jpeg);
    f.close();
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    if (!zbar.waitForFinished(30000))
        return QString();
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

inline QByteArray Jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

inline QImage Picture(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace intake
