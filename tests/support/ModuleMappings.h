#pragma once
// Where a module file is mapped in this process, to see that an unloaded module is really gone
// and that loading it again puts it somewhere else.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using AddressRange = QPair<quintptr, quintptr>;

// The address ranges the file is mapped at in this process.
QList<AddressRange> MappedRanges(const QString& file);

// Keeps address ranges unmapped while it lives, so that a module loaded again lies elsewhere
// and a read of what its first load left behind faults.
class ReservedRanges {
public:
    explicit ReservedRanges(const QList<AddressRange>& ranges);
    ~ReservedRanges();
    ReservedRanges(const ReservedRanges&) = delete;
    ReservedRanges& operator=(const ReservedRanges&) = delete;

    // Every range is held by this reservation.
    bool AllHeld() const { return taken_ == 0 && faults_.isEmpty() && !held_.isEmpty(); }
    // Ranges that something else had mapped already (AddressSanitizer's own memory, say): a
    // second load cannot lie there either.
    int Taken() const { return taken_; }
    // Ranges that could not be reserved for any other reason, with the reason.
    const QStringList& Faults() const { return faults_; }

private:
    QList<QPair<void*, size_t>> held_;
    int taken_ = 0;
    QStringList faults_;
};
