// A module is unloaded and made again while the addresses of its first load stay unmapped: any
// text the first load left in a process-wide Qt cache (a font family made from a literal, for
// one) points into memory that is gone, and the second load's form crashes on it. The test runs
// from tests/main, where the main window finds its stand-in modules.
#include <QtTest>

#include "MessageBoxRecorder.h"
#include "ModuleMappings.h"
#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "TQBClientModule.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

// One use of the module as its host makes it: mounted, a form made and shown or docked, the
// events of the show delivered, then freed and unloaded.
bool useOnce(const QString& name, TUserConnection* connection, QList<AddressRange>* ranges) {
    ModuleUnderTest module(name, connection);
    const bool shown = name == QLatin1String("main") ? module.Show() : module.Dock();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    for (QWidget* w : QApplication::allWidgets()) w->ensurePolished();
    if (ranges)
        *ranges = MappedRanges(module.Loader().ModuleFile);
    return shown;
}

}  // namespace

class TestUnloadTexts : public QObject {
    Q_OBJECT

    QbnodeFixture server;
    std::unique_ptr<TUserConnection> connection;
    quint32 handle = 0;

private slots:
    void initTestCase() {
        QVERIFY2(server.Start(), qPrintable(server.LastError()));
        connection = server.NewConnection();
        QVERIFY(connection && connection->Connected());
        handle = ApplicationHandleOf(qApp);
        CreateGlobalVar(handle);
    }
    void cleanupTestCase() {
        CloseGlobalVar();
        UnlinkGlobalVar(handle);
    }

    void secondLoadElsewhere_data() {
        QTest::addColumn<QString>("module");
        for (const char* name :
             {"main", "Meeting", "Department", "Swipe", "Roster", "ExtraColumn", "Badges"})
            QTest::newRow(name) << name;
    }
    void secondLoadElsewhere() {
        QFETCH(QString, module);
        if (!QFileInfo::exists(ModuleUnderTest::ProgramModuleFile(module)))
            QSKIP("module not built");
        MessageBoxRecorder boxes;
        QList<AddressRange> ranges;
        QVERIFY(useOnce(module, connection.get(), &ranges));
        QVERIFY(!ranges.isEmpty());
        QVERIFY2(MappedRanges(ModuleUnderTest::ProgramModuleFile(module)).isEmpty(),
                 "the module stayed loaded");
        // Keep the first load's addresses unmapped, so the second load lies elsewhere and a read
        // of the first one's memory faults. A range something else took already (AddressSanitizer's
        // own memory) cannot hold the second load either.
        const ReservedRanges reserved(ranges);
        QVERIFY2(reserved.Faults().isEmpty(),
                 qPrintable(reserved.Faults().join(QLatin1Char('\n'))));
        QVERIFY(useOnce(module, connection.get(), nullptr));
    }
};

QTEST_MAIN(TestUnloadTexts)
#include "test_unload_texts.moc"
