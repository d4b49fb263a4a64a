// The three entry points the host resolves by name.
#include "AvisoEtiquetas.h"
#include "DadosEtiqueta.h"
#include "ErrorTableReport.h"
#include "EtiquetaZPL.h"
#include "ImpressaoEstacao.h"
#include "LivroEtiquetas.h"
#include "Modulo.h"
#include "RelatoriosEstacao.h"
#include "Rotinas.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QThread>

#include <algorithm>
#include <cmath>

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

// And the stand-in host's helper for label previews: what the station would print for layout
// idLayout and box caixa (a registered box's number, or a station record's identifier for an
// error layout), assembled as a label job assembles it but not sent. dpi 203, 300 or 600 picks
// that template; 0 the workstation's, and *dpiUsado tells which. Each label's bytes go to
// etiqueta(bytes, size, contexto). Returns 0, or 1 with the failure's text in erro as above.
Q_DECL_EXPORT int TrumoHost_PreviewLayout(double idLayout, const char *caixa, int dpi,
    void (*etiqueta)(const char *, int, void *), void *contexto, int *dpiUsado, char *erro, int tamanhoErro)
{
    try {
        QString codigo;
        switch (dpi) {
        case 0:
            codigo = labels::CodigoResolucao();
            break;
        case 203:
            codigo = QStringLiteral("1");
            break;
        case 300:
            codigo = QStringLiteral("2");
            break;
        case 600:
            codigo = QStringLiteral("3");
            break;
        default:
            throw std::invalid_argument("dpi must be 0, 203, 300 or 600");
        }
        if (dpiUsado) {
            // An unknown code prints nothing at all; its empty picture is drawn at 203 dpi.
            const int usado = labels::DpiDaResolucao(codigo);
            *dpiUsado = usado > 0 ? usado : 203;
        }
        const QString alias = QStringLiteral("Data_Base");
        if (!std::isfinite(idLayout) || idLayout != std::trunc(idLayout))
            throw std::invalid_argument("the layout must be a whole number");
        const labels::TEtiqueta e = labels::EtiquetaParaPrevia(qint64(idLayout), QString::fromUtf8(caixa), alias);
        for (const QByteArray &bytes : labels::TextosEtiqueta(e, alias, codigo))
            etiqueta(bytes.constData(), int(bytes.size()), contexto);
        return 0;
    } catch (const std::exception &e) {
        if (erro && tamanhoErro > 0)
            qstrncpy(erro, e.what(), size_t(tamanhoErro));
        return 1;
    }
}

// The stand-in host's helper that lists the workstation's owed labels in box order (only those of
// the comma-separated box numbers in caixas, when not empty): one line each to linha, its fields
// separated by tabs (box number, registered as YYYY-MM-DDTHH:MM:SS, product code, product, net
// weight, cause). Returns 0, or 1 with the failure's text in erro as above.
Q_DECL_EXPORT int TrumoHost_EtiquetasDevidas(
    const char *caixas, void (*linha)(const char *, void *), void *contexto, char *erro, int tamanhoErro)
{
    try {
        const QStringList numeros = QString::fromUtf8(caixas).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const labels::EtiquetaDevida &e : labels::ListaEtiquetasDevidas(trumo::NomeEstacao(), numeros)) {
            const QString texto = QStringList {e.numeroCaixa, e.registro.toString(Qt::ISODate), e.codigoProduto,
                e.produto, e.pesoLiquido.isNull() ? QString() : QString::number(e.pesoLiquido.toDouble(), 'f', 3),
                e.causa.simplified()}
                                      .join(QLatin1Char('\t'));
            linha(texto.toUtf8().constData(), contexto);
        }
        return 0;
    } catch (const std::exception &e) {
        if (erro && tamanhoErro > 0)
            qstrncpy(erro, e.what(), size_t(tamanhoErro));
        return 1;
    }
}

// And the helper that prints the workstation's owed labels of the comma-separated box numbers in
// caixas (all of them when empty) on its printer, in box order, each recorded as a reprint, on this
// thread (waiting while another station of the workstation prints). One line per label to linha:
// "reimpressa<TAB>box", "reimpressa sem registro<TAB>box<TAB>cause" or "não reimpressa<TAB>box<TAB>
// cause"; a box number without an owed label is "não devida<TAB>box". Returns how many were not
// printed (0: all), or -1 with the failure's text in erro as above.
Q_DECL_EXPORT int TrumoHost_ReimprimeDevidas(
    const char *caixas, void (*linha)(const char *, void *), void *contexto, char *erro, int tamanhoErro)
{
    try {
        const QString estacao = trumo::NomeEstacao();
        labels::ConfiguracaoLivro c = labels::ConfiguracaoLivroDoAmbiente();
        c.estacao = estacao;
        c.portaImpressora = labels::PortaImpressoraDaEstacao(estacao);
        const QStringList numeros = QString::fromUtf8(caixas).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QList<labels::EtiquetaDevida> devidas = labels::ListaEtiquetasDevidas(estacao, numeros);
        const auto diz
            = [&](const QStringList &campos) { linha(campos.join(QLatin1Char('\t')).toUtf8().constData(), contexto); };
        for (const QString &n : numeros) {
            if (std::none_of(devidas.begin(), devidas.end(), [&](const auto &e) { return e.numeroCaixa == n; }))
                diz({QStringLiteral("não devida"), n});
        }
        int naoImpressas = 0;
        labels::TGeraEtiquetaTesteira::OpcoesExecucao opcoes;
        opcoes.mensagem = [](const QString &, int, bool) {}; // each outcome is its line
        for (const labels::EtiquetaDevida &e : devidas) {
            labels::ResultadoReimpressao r;
            for (QDeadlineTimer prazo(60000);;) {
                r = labels::ReimprimeEtiquetaDevida(c, e.idLoteEntrada, opcoes);
                if (r.resultado != labels::Reimpressao::Ocupada || prazo.hasExpired())
                    break;
                QThread::msleep(100);
            }
            switch (r.resultado) {
            case labels::Reimpressao::Impressa:
                if (r.gravada)
                    diz({QStringLiteral("reimpressa"), e.numeroCaixa});
                else
                    diz({QStringLiteral("reimpressa sem registro"), e.numeroCaixa, r.causa.simplified()});
                break;
            case labels::Reimpressao::NaoDevida:
                diz({QStringLiteral("não devida"), e.numeroCaixa});
                break;
            case labels::Reimpressao::Ocupada:
                ++naoImpressas;
                diz({QStringLiteral("não reimpressa"), e.numeroCaixa,
                    QStringLiteral("outra estação desta estação de trabalho ocupa a impressora")});
                break;
            default:
                ++naoImpressas;
                diz({QStringLiteral("não reimpressa"), e.numeroCaixa, r.causa.simplified()});
            }
        }
        return naoImpressas;
    } catch (const std::exception &e) {
        if (erro && tamanhoErro > 0)
            qstrncpy(erro, e.what(), size_t(tamanhoErro));
        return -1;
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
