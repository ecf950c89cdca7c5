#pragma once
// Opening a document or a web address with the desktop's handler. The result
// is not reported: a missing page shows whatever the desktop shows.
#include "platform/Types.h"

namespace plat {

void shellOpen(const AnsiString& documentOrAddress);

} // namespace plat
