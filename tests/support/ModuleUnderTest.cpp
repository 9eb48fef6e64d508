/*
 * Drives one module through TQBClientModule the way a host does: mount, fill the input parcel,
 * create a form, then show it, show it modally or dock it, and free and dismount at the end. Each
 * public step runs its private counterpart inside guarded, which turns an escaping std::exception
 * into false with error_ and raised_ set. id_ holds the created form's id (-1 when there is none)
 * and form_ holds the window found for it. Close frees the form before it dismounts.
 */
#include "ModuleUnderTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "TQBParcel.h"

ModuleUnderTest::ModuleUnderTest(const QString& nameOrFile, TUserConnection* connection) {
    // Only a slash decides: "Meeting" is looked up in the modules folder, while "out/Meeting.dll"
    // is used as given.
    loader_.ModuleFile =
        nameOrFile.contains(QLatin1Char('/')) ? nameOrFile : ProgramModuleFile(nameOrFile);
    loader_.UserConnection = connection;
    Fill = [](TQBParcel* input) {
        input->PutAnsiStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
    };
}

ModuleUnderTest::~ModuleUnderTest() {
    Close();
}

QString ModuleUnderTest::ProgramModuleFile(const QString& name) {
    return QFileInfo(qEnvironmentVariable("ROLLCALL_BIN_DIR") + QStringLiteral("/modules/") + name +
                     QStringLiteral(".dll"))
        .absoluteFilePath();
}

bool ModuleUnderTest::guarded(const std::function<bool()>& step) {
    // An exception fails the step with its text, so that it fails one case and not the run.
    raised_ = false;
    try {
        return step();
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
        raised_ = true;
        return false;
    }
}

bool ModuleUnderTest::Create() {
    return guarded([this] { return create(); });
}

bool ModuleUnderTest::Mount() {
    return guarded([this] { return mount(); });
}

bool ModuleUnderTest::mount() {
    if (loader_.Mount(qApp, QGuiApplication::primaryScreen()))
        return true;
    error_ = loader_.LastError();
    return false;
}

bool ModuleUnderTest::create() {
    return mount() && createForm();
}

bool ModuleUnderTest::createForm() {
    // Cleared before filling so that goods from an earlier display, perhaps with another Fill, do
    // not carry over.
    loader_.InParcel()->Clear();
    if (Fill)
        Fill(loader_.InParcel());
    // The form is the one window that creating it added.
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    const QSet<QWidget*> known(before.begin(), before.end());
    id_ = loader_.FormCreate();
    if (id_ < 0) {
        error_ = QStringLiteral("no form made: ") + loader_.LastError();
        return false;
    }
    // Only a top-level window that was not there before and inherits TWorkFormBase counts. If
    // several qualify, the last one listed is kept.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!known.contains(w) && w->inherits("TWorkFormBase"))
            form_ = w;
    if (!form_)
        error_ = QStringLiteral("the new form was not found");
    return form_ != nullptr;
}

bool ModuleUnderTest::Show() {
    return guarded([this] {
        if (!create())
            return false;
        if (loader_.FormShow(id_))
            return true;
        error_ = QStringLiteral("not shown: ") + loader_.LastError();
        return false;
    });
}

bool ModuleUnderTest::ShowModal(const Act& act, int timeoutMs) {
    const bool shown = guarded([&] { return showModal(act, timeoutMs); });
    // A host frees a modal form once its display has ended, also when it ended in an exception.
    freeForm();
    return shown;
}

bool ModuleUnderTest::showModal(const Act& act, int timeoutMs) {
    // Mounts only when not mounted yet, so a repeated ShowModal reuses the loaded module with new
    // goods.
    if ((!loader_.Mounted() && !mount()) || !createForm())
        return false;
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    // The poll fires inside FormShowModal's own loop. acted makes act run just once, and only when
    // the form itself is the active modal window, not some other modal window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!acted && form_ && form_->isVisible() && QApplication::activeModalWidget() == form_) {
            acted = true;
            act(form_);
        }
    });
    poll.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    // leftOpen_ is never cleared afterwards, so LeftOpen() reports any display that ran out of
    // time.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = leftOpen_ = true;
        if (form_)
            form_->close();
    });
    watchdog.start(timeoutMs);
    const bool shown = loader_.FormShowModal(id_, nullptr);
    // A timeout decides the result whatever FormShowModal answered.
    if (timedOut) {
        error_ = QStringLiteral("the form was still open after %1 ms").arg(timeoutMs);
        return false;
    }
    if (!shown)
        error_ = QStringLiteral("the modal display answered false: ") + loader_.LastError();
    return shown;
}

bool ModuleUnderTest::Dock(QSize hostSize) {
    host_ = std::make_unique<QWidget>();
    host_->resize(hostSize);
    auto* layout = new QVBoxLayout(host_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new QWidget(host_.get());
    layout->addWidget(panel_);
    host_->show();
    // A form that takes the focus (the card box) needs an active window.
    host_->activateWindow();
    // Docking starts only once the host is active. This wait runs outside guarded.
    if (!QTest::qWaitForWindowActive(host_.get())) {
        error_ = QStringLiteral("the host window never became active");
        return false;
    }
    return guarded([this] {
        if (!create())
            return false;
        if (loader_.FormDock(id_, panel_))
            return true;
        error_ = QStringLiteral("not docked: ") + loader_.LastError();
        return false;
    });
}

void ModuleUnderTest::freeForm() {
    // The form is freed only while the module is mounted and an id is held. id_ is reset either
    // way, so a second call does nothing.
    if (loader_.Mounted() && id_ >= 0)
        loader_.FormFree(id_);
    id_ = -1;
}

void ModuleUnderTest::Close() {
    freeForm();
    if (loader_.Mounted())
        loader_.Dismount();
    // Destroying the host also destroys the panel, its child, so panel_ is only cleared.
    host_.reset();
    panel_ = nullptr;
}

bool ModuleUnderTest::Click(const char* name) const {
    // Buttons are tried before actions, so a button and an action sharing a name resolve to the
    // button.
    if (auto* button = Find<QAbstractButton>(name)) {
        button->click();
        return true;
    }
    if (auto* action = Find<QAction>(name)) {
        action->trigger();
        return true;
    }
    return false;
}
