#pragma once
#include <QString>

#include "QbExport.h"

// Process-wide, reference-counted handles for texts and objects that must fit a 4-byte field
// of the global block (a 64-bit address does not). One table serves the program and every
// module, as they all link this library. Handle 0 is the empty text and no object. Handle
// numbers are not reused while the counter has fresh ones, so a stale handle reads as empty
// text / no object instead of somebody else's value. Safe from any thread.

// A new handle holding a copy of the text, with one reference; 0 for empty text.
QB_API quint32 QbStringHandleNew(const QString& text);
// The text of a string handle; empty for 0, an object handle and a stale or unknown handle.
QB_API QString QbStringHandleText(quint32 handle);

// A handle for the object, with one more reference: the object's live handle when it has one,
// else a new one. 0 for nullptr. The table does not own the object.
QB_API quint32 QbObjectHandleFor(void* object);
// The object of an object handle; nullptr for 0, a string handle and a stale or unknown handle.
QB_API void* QbObjectFromHandle(quint32 handle);

// Reference counting for both kinds; the last release ends the handle. Stale, unknown and 0
// handles are ignored.
QB_API void QbHandleAddRef(quint32 handle);
QB_API void QbHandleRelease(quint32 handle);
// The current reference count; 0 for a stale, unknown or 0 handle.
QB_API int QbHandleRefCount(quint32 handle);
