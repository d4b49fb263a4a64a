#pragma once

// The label job record: what a caller fills and a label job reads.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace labels {

// A label job: filled by its caller, copied into the label job when it is handed over. The
// fields keep the host's names and order: the job itself (copies, numbering, printer route,
// layout, outcome), then the values a layout's data query may name. Ids and counts are integers;
// an id that may be absent is empty then and reaches the query as null, and so does a date that
// was never set.
//
// The host's record carries some seventy fields more: the options of its other forms
// (validations, pallets, shelves, slaughter lots, internal labels, second copies), references to
// those forms' windows and statements, and a second layout. This station never fills them and no
// label reads them, so they are left out.
struct TEtiqueta
{
    qint32 iteracaoEtiquetas = 0; // out: the copy being produced, counted from 1
    bool usaSpoolImpressora = false; // export files through the spooler, and no print lock
    bool imprimeTesteira = false;
    bool retornoValidacaoTesteira = false; // out: false when the last copy was not printed
    qint32 qtdEtiquetas = 0; // copies; zero or less is one
    qint64 sequencialProduto = 0;
    QString codigoProduto;
    QString portaImpressora;
    qint32 qtdPC = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    QDateTime dataValidade;
    QDateTime dataAbate;
    QString numeroCaixa; // in and out: numbered by the job when empty, and for every later copy
    double numeroLote = 0; // the lot's number as its text reads, fractions included
    std::optional<qint64> idTabelaPcp;
    std::optional<qint64> idItemTabelaPcp;
    QString cracha;
    std::optional<qint64> idCarcacaPesagem;
    std::optional<qint64> idLoteEntrada;
    qint32 banda = 0;
    qint64 idLinhaProducao = 0; // 0: the label's company is codigoEmpresa
    std::optional<qint64> codigoEmpresa;
    qint64 idIdioma = 0;
    qint64 idLayoutImpressao = 0;
    QString codigoFabricaCodBar; // in and out: the numbering refreshes it from the line
    std::optional<qint64> codigoCliente;
    std::optional<QString> codigoProdutoSimilar;
    std::optional<qint64> sequencialProdutoSimilar;
    std::optional<qint64> idPallet;
    std::optional<qint64> idGancheira;
    QString rastreabilidade;
    QString dataBaseName; // the session's alias; blank: the shared connection's
};

// An id as the database gives it: none when it is null.
inline std::optional<qint64> IdOuNulo(const QVariant &valor)
{
    return valor.isNull() ? std::nullopt : std::optional<qint64>(valor.toLongLong());
}

} // namespace labels
