#pragma once
// The export interface of a plug-in module, shared by the host (TQBClientModule) and the
// module template so that the two cannot drift apart. Every export is extern "C" and looked up
// by name. Objects cross as plain pointers: host and modules share one process, one heap and
// one Qt. Booleans are C++ bool (one byte); form ids are 32-bit signed, -1 for "no form".
//
// Exceptions: a module's exports may let an exception pass (the host re-raises it as its own
// copy, see TQBClientModule), so both sides are C++ and built with exceptions on.
#include <cstdint>

#include "QbExport.h"

class QCoreApplication;
class QScreen;
class TQBParcel;
class TUserConnection;

extern "C" {
// Takes the host's application, screen and connection; always answers true in our modules.
QB_API bool DllFormInit(QCoreApplication* application, QScreen* screen,
                        TUserConnection* connection);
// A new hidden form: its id, or -1 when it could not be made.
QB_API int32_t DllFormCreate();
// Shows the form modally; on true *block receives the output parcel as a memory block that the
// caller frees with FreeMemory. On false *block is left as it was.
QB_API bool DllFormShowModal(int32_t id, TQBParcel* input, void** block);
QB_API bool DllFormShow(int32_t id, TQBParcel* input);
QB_API bool DllFormDock(int32_t id, TQBParcel* input);
QB_API bool DllFormHide(int32_t id);
QB_API bool DllFormFree(int32_t id);

// Task modules: run once with the host's input parcel ("UserConnAddr", "ApplicationHandle" and
// whatever it holds from earlier calls); *block may receive an output parcel as a memory block
// (freed by the caller), or stay nullptr.
QB_API bool LocalProcess(TQBParcel* input, void** block);
}

using DllFormInitProc = decltype(&DllFormInit);
using DllFormCreateProc = decltype(&DllFormCreate);
using DllFormShowModalProc = decltype(&DllFormShowModal);
using DllFormShowProc = decltype(&DllFormShow);
using DllFormDockProc = decltype(&DllFormDock);
using DllFormHideProc = decltype(&DllFormHide);
using DllFormFreeProc = decltype(&DllFormFree);
using LocalProcessProc = decltype(&LocalProcess);
