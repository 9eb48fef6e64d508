#pragma once
#include <QIcon>

namespace Roster {

// The pictures of the paging buttons, drawn here so that the form needs no image files.
enum class PagingPicture { First, Previous, Next, Last, Go };

QIcon DrawPagingPicture(PagingPicture picture);

}  // namespace Roster
