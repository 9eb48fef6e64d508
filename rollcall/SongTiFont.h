#pragma once
// Every form asks for 宋体 (SimSun), the Windows face the forms were laid out in. Where the
// machine lacks it, the font matcher would take the desktop's default sans, whose Latin letters
// and digits are much wider, and texts would be cut at the forms' fixed widths. So the program
// maps both names, once at start, to the installed Chinese face whose widths come closest to
// 宋体's: Latin characters half an em, Chinese characters one em.
#include <QString>

// Installs the mapping and answers the face chosen; an empty text when 宋体 is installed or no
// Chinese face is (the matcher's own fallback then stays).
QString SubstituteSongTi();
