#pragma once

// What the lines whose controller talks over TCP share: where the controller is, and the wait for
// its next message.
#include "Linha.h"
#include "MessageQueue.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace station {

// The line controller's host and port, from the station's line (the first "Aplipack" line's when
// the station runs every line). Runs on the user-interface thread, on a statement of its own.
struct EnderecoControlador
{
    QString host;
    QVariant porta;
};
EnderecoControlador EnderecoDoControlador(const StationContext &contexto, bool primeiraLinhaAplipack);

// The next controller message that is not the one consumed last (a controller that repeats its
// message is ignored until it sends another); nothing when the thread is asked to stop. The wait
// wakes on a message or a stop; every esperaMs it is taken up again (with a monitor line, when
// batimento is not empty).
std::optional<DeviceMessage> AguardaMensagem(
    MessageQueue &fila, CicloDaLinha &ciclo, int esperaMs, const QString &batimento = {});

} // namespace station
