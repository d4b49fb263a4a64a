#pragma once

// The operator warnings the device layer words and its caller shows.
#include <QList>
#include <QString>

// A warning for the operator worded by the device layer. The device layer shows no dialog: it
// hands its warnings to its caller, which shows them (ui::Dialogs) in the order given.
struct AvisoOperador
{
    QString titulo;
    QString texto;

    bool operator==(const AvisoOperador &) const = default;
};
using AvisosOperador = QList<AvisoOperador>;
