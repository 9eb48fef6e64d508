// The export template as a host sees it: form ids, the form table, modal, non-modal and docked
// displays, the module variants, exceptions and the module lock. Real fixture modules built on
// the template, loaded through TQBClientModule, with real widgets offscreen.
#include <QtTest>

#include <dlfcn.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "FixtureModules.h"
#include "MemoryBlock.h"
#include "ModuleExports.h"
#include "ModuleFormTable.h"
#include "QBException.h"
#include "TQBClientModule.h"
#include "TQBParcel.h"

namespace {
// A mounted fixture module.
struct Host {
    TQBClientModule m;
    explicit Host(const QString& name) {
        m.ModuleFile = fixtureModule(name);
        m.Mount(qApp, nullptr);
    }
    // Creates a form and finds its widget.
    int create(QWidget** widget = nullptr) {
        const QSet<QWidget*> before = fixtureForms();
        const int id = m.FormCreate();
        const QSet<QWidget*> made = fixtureForms() - before;
        if (widget)
            *widget = made.size() == 1 ? *made.begin() : nullptr;
        return id;
    }
    TQBParcel& in() { return *m.InParcel(); }
};

// An export of a loaded module, called directly to pass what TQBClientModule never passes.
template <class Proc>
Proc rawExport(const QString& file, const char* name) {
    void* lib = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    auto proc = reinterpret_cast<Proc>(dlsym(lib, name));
    dlclose(lib);  // the host still holds the library
    return proc;
}

// Once the modal display runs: inspect the modal widget, then close it.
void whenModal(std::function<void(QWidget*)> inspect) {
    QTimer::singleShot(0, qApp, [inspect] {
        QWidget* w = QApplication::activeModalWidget();
        inspect(w);
        if (w)
            w->close();
    });
}
}  // namespace

class TestTemplate : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { unlinkGlobalBlockOfThisProcess(); }

    void idsGrowAcrossAFailedCreation() {
        Host h(QStringLiteral("FxThrowCreate"));
        QVERIFY(h.m.Mounted());
        QCOMPARE(h.create(), 0);
        QCOMPARE(h.create(), -1);  // the constructor throws; the attempt uses id 1
        QCOMPARE(fixtureForms().size(), 1);
        QCOMPARE(h.create(), 2);
        QVERIFY(!h.m.FormHide(1));
        QVERIFY(!h.m.FormFree(-1));
        QVERIFY(h.m.FormHide(0));
        QVERIFY(h.m.FormHide(2));
    }

    void freeingOneLeavesTheOthers() {
        Host h(QStringLiteral("FxSwipe"));
        QWidget *f0, *f1, *f2;
        QCOMPARE(h.create(&f0), 0);
        QCOMPARE(h.create(&f1), 1);
        QCOMPARE(h.create(&f2), 2);
        QVERIFY(f0 && f1 && f2);
        QPointer<QWidget> gone(f0);
        QVERIFY(h.m.FormFree(0));
        QVERIFY(gone.isNull());
        QVERIFY(!h.m.FormFree(0));
        QVERIFY(h.m.FormShow(1));
        QVERIFY(f1->isVisible());
        QVERIFY(h.m.FormHide(2));
        QCOMPARE(h.create(), 3);  // ids are never given out again
        QVERIFY(h.m.FormFree(2));
        QVERIFY(h.m.FormFree(1));
        QCOMPARE(fixtureForms().size(), 1);
    }

    // The table itself: removing an entry moves the ones behind it up, in their order, and the
    // search finds the first entry of an id.
    void formTableKeepsCreationOrder() {
        TModuleState table;
        for (int32_t id : {0, 1, 2}) table.FormTable.push_back(TFormEntry{id, nullptr});
        auto ids = [&table] {
            QList<int32_t> list;
            for (const TFormEntry& e : table.FormTable) list << e.Id;
            return list;
        };
        table.Remove(0);
        QCOMPARE(ids(), QList<int32_t>({1, 2}));
        QVERIFY(!table.Find(0));
        table.Remove(0);
        QCOMPARE(ids(), QList<int32_t>({1, 2}));
        QCOMPARE(table.Find(2), &table.FormTable[1]);
        table.FormTable.push_back(TFormEntry{1, nullptr});
        QCOMPARE(table.Find(1), &table.FormTable[0]);
        table.Remove(1);
        QCOMPARE(ids(), QList<int32_t>({2, 1}));
    }

    // Unknown ids, -1 and nil parcels are refused without touching anything.
    void badInputIsRefused() {
        Host h(QStringLiteral("FxSwipe"));
        QWidget* form = nullptr;
        const int id = h.create(&form);
        QWidget panel;
        panel.show();
        for (int bad : {-1, 7, 1 << 30}) {
            QVERIFY(!h.m.FormShowModal(bad, nullptr));
            QVERIFY(!h.m.FormShow(bad));
            QVERIFY(!h.m.FormDock(bad, &panel));
            QVERIFY(!h.m.FormHide(bad));
            QVERIFY(!h.m.FormFree(bad));
        }
        auto showModal = rawExport<DllFormShowModalProc>(h.m.ModuleFile, "DllFormShowModal");
        auto show = rawExport<DllFormShowProc>(h.m.ModuleFile, "DllFormShow");
        auto dock = rawExport<DllFormDockProc>(h.m.ModuleFile, "DllFormDock");
        QVERIFY(showModal && show && dock);
        TQBParcel parcel;
        void* block = &parcel;  // must stay as it is
        QVERIFY(!showModal(id, nullptr, &block));
        QCOMPARE(block, static_cast<void*>(&parcel));
        QVERIFY(!showModal(id, &parcel, nullptr));
        QVERIFY(!showModal(99, &parcel, &block));
        QCOMPARE(block, static_cast<void*>(&parcel));
        QVERIFY(!show(id, nullptr));
        QVERIFY(!dock(id, nullptr));
        // A dock panel that is absent, 0, or no live widget (stale or forged) is refused.
        QVERIFY(!dock(id, &parcel));
        for (qint64 address :
             {qint64(0), qint64(0x1234), qint64(reinterpret_cast<quintptr>(&parcel))}) {
            parcel.PutIntegerGoods(QStringLiteral("DockPanelPtr"), address);
            QVERIFY(!dock(id, &parcel));
        }
        QVERIFY(!h.m.FormDock(id, nullptr));
        QVERIFY(form->isHidden());
        QVERIFY(form->isWindow());
    }

    void dockTwiceThenFalse() {
        Host h(QStringLiteral("FxSwipe"));
        QWidget panel;
        panel.resize(500, 400);
        panel.show();
        QWidget* form = nullptr;
        const int id = h.create(&form);
        h.in().PutStringGoods(QStringLiteral("DatabaseId"), QStringLiteral("kelt"));
        QVERIFY(h.m.FormDock(id, &panel));
        QCOMPARE(form->parentWidget(), &panel);
        QVERIFY(!form->isWindow());
        QVERIFY(form->isVisible());
        QCOMPARE(form->geometry(), panel.rect());
        QVERIFY(!h.m.FormDock(id, &panel));
        QCOMPARE(form->parentWidget(), &panel);
        panel.resize(700, 450);  // a docked form keeps filling its panel
        QTRY_COMPARE(form->geometry(), panel.rect());
        QVERIFY(h.m.FormHide(id));
        QVERIFY(form->isHidden());
        QVERIFY(h.m.FormDock(id, &panel));
    }

    void formGoneWithItsPanel() {
        Host h(QStringLiteral("FxSwipe"));
        auto* panel = new QWidget;
        panel->show();
        QWidget* form = nullptr;
        const int id = h.create(&form);
        QVERIFY(h.m.FormDock(id, panel));
        QPointer<QWidget> watch(form);
        delete panel;  // takes the docked form with it
        QVERIFY(watch.isNull());
        QVERIFY(!h.m.FormHide(id));
        QVERIFY(!h.m.FormShow(id));
        QVERIFY(h.m.FormFree(id));  // the entry still goes
        QVERIFY(!h.m.FormFree(id));
    }

    void modalOutputParcel() {
        Host h(QStringLiteral("FxMain"));
        QWidget* form = nullptr;
        const int id = h.create(&form);
        h.in().PutIntegerGoods(QStringLiteral("CloseAfter"), 0);

        // No goods put: the block holds an empty parcel, and replaces what was there.
        h.m.OutParcel()->PutStringGoods(QStringLiteral("Stale"), QStringLiteral("1"));
        QVERIFY(h.m.FormShowModal(id, nullptr));
        QCOMPARE(h.m.OutParcel()->GoodsCount(), 0);
        QVERIFY(form->property("OutParcelAtShow").toBool());

        // Straight from the export: every successful display hands over a new live block, also
        // for an empty output parcel.
        auto showModal = rawExport<DllFormShowModalProc>(h.m.ModuleFile, "DllFormShowModal");
        QVERIFY(showModal);
        void* blocks[2] = {nullptr, nullptr};
        for (void*& block : blocks) {
            QVERIFY(showModal(id, &h.in(), &block));
            QVERIFY(IsLiveMemory(block));
            TQBParcel out;
            out.PutStringGoods(QStringLiteral("Stale"), QStringLiteral("1"));
            QVERIFY(Mem2Parcel(block, &out));
            QCOMPARE(out.GoodsCount(), 0);
        }
        QVERIFY(blocks[0] != blocks[1]);
        QVERIFY(FreeMemory(blocks[0]));
        QVERIFY(FreeMemory(blocks[1]));

        h.in().PutStringGoods(QStringLiteral("PutOut"), QStringLiteral("签到成功！"));
        QVERIFY(h.m.FormShowModal(id, nullptr));
        QCOMPARE(h.m.OutParcel()->GetStringGoods(QStringLiteral("Echo")),
                 QStringLiteral("签到成功！"));
        QVERIFY(h.m.OutParcel()->GetBooleanGoods(QStringLiteral("OutWasEmpty")));

        // The second display starts with an emptied output parcel.
        h.in().PutStringGoods(QStringLiteral("PutOut"), QStringLiteral("again"));
        QVERIFY(h.m.FormShowModal(id, nullptr));
        QVERIFY(h.m.OutParcel()->GetBooleanGoods(QStringLiteral("OutWasEmpty")));
        QCOMPARE(h.m.OutParcel()->GoodsCount(), 2);

        // A non-modal or docked display frees the output parcel of the modal one.
        h.in().DeleteGoods(QStringLiteral("CloseAfter"));
        QVERIFY(h.m.FormShow(id));
        QVERIFY(!form->property("OutParcelAtShow").toBool());
        QVERIFY(h.m.FormHide(id));
        h.in().PutIntegerGoods(QStringLiteral("CloseAfter"), 0);
        QVERIFY(h.m.FormShowModal(id, nullptr));
        QWidget panel;
        panel.show();
        QVERIFY(h.m.FormDock(id, &panel));
        QVERIFY(!form->property("OutParcelAtShow").toBool());
    }

    void captionAndWindowState_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<QString>("givenCaption");  // null: no "FormCaption"
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("maximised");
        const QString designed = QStringLiteral("FixtureCaption");
        const QString given = QStringLiteral("会议签到");
        const QString none;
        // module, modal, "FormCaption", fixed size, caption shown, maximised
        QTest::newRow("main modal keeps caption")
            << "FxMain" << true << none << false << designed << true;
        QTest::newRow("main modal takes caption")
            << "FxMain" << true << given << false << given << true;
        QTest::newRow("main modal fixed size")
            << "FxMain" << true << none << true << designed << false;
        QTest::newRow("main show keeps caption")
            << "FxMain" << false << none << false << designed << true;
        QTest::newRow("main show takes caption")
            << "FxMain" << false << given << true << given << false;
        QTest::newRow("Roster modal loses caption")
            << "FxRoster" << true << none << false << QString() << false;
        QTest::newRow("Roster modal takes caption")
            << "FxRoster" << true << given << false << given << false;
        QTest::newRow("Roster show loses caption")
            << "FxRoster" << false << none << false << QString() << false;
        QTest::newRow("Swipe modal keeps caption")
            << "FxSwipe" << true << given << false << designed << false;
        QTest::newRow("Swipe show loses caption")
            << "FxSwipe" << false << none << false << QString() << false;
        QTest::newRow("Swipe show takes caption")
            << "FxSwipe" << false << given << false << given << false;
        QTest::newRow("Attendance modal keeps caption")
            << "FxAttendance" << true << given << false << designed << false;
        QTest::newRow("Meeting modal keeps caption")
            << "FxMeeting" << true << none << false << designed << false;
        QTest::newRow("Meeting show loses caption")
            << "FxMeeting" << false << none << false << QString() << false;
    }
    void captionAndWindowState() {
        QFETCH(QString, module);
        QFETCH(bool, modal);
        QFETCH(QString, givenCaption);
        QFETCH(bool, fixedSize);
        QFETCH(QString, caption);
        QFETCH(bool, maximised);
        Host h(module);
        QVERIFY2(h.m.Mounted(), qPrintable(h.m.LastError()));
        QWidget* form = nullptr;
        const int id = h.create(&form);
        QVERIFY(form);
        if (fixedSize)
            form->setFixedSize(300, 200);
        if (!givenCaption.isNull())
            h.in().PutAnsiStringGoods(QStringLiteral("FormCaption"), givenCaption);
        QString seenCaption;
        bool seenMaximised = false, seenModal = false, seenCentred = false;
        QWidget* seen = nullptr;
        auto look = [&](QWidget* w) {
            seen = w;
            if (!w)
                return;
            seenCaption = w->windowTitle();
            seenMaximised = w->windowState().testFlag(Qt::WindowMaximized);
            seenModal = w->windowModality() == Qt::ApplicationModal;
            const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
            seenCentred =
                seenMaximised || (w->geometry().center() - desktop.center()).manhattanLength() <= 2;
        };
        if (modal) {
            whenModal(look);
            QVERIFY(h.m.FormShowModal(id, nullptr));
            QCOMPARE(seen, form);
            QVERIFY(seenModal);
            QVERIFY(!form->isVisible());
            QCOMPARE(form->windowModality(), Qt::NonModal);
        } else {
            QVERIFY(h.m.FormShow(id));
            QVERIFY(form->isVisible());
            look(form);
            QVERIFY(!seenModal);
        }
        QCOMPARE(seenCaption, caption);
        QCOMPARE(seenMaximised, maximised);
        QVERIFY(seenCentred);
    }

    // Without "ParentFormPtr" the form has no parent form; "InActiveForm" embeds the modal form
    // only when there is a parent form, and only during the display.
    void modalParentForm() {
        Host h(QStringLiteral("FxSwipe"));
        QWidget* form = nullptr;
        const int id = h.create(&form);
        QWidget parentForm;
        parentForm.resize(600, 400);
        parentForm.show();
        struct Case {
            QWidget* parent;
            bool inActive;
            bool embedded;
        };
        for (const Case& c : {Case{nullptr, false, false}, Case{nullptr, true, false},
                              Case{&parentForm, false, false}, Case{&parentForm, true, true}}) {
            h.m.InActiveForm = c.inActive;
            QWidget* seenParent = reinterpret_cast<QWidget*>(1);
            QTimer::singleShot(0, qApp, [&] {
                seenParent = form->parentWidget();
                form->close();
            });
            QVERIFY(h.m.FormShowModal(id, c.parent));
            QCOMPARE(seenParent, c.embedded ? &parentForm : nullptr);
            QVERIFY(form->isWindow());
            QCOMPARE(h.in().GetIntegerGoods(QStringLiteral("ParentFormPtr")),
                     qint64(reinterpret_cast<quintptr>(c.parent)));
            QCOMPARE(h.in().GetBooleanGoods(QStringLiteral("InActiveForm")), c.inActive);
        }
        QVERIFY(parentForm.children().isEmpty());
    }

    void exceptionFromFormReachesHost_data() {
        QTest::addColumn<QString>("display");
        QTest::newRow("modal") << "modal";
        QTest::newRow("show") << "show";
        QTest::newRow("dock") << "dock";
    }
    // The exception passes with its class and message, the module lock is released (the next
    // call works on this thread and on another one) and no output block is handed back.
    void exceptionFromFormReachesHost() {
        QFETCH(QString, display);
        Host h(QStringLiteral("FxMain"));
        QWidget panel;
        panel.show();
        QWidget* form = nullptr;
        const int id = h.create(&form);
        h.in().PutBooleanGoods(QStringLiteral("ThrowOnShow"), true);
        h.m.OutParcel()->PutStringGoods(QStringLiteral("Previous"), QStringLiteral("kept"));
        try {
            if (display == QLatin1String("modal"))
                h.m.FormShowModal(id, nullptr);
            else if (display == QLatin1String("show"))
                h.m.FormShow(id);
            else
                h.m.FormDock(id, &panel);
            QFAIL("no exception reached the host");
        } catch (const EQBException& e) {
            QCOMPARE(e.ClassName(), QStringLiteral("EFixtureError"));
            QCOMPARE(e.Message(), QStringLiteral("show handler failed"));
        }
        QVERIFY(form->isHidden());
        QCOMPARE(h.m.OutParcel()->GetStringGoods(QStringLiteral("Previous")),
                 QStringLiteral("kept"));

        auto other = std::async(std::launch::async, [&h] { return h.m.FormHide(12345); });
        QCOMPARE(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        QVERIFY(!other.get());
        h.in().PutBooleanGoods(QStringLiteral("ThrowOnShow"), false);
        QVERIFY(h.m.FormShow(id));
        QVERIFY(h.m.FormFree(id));
    }

    void modalOnAVisibleFormRaises() {
        Host h(QStringLiteral("FxSwipe"));
        const int id = h.create();
        QVERIFY(h.m.FormShow(id));
        QVERIFY_THROWS_EXCEPTION(EQBException, h.m.FormShowModal(id, nullptr));
        QVERIFY(h.m.FormHide(id));
    }

    // The lock is held for the whole modal display: a call from another thread waits until the
    // form closes, while a call on the GUI thread (a nested host loading the same library
    // during the display) enters again and shares the module's state.
    void lockHeldForTheWholeModalDisplay() {
        Host h(QStringLiteral("FxSwipe"));
        QWidget* form = nullptr;
        const int id = h.create(&form);
        auto hide = rawExport<DllFormHideProc>(h.m.ModuleFile, "DllFormHide");
        QVERIFY(hide);
        std::atomic<bool> otherDone{false};
        std::thread other;
        bool doneDuringDisplay = true;
        int nestedId = -2;
        bool nestedFreed = false;
        QTimer::singleShot(0, qApp, [&] {
            other = std::thread([&] {
                hide(4242);
                otherDone = true;
            });
            Host nested(QStringLiteral("FxSwipe"));
            nestedId = nested.m.FormCreate();
            nestedFreed = nested.m.FormFree(nestedId);
        });
        QTimer::singleShot(200, qApp, [&] {
            doneDuringDisplay = otherDone;
            form->close();
        });
        QVERIFY(h.m.FormShowModal(id, nullptr));
        if (other.joinable())
            other.join();
        QVERIFY(!doneDuringDisplay);
        QVERIFY(otherDone);
        QCOMPARE(nestedId, 1);
        QVERIFY(nestedFreed);
        QCOMPARE(h.create(), 2);
    }
};

QTEST_MAIN(TestTemplate)
#include "test_template.moc"
