#pragma once
// Test helpers for the modal check-in modules (Badges, SnapCheck): a real module library mounted
// through TQBClientModule and shown modally as its callers show it, with the test acting on its
// form from inside the modal display; and the pictures the tests seed and read back.
#include <qrencode.h>
#include <sys/mman.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <functional>

#include "TQBClientModule.h"
#include "TQBParcel.h"

namespace modal {

// The program's folder of the running test: its own folder, so tests side by side never share
// video.jpg, Capture.bmp, 001.jpg or the modules folder.
inline QString ProgramFile(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

inline QString BuiltModule(const QString& name) {
    return qEnvironmentVariable("ROLLCALL_BIN_DIR") + QStringLiteral("/modules/") + name +
           QStringLiteral(".dll");
}

// The address ranges the file is mapped at in this process.
inline QList<QPair<quintptr, quintptr>> MappedRanges(const QString& file) {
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

// Keeps address ranges unmapped while it lives, so that a module loaded again lies elsewhere
// and a read of what its first load left behind faults.
class ReservedRanges {
public:
    explicit ReservedRanges(const QList<QPair<quintptr, quintptr>>& ranges) {
        for (const auto& [from, to] : ranges) {
            void* at =
                mmap(reinterpret_cast<void*>(from), to - from, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (at == reinterpret_cast<void*>(from))
                held_.append({at, to - from});
            else
                failed_ = true;
        }
    }
    ~ReservedRanges() {
        for (const auto& [at, size] : held_) munmap(at, size);
    }
    bool Held() const { return !failed_ && !held_.isEmpty(); }

private:
    QList<QPair<void*, size_t>> held_;
    bool failed_ = false;
};

// The module's form while it is shown modally.
inline QWidget* ModalForm() {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->objectName() == QLatin1String("WorkForm") && w->isVisible() ? w : nullptr;
}

// One module mounted for a test case; Show runs one modal display of a new form.
class ModalModule {
public:
    ModalModule(const QString& name, TUserConnection* connection) {
        host_.ModuleFile = BuiltModule(name);
        host_.UserConnection = connection;
    }
    ~ModalModule() { host_.Dismount(); }

    bool Mount() { return host_.Mount(qApp, QGuiApplication::primaryScreen()); }
    TQBClientModule& Host() { return host_; }

    // Puts the goods, creates a form and shows it modally; act runs once the form is up and
    // must end the display (a watchdog closes a form left open after 60 s, failing the case).
    // Answers FormShowModal's result; the output goods are then in Host().OutParcel().
    bool Show(const std::function<void(TQBParcel*)>& put,
              const std::function<void(QWidget*)>& act) {
        host_.InParcel()->Clear();
        put(host_.InParcel());
        const int id = host_.FormCreate();
        if (id < 0)
            return false;
        bool acted = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted)
                return;
            if (QWidget* form = ModalForm()) {
                acted = true;
                act(form);
            }
        });
        poll.start();
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            leftOpen_ = true;
            if (QWidget* form = ModalForm())
                form->close();
        });
        watchdog.start(60000);
        bool shown = false;
        try {
            shown = host_.FormShowModal(id, nullptr);
        } catch (...) {
            host_.FormFree(id);
            throw;
        }
        host_.FormFree(id);
        return shown;
    }
    bool LeftOpen() const { return leftOpen_; }

private:
    TQBClientModule host_;
    bool leftOpen_ = false;
};

template <class W>
W* Child(QWidget* form, const char* name) {
    return form ? form->findChild<W*>(QLatin1String(name)) : nullptr;
}

inline QByteArray Jpeg(const QImage& image, int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A plain photo of one colour.
inline QByteArray PhotoJpeg(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return Jpeg(image);
}

// A JPEG of the QR code of the text, modules of scale pixels with a quiet zone of four.
inline QByteArray QrJpeg(const QString& text, int scale = 8) {
    QRcode* code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int margin = 4;
    const int size = (code->width + 2 * margin) * scale;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Qt::black);
    p.end();
    QRcode_free(code);
    return Jpeg(image);
}

// Colours compared with room for JPEG's losses.
inline bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Runs a tool and answers its standard output ("" when it failed or is missing).
inline QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace modal
