// A module is unloaded and made again while the addresses of its first load stay unmapped: any
// text the first load left in a process-wide Qt cache (a font family made from a literal, for
// one) points into memory that is gone, and the second load's form crashes on it. No module may
// define a symbol that keeps it loaded after it is closed. The test runs
// from tests/main, where the main window finds its stand-in modules.
#include <elf.h>

#include <cstring>

#include <QDir>
#include <QFile>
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

// The symbols a shared library defines with STB_GNU_UNIQUE binding. The dynamic loader never
// unloads a library whose unique symbol it has bound, so a module with one stays loaded after
// dlclose, and an update cannot replace it while the program runs.
QStringList uniqueSymbols(const QString& file, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    const QByteArray elf = f.readAll();
    auto fits = [&](quint64 offset, quint64 size) {
        return offset <= quint64(elf.size()) && size <= quint64(elf.size()) - offset;
    };
    Elf64_Ehdr head;
    if (!fits(0, sizeof head) || !elf.startsWith(ELFMAG) || elf[EI_CLASS] != ELFCLASS64) {
        *error = QStringLiteral("not a 64-bit ELF file");
        return {};
    }
    std::memcpy(&head, elf.constData(), sizeof head);
    auto section = [&](quint64 i, Elf64_Shdr* out) {
        const quint64 at = head.e_shoff + i * sizeof(Elf64_Shdr);
        if (i >= head.e_shnum || !fits(at, sizeof *out))
            return false;
        std::memcpy(out, elf.constData() + at, sizeof *out);
        return fits(out->sh_offset, out->sh_size);
    };
    QStringList names;
    for (quint64 i = 0; i < head.e_shnum; ++i) {
        Elf64_Shdr symbols, strings;
        if (!section(i, &symbols) || symbols.sh_type != SHT_DYNSYM ||
            !section(symbols.sh_link, &strings))
            continue;
        for (quint64 at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, elf.constData() + symbols.sh_offset + at, sizeof sym);
            if (ELF64_ST_BIND(sym.st_info) != STB_GNU_UNIQUE || sym.st_shndx == SHN_UNDEF ||
                sym.st_name >= strings.sh_size)
                continue;
            const char* name = elf.constData() + strings.sh_offset + sym.st_name;
            names << QString::fromLatin1(name, qstrnlen(name, strings.sh_size - sym.st_name));
        }
    }
    return names;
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

    // No module, in any build type, defines a symbol that would keep it loaded.
    void noModuleDefinesAUniqueSymbol() {
        const QString folder =
            QFileInfo(ModuleUnderTest::ProgramModuleFile(QStringLiteral("main"))).absolutePath();
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.dll")}, QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), qPrintable(folder));
        for (const QString& name : files) {
            QString error;
            const QStringList unique = uniqueSymbols(QDir(folder).filePath(name), &error);
            QVERIFY2(error.isEmpty(), qPrintable(name + QLatin1String(": ") + error));
            QVERIFY2(unique.isEmpty(),
                     qPrintable(name + QLatin1String(": ") + unique.join(QLatin1String(", "))));
        }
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
