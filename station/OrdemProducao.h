#pragma once

// The order and product resolution stage of a box: which order and item it belongs to, its detail
// record, limits, dates, validity and tares, the company parameters of its day, and the item's
// conclusion.
#include "Caixa.h"
#include "Query.h"
#include "Resolucao.h"
#include "StationContext.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>

#include <memory>
#include <optional>

// The start of the production day: before hora_inicio_dia ("HH:MM") the boxes still belong to
// the previous day. No start hour: the server's date.
QDate DiaProducao(const QString &horaInicioDia, const QString &horaTransacao, const QDate &dataServidor);

// The origin of a box's stock entry from its line's process type: D gives P; E, M, I and T give
// themselves; anything else keeps the previous origin.
QString OrigemProcesso(const QString &tipoProcesso, const QString &origemAnterior);

namespace station {

// The resolution of the reading thread's boxes, with its own statements on the thread's session.
// `linha` is the resolve stage that keeps the box's line (the station's before a box names one).
class ResolucaoOrdem
{
public:
    ResolucaoOrdem(const StationContext &contexto, const ResolucaoLinha &linha);
    ~ResolucaoOrdem();
    ResolucaoOrdem(const ResolucaoOrdem &) = delete;
    ResolucaoOrdem &operator=(const ResolucaoOrdem &) = delete;

    // A new box: the company parameters are read again for it.
    void novaCaixa();
    // The box's order, item and detail record (limits, dates, validity, tares, piece control)
    // for its product code; the refusal when the product has no open order or its item was
    // concluded. A line of process type RE selects no order: the box keeps its predecessor's
    // (THerancaCaixa::ordem).
    std::optional<TRejeicao> BuscaDetalhesProduto(TCaixa &caixa);
    // Concludes the box's order item when its quantity is reached (a write of the registration).
    void VerificaQuantidadeProduzida(const TCaixa &caixa);
    // The pieces the box's order item may still take under piece control.
    double PecasRestantes(const QString &codigoProduto);
    // The product's standard weight (0 when it cannot be read).
    double SugerePesoPadrao(const QString &codigo);

    // The box's detail record (its binds say the order and item it was read for), and the
    // candidate orders of its product.
    const db::Query &detalhes() const { return *m_detalhes; }
    const db::Query &ordens() const { return *m_ordens; }
    // A company parameter of the box's day, the station's until the box read them.
    QVariant Parametro(const QString &nome) const;
    // The company's start of the production day ("HH:MM"; empty: midnight).
    QString HoraInicioDia();
    // The company parameters of the box's own company (its line's).
    QSqlRecord ParametrosDaEmpresaDaCaixa(const TCaixa &caixa);

    // The statements' texts, for the tests that check them.
    QStringList textos() const;

private:
    // The server clock and the production day are read once per resolution, so that every step
    // sees the same time; outside a resolution each step reads them afresh.
    class Escopo
    {
    public:
        explicit Escopo(ResolucaoOrdem &r);
        ~Escopo();
        Escopo(const Escopo &) = delete;
        Escopo &operator=(const Escopo &) = delete;

    private:
        ResolucaoOrdem &m_r;
    };

    void BuscaOrdemProducao(TCaixa &caixa, const QString &codigo);
    void CalculaDatas(TCaixa &caixa);
    void CalculaTara(TCaixa &caixa);
    void AtualizaParametros();
    QDateTime AgoraServidor();
    QDate DiaProducaoAtual();
    double Empresa() const;
    QVariant CampoLinha(const QString &nome) const;
    double ProcessoAtual() const;

    const StationContext &m_contexto;
    const ResolucaoLinha &m_linha;
    std::unique_ptr<db::Query> m_detalhes, m_ordens, m_prioridade, m_ordemPadrao, m_tara, m_parametros,
        m_parametrosCaixa, m_validarEtiqueta;
    int m_escopos = 0;
    QDateTime m_agoraServidor;
    QDate m_diaProducao;
    bool m_parametrosAtuais = false;
    bool m_parametrosNaCaixa = false; // the parameters were read for the box in hand
};

} // namespace station
