#pragma once
// The binary interface that libqb, platform/ui, the program and the modules are built for. The
// build writes it into the version marker of every file it makes (cmake/RollcallVersion.cmake
// reads the number from this line), and the loader (TQBClientModule) reads it from a module
// file before loading it: a file built for another interface, or before the number existed, is
// refused without running any of its code.
//
// Raise it with every change after which a module built before would misbehave in a program
// built after, or the reverse: a class that crosses between them (TClientDataSet, TQBParcel,
// TUserConnection, TDBAccessor, a form base class) gains, loses or reorders members or changes
// size; a function that libqb or platform/ui exports is removed or takes other arguments; an
// export of ModuleExports.h, or the global block's layout, changes. Raise the file version in
// the top CMakeLists.txt with it, so that a desk's module update fetches the new files.
inline constexpr int kModuleInterface = 1;
