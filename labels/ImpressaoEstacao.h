#pragma once

// The station's two labels: the box label of every registered box and the error label of a
// rejected box on a line that asks for it. These run on the reading thread, with what the cycle
// knows about the box; the label itself is produced by a label job (TGeraEtiquetaTesteira).
#include "Etiqueta.h"
#include "GeraEtiquetaProducao.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <optional>

namespace labels {

// What a box's label reads of the box's detail record (the order resolution's row of its
// product and order item).
struct TDetalhesEtiqueta
{
    QString codigo_produto;
    qint64 sequencial_produto = 0;
    std::optional<qint64> id_tabela_pcp;
    std::optional<qint64> id_item_tabela_pcp;
    QDateTime data_validade; // the item's own validity date; null: none
    double dias_validade = 0; // the item's days of validity, else its product's
    QDateTime data_abate; // null: none
};

// The layout of a box: the order item's layout (its reprocess layout on "RP" lines when the
// company asks for it; a null layout gives 0 without falling back), else the product material's
// layout when that is active, else 0. Without a detail record no product and no order are asked
// for. Runs its statements on the alias's session of the calling thread.
qint64 BuscaLayout(const std::optional<TDetalhesEtiqueta> &detalhes, const QString &Operacao,
    const QVariant &informarLayoutReprocesso, const QString &alias = QStringLiteral("Data_Base"));

// What the cycle knows about a registered box, for its label.
struct TDadosEtiquetaCaixa
{
    // Station settings: the workstation's first printer port as stored, the company's
    // informar_layout_reprocesso, the line's codigo_fabrica.
    QString portaImpressora1;
    QVariant informarLayoutReprocesso;
    QString codigoFabrica;

    // The box (the reading thread's fields of the same names).
    QString FCodigoProduto;
    QString FPecas;
    double Peso_Gravar = 0;
    double taraAgregada = 0;
    double tara_embalagem = 0;
    double peso_embalagem_externa = 0;
    int vLinhaProducao = 0;
    QString Operacao;
    QString Origem;
    QString numero_lote;
    QVariant data_producao;
    QDateTime p_data;
    qint64 idioma = 0;
    qint64 idioma_padrao = 0;

    // The box's detail record; none when the order resolution has none open.
    std::optional<TDetalhesEtiqueta> detalhes;
};

// The box label job (one copy per `copias`, printed straight to the port under the print lock),
// its layout chosen by BuscaLayout on the calling thread's session. Throws trumo::Error when it
// cannot be filled (no detail record, no validity or production date, a database failure while
// choosing the layout, …).
TEtiqueta MontaEtiquetaCaixa(int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados);

enum class ResultadoEtiquetaCaixa {
    SemEtiqueta, // the box has no product code: no label
    Enviada, // the job runs on its own; nobody waits for it
    Preparada, // the job is filled (PreparaEtiquetaCaixa)
    FalhaPreparacao, // the job could not be filled: the cycle records ERROR_9992
};
// Fills the box label job into *etiqueta: Preparada, SemEtiqueta, or FalhaPreparacao with the
// failure's text in *motivo. A database failure that lost the session is not a preparation
// failure: it is thrown (the box's registration cannot go on either).
ResultadoEtiquetaCaixa PreparaEtiquetaCaixa(int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados,
    TEtiqueta *etiqueta, QString *motivo = nullptr);
// Fills and submits the box label job and returns at once (a label nobody keeps account of: the
// station's cycle hands its labels to the owed-label ledger instead). On FalhaPreparacao
// *motivo holds the failure's text.
ResultadoEtiquetaCaixa ImprimeEtiqueta(
    int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados, QString *motivo = nullptr);

// Lets a stop request cut short the reading thread's wait for an error label.
class EsperaEtiqueta
{
public:
    // Any thread: wakes the current wait now and keeps later ones from waiting.
    void interromper();
    void rearmar();
    bool interrompida() const;

private:
    friend bool ImpressaoErro(int, const QString &, qint64, const QString &, const QVariant &, EsperaEtiqueta *);
    void vincula(const ConclusaoEtiquetaPtr &conclusao);

    mutable QMutex m_mutex;
    ConclusaoEtiquetaPtr m_atual;
    bool m_interrompida = false;
};

// The error label's job record (see ImpressaoErro).
TEtiqueta MontaEtiquetaErro(
    int copias, const QString &identificador, qint64 idioma, const QString &portaImpressora1, qint64 idLayoutErro);

// The error label of a rejected box: a spooler job (no print lock) with the line's error layout,
// the station record's identifier as its box number, the session's company and the language
// (14 when 0), printed to the workstation's first port (trimmed). Waits until the job has ended,
// looking every 100 ms; a stop request (espera, or an interruption request of the calling
// thread) ends the wait early while the job goes on. True when the job ran; false when it could
// not be filled or submitted.
bool ImpressaoErro(int copias, const QString &identificador, qint64 idioma, const QString &portaImpressora1,
    const QVariant &idLayoutErro, EsperaEtiqueta *espera = nullptr);

// The validity date of a box label, from the detail record as the order resolution computes it
// (the product's own days, read on the calling thread's session, when the record gives none);
// null when there is none.
QDateTime ValidadeEtiqueta(
    const TDetalhesEtiqueta &detalhes, const QDateTime &p_data, const QString &Operacao, const QString &Origem);

// The box label job of a registered box, rebuilt from its stock entry (the latest one of that box
// number not reversed), for layout idLayout. Throws trumo::Error("Caixa N não encontrada") when
// there is none.
TEtiqueta EtiquetaCaixaRegistrada(const QString &numeroCaixa, qint64 idLayout, const QString &alias);

// The same for the stock entry idLoteEntrada, with layout idLayout or, when that is null, the
// layout BuscaLayout chooses for the box now (its stock entry's product and order standing in for
// the cycle's detail record). Throws trumo::Error when the stock entry does not exist.
TEtiqueta EtiquetaDaEntrada(double idLoteEntrada, const QVariant &idLayout, const QString &alias);

// The label job a preview of layout idLayout for "box" caixa stands for: the box label of the
// registered box of that number, else the error label of the station record of that identifier.
// Throws trumo::Error when neither exists.
TEtiqueta EtiquetaParaPrevia(qint64 idLayout, const QString &caixa, const QString &alias);

} // namespace labels
