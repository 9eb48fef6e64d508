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
#include "ModuleUnderTest.h"
#include "TQBParcel.h"
#include "TestPictures.h"

namespace intake {

struct Result {
    bool shown = false;    // the modal call answered True
    bool execute = false;  // its output goods "execute"
};

// Mounts Intake, puts "DatabaseId", "mode" and (when not null) "CardId", shows it modally as
// ModuleUnderTest does and runs the steps on the form; a form the steps leave open is closed by "取
// 消". Further modal windows that the steps open are answered by the later actions, in order.
inline Result Open(TUserConnection* connection, int mode, const QString& cardId,
                   const std::function<void(QWidget*)>& steps,
                   const QList<ModalDriver::Action>& later = {},
                   QStringList* unexpected = nullptr) {
    Result r;
    ModuleUnderTest intake(QStringLiteral("Intake"), connection);
    intake.Fill = [&](TQBParcel* input) {
        input->PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
        input->PutIntegerGoods(QStringLiteral("mode"), mode);
        if (!cardId.isNull())
            input->PutStringGoods(QStringLiteral("CardId"), cardId);
    };
    r.shown = intake.ShowModal([&](QWidget* form) {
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
    r.execute = r.shown && intake.Loader().OutParcel()->GetBooleanGoods(QStringLiteral("execute"));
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

}  // namespace intake
