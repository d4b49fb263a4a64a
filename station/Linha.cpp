// The kinds of line the station serves, by their supplier: a new kind of line is a class of its
// own and one row here.
#include "Linha.h"

namespace station {

std::unique_ptr<Linha> CriaLinhaTorfresma(); // LinhaTorfresma.cpp
std::unique_ptr<Linha> CriaLinhaAplipack(); // LinhaAplipack.cpp
std::unique_ptr<Linha> CriaLinhaAsuan(); // LinhaAsuan.cpp
std::unique_ptr<Linha> CriaLinhaSerial(); // LinhaSerial.cpp

namespace {

const struct
{
    const char *fornecedor; // fornecedor_esteira_automat
    std::unique_ptr<Linha> (*cria)();
} kLinhas[] = {
    {"Torfresma", CriaLinhaTorfresma},
    {"Aplipack", CriaLinhaAplipack},
    {"Asuan", CriaLinhaAsuan},
};

} // namespace

std::unique_ptr<Linha> CriaLinha(const StationContext &contexto)
{
    QString fornecedor = contexto.linha.value(QStringLiteral("fornecedor_esteira_automat")).toString();
    if (contexto.linha.value(QStringLiteral("id_linha_producao")).toDouble() == 0 && !contexto.linhasAplipack.empty())
        fornecedor = QStringLiteral("Aplipack");
    for (const auto &l : kLinhas) {
        if (fornecedor == QLatin1String(l.fornecedor))
            return l.cria();
    }
    return CriaLinhaSerial();
}

} // namespace station
