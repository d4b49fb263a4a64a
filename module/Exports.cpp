// The three entry points the host resolves by name.
#include "ErrorTableReport.h"
#include "Modulo.h"
#include "PainelTurno.h"

#include <QDate>
#include <QSqlDatabase>

extern "C" {

// Only the second argument is used: the host's open connection.
Q_DECL_EXPORT void DBSync(void *, QSqlDatabase *handle, void *)
{
    modulo::DBSync(handle);
}

// Only the second argument is used: true shows the station window modally.
Q_DECL_EXPORT void Ex_F_ProducaoAutomatizada(void *, bool modal)
{
    modulo::Ex_F_ProducaoAutomatizada(modal);
}

Q_DECL_EXPORT void LibExit()
{
    modulo::LibExit();
}

// Not an ERP entry point: the stand-in host's helper that writes the station's error table to
// a PDF file (after DBSync). Returns 0, or 1 with the failure's text in erro (UTF-8, cut to
// tamanhoErro bytes including the terminating zero).
Q_DECL_EXPORT int TrumoHost_ReportPdf(const char *arquivo, char *erro, int tamanhoErro)
{
    try {
        ImprimeTabelaErrosPdf(QString::fromUtf8(arquivo));
        return 0;
    } catch (const std::exception &e) {
        if (erro && tamanhoErro > 0)
            qstrncpy(erro, e.what(), size_t(tamanhoErro));
        return 1;
    }
}

// Not an ERP entry point either: the stand-in host's helper that writes the shift panel of a line
// (0: every line) and a production date (YYYY-MM-DD) to a PDF file, or a PNG picture for a name
// ending in ".png" (after DBSync). Returns 0, or 1 with the failure's text in erro as above.
Q_DECL_EXPORT int TrumoHost_ShiftReport(
    const char *arquivo, double linha, const char *data, char *erro, int tamanhoErro)
{
    try {
        const QDate dia = QDate::fromString(QString::fromUtf8(data), Qt::ISODate);
        if (!dia.isValid())
            throw std::invalid_argument("invalid date (expected YYYY-MM-DD)");
        ImprimePainelTurno(QString::fromUtf8(arquivo), linha, dia);
        return 0;
    } catch (const std::exception &e) {
        if (erro && tamanhoErro > 0)
            qstrncpy(erro, e.what(), size_t(tamanhoErro));
        return 1;
    }
}
}

namespace {
// The host creates its application object before it loads the module.
struct CargaDoModulo
{
    CargaDoModulo() { modulo::carregar(); }
} g_carga;
} // namespace
