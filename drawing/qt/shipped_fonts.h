#pragma once
// The faces the forms and the window are drawn in (Liberation Sans for Arial's metrics,
// DejaVu Sans for the bold field values and the small print) come with every Linux
// desktop but not with Windows. The Windows package carries them in a folder "fonts"
// beside the program; this adds every font file found there to the running application
// object, once per application object (Qt forgets added fonts when it ends). Without
// such a folder, as on Linux, the system's fonts are used and nothing happens.

namespace vat7 {

void AddFontsBesideProgram();

}  // namespace vat7
