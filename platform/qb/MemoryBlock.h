#pragma once
#include <QString>

#include "QbExport.h"
class TQBParcel;

// Memory blocks: a parcel or a text serialised into one heap block that crosses a module
// boundary or rides in a system message. A block is a 4-byte little-endian length followed by
// that many bytes. Every block made here is entered in a registry of live blocks; the readers
// and FreeMemory refuse any address that is not a live block (stale, freed or forged), so such
// an address is never read.

// A new block holding the serialised parcel; nullptr for a nil parcel.
QB_API void* Parcel2Mem(const TQBParcel* parcel);
// Fills the parcel from the block. False, and the parcel unchanged, for a nil parcel, an address
// that is not a live block, or a block that does not hold a well-formed parcel.
QB_API bool Mem2Parcel(const void* block, TQBParcel* parcel);
// A new block holding the text as UTF-8.
QB_API void* Str2Mem(const QString& text);
// The text of the block; empty for an address that is not a live block and for a stored length
// below 1 or above 104857600 bytes.
QB_API QString Mem2Str(const void* block);
// Frees a live block; answers False (and does nothing) for any other address.
QB_API bool FreeMemory(void* block);
// True when the address is a block made here and not yet freed.
QB_API bool IsLiveMemory(const void* block);
