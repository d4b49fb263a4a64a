#pragma once

// Captions of the module's operator dialogs, shared by the layers that word a warning and the
// one that shows it.
#include <QString>

namespace trumo {

inline const QString kCaptionAdvertencia = QStringLiteral(".:: Advertência ::.");

} // namespace trumo
