// A module is unloaded and made again while the addresses of its first load stay unmapped: any
// text the first load left in a process-wide Qt cache (a font family made from a literal, for
// one) points into memory that is gone, and the second load's form crashes on it. The test runs
// from tests/main, where the main window finds its stand-in modules.
#include <sys/mman.h>

#include <cerrno>

#include <QtTest>

#include "MessageBoxRecorder.h"
#include "ModuleUnderTest.h"
#include "QbnodeFixture.h"
#include "TQBClientModule.h"
#include "TUserConnection.h"
#include "UGlobalVar.h"

namespace {

// The address ranges the file is mapped at.
QList<QPair<quintptr, quintptr>> mappedRanges(const QString& file) {
    QList<QPair<quintptr, quintptr>> ranges;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return ranges;
    const QByteArray canonical = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (canonical.isEmpty() || !line.endsWith(canonical))
            continue;
        const QList<QByteArray> span = line.left(line.indexOf(' ')).split('-');
        ranges.append({span[0].toULongLong(nullptr, 16), span[1].toULongLong(nullptr, 16)});
    }
    return ranges;
}

// One use of the module as its host makes it: mounted, a form made and shown or docked, the
// events of the show delivered, then freed and unloaded.
bool useOnce(const QString& name, TUserConnection* connection,
             QList<QPair<quintptr, quintptr>>* ranges) {
    ModuleUnderTest module(name, connection);
    const bool shown = name == QLatin1String("main") ? module.Show() : module.Dock();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    for (QWidget* w : QApplication::allWidgets()) w->ensurePolished();
    if (ranges)
        *ranges = mappedRanges(module.Loader().ModuleFile);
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
        QList<QPair<quintptr, quintptr>> ranges;
        QVERIFY(useOnce(module, connection.get(), &ranges));
        QVERIFY(!ranges.isEmpty());
        QVERIFY2(mappedRanges(ModuleUnderTest::ProgramModuleFile(module)).isEmpty(),
                 "the module stayed loaded");
        // Keep the first load's addresses unmapped, so the second load lies elsewhere and a read
        // of the first one's memory faults.
        QList<QPair<void*, size_t>> reserved;
        for (const auto& [from, to] : ranges) {
            void* at =
                mmap(reinterpret_cast<void*>(from), to - from, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            // Something else took the place already (AddressSanitizer's own memory): the second
            // load cannot lie there either.
            if (at == MAP_FAILED) {
                QCOMPARE(errno, EEXIST);
                continue;
            }
            QVERIFY(at == reinterpret_cast<void*>(from));
            reserved.append({at, to - from});
        }
        QVERIFY(useOnce(module, connection.get(), nullptr));
        for (const auto& [at, size] : reserved) munmap(at, size);
    }
};

QTEST_MAIN(TestUnloadTexts)
#include "test_unload_texts.moc"
