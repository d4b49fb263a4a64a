#pragma once

// The station's reports written to a file without a window on screen (the host's exports): each
// makes a station window of its own for the statements and colours it shows.

#include <QDate>
#include <QString>

// Writes the station's error table to a PDF file, as the window would print it.
void ImprimeTabelaErrosPdf(const QString &arquivo);

// Writes the shift panel of a line and date to a PDF file, or to a PNG picture when the file
// name ends in ".png" (the host's --shift-report); needs the module's connection and widgets
// (any platform, offscreen included). Throws trumo::Error on failure.
void ImprimePainelTurno(const QString &arquivo, double idLinha, const QDate &data);
