#pragma once
// The global block: a small record shared by the program and every module of one running
// client, in the named shared-memory object "/GlobalMemoryVariantOf<handle>" (handle: the
// application handle, see ApplicationHandleOf). Every deliverable compiles its own copy of
// this unit and maps its own view; the program creates the object first and unlinks it last.
//
// The layout is fixed across separately built deliverables: 4-byte little-endian fields at
// fixed offsets. A 64-bit pointer does not fit, so text and object fields hold handles from
// qb's process-wide handle table (QbHandles.h); 0 is empty text / no object. Use the accessors
// below for those fields: they keep the reference counts right. Integer fields are read and
// written directly through GlobalVar. Everything runs on the GUI thread; there is no lock.
#include <QString>
#include <QtGlobal>
#include <cstddef>

class QObject;

struct TGlobalVar {
    quint32 DataId;         // text: the application code word
    qint32 MasterId;        // the operator's id
    quint32 MasterName;     // text
    quint32 MasterAccount;  // text
    quint32 ShpNo;          // text
    quint32 Authority;      // text: the operator's rights
    quint32 Arguments;      // object: the settings row (TArguments), or none
    quint32 Reserved28;     // never written or read
    quint32 Reserved32;     // never written or read
    quint32 MeetingId;      // text: the current meeting's ID in decimal
    qint32 CameraIndex;     // index of the chosen camera; not in the 40-byte variant
};
static_assert(sizeof(TGlobalVar) == 44);
static_assert(offsetof(TGlobalVar, DataId) == 0);
static_assert(offsetof(TGlobalVar, MasterId) == 4);
static_assert(offsetof(TGlobalVar, MasterName) == 8);
static_assert(offsetof(TGlobalVar, MasterAccount) == 12);
static_assert(offsetof(TGlobalVar, ShpNo) == 16);
static_assert(offsetof(TGlobalVar, Authority) == 20);
static_assert(offsetof(TGlobalVar, Arguments) == 24);
static_assert(offsetof(TGlobalVar, Reserved28) == 28);
static_assert(offsetof(TGlobalVar, Reserved32) == 32);
static_assert(offsetof(TGlobalVar, MeetingId) == 36);
static_assert(offsetof(TGlobalVar, CameraIndex) == 40);

// The full block, and the variant without CameraIndex that SnapCheck, ExtraColumn and
// Attendance declare.
constexpr int kGlobalVarSize = 44;
constexpr int kGlobalVarShortSize = 40;

// This deliverable's view of the block; nullptr until OpenGlobalVar. With the 40-byte variant
// CameraIndex must not be used.
extern TGlobalVar* GlobalVar;

// "/GlobalMemoryVariantOf<handle>", the handle in decimal.
QString GlobalVarName(quint32 handle);

// Maps the block of this handle: opens the existing object, or creates it (size bytes, all
// zero) when there is none. Does nothing when this deliverable has it open already. An object
// smaller than size (made by a 40-byte deliverable) is grown with zeros first, so no field
// lies beyond its end. Throws EOSError with the system's error text on failure.
void OpenGlobalVar(quint32 handle, int size = kGlobalVarSize);
// The program's own start: maps a new all-zero block of this handle. A block of the same name
// left by a client that died without unlinking it (a process of the same id, earlier) is
// unlinked first, never reused: its operator and handles are not this client's. Modules keep
// using OpenGlobalVar. Throws EOSError with the system's error text on failure.
void CreateGlobalVar(quint32 handle, int size = kGlobalVarSize);
// Unmaps this deliverable's view. Runs by itself when the deliverable is unloaded or exits.
void CloseGlobalVar();
// Removes the named object (the program, at the end of its run). False when it did not exist.
bool UnlinkGlobalVar(quint32 handle);
// The number of bytes mapped: 0, 40 or 44.
int GlobalVarSize();

// Text fields. Reading copies the text (empty when the block is not open). Setting releases the
// handle held before and stores a new one; false when the block is not open.
QString GlobalString(quint32 TGlobalVar::*field);
bool SetGlobalString(quint32 TGlobalVar::*field, const QString& text);

// Object fields. Whoever frees the object clears the field (SetGlobalObject(field, nullptr)) in
// the same step, so the field holds a live object or none.
void* GlobalObject(quint32 TGlobalVar::*field);
template <class T>
T* GlobalObjectAs(quint32 TGlobalVar::*field) {
    return static_cast<T*>(GlobalObject(field));
}
bool SetGlobalObject(quint32 TGlobalVar::*field, void* object);

// The application handle that names the block: the application object's dynamic property
// "ApplicationHandle" when it has one, else the process id (one running client per process;
// the same value as platform/ui's ApplicationHandle()).
quint32 ApplicationHandleOf(const QObject* application);
