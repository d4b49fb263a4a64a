#pragma once

// Box numbers: the host sequence's next value formatted by the company's picture, optionally
// followed by the line's three-digit factory code.
#include <QString>

// A numeric picture applied to a whole number: "0" is a digit filled with zero when the number
// is shorter, "#" a digit left out when not needed, anything else is copied. A number longer than
// the picture keeps all its digits (they go before the first digit position).
QString FormataNumero(qint64 valor, const QString &mascara);

// The next box number for the line, on the given alias; the empty text on any failure (the
// value drawn from the sequence is then lost). codigoFabrica, when given, receives the factory
// code read (left as it was when that read fails).
QString GeraNumeroCaixa(
    double idLinhaProducao, const QString &alias = QStringLiteral("Data_Base"), QString *codigoFabrica = nullptr);
