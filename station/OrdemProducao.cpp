// Order and product resolution of the reading thread: which order and item a box belongs to,
// its detail record, limits, dates, validity and tares, and the conclusion of an item.
#include "CodigosErro.h"
#include "Errors.h"
#include "OrdemProducaoStatements.h"
#include "Rotinas.h"
#include "StationLogging.h"
#include "ThreadLeitura.h"

#include <cmath>

namespace {

using namespace Qt::StringLiterals;

// The statement's value on its current row; null when it is not open or has no rows.
QVariant valor(const db::Query &q, const QString &campo)
{
    return q.isOpen() ? q.field(campo) : QVariant();
}

bool temLinha(const db::Query &q)
{
    return q.isOpen() && !q.isEmpty();
}

double numero(const db::Query &q, const QString &campo)
{
    return valor(q, campo).toDouble();
}

// An id or a count: the database's numeric columns come as numbers of any kind.
qint64 inteiro(const db::Query &q, const QString &campo)
{
    return std::llround(numero(q, campo));
}

QDateTime somaDias(const QDateTime &base, double dias)
{
    const double inteiros = std::trunc(dias);
    return base.addDays(qint64(inteiros)).addMSecs(qint64(std::llround((dias - inteiros) * 86400000.0)));
}

} // namespace

QDate DiaProducao(const QString &horaInicioDia, const QString &horaTransacao, const QDate &dataServidor)
{
    if (horaInicioDia.isEmpty())
        return dataServidor;
    // Both are "HH:MM", so comparing the texts compares the times.
    return horaTransacao < horaInicioDia ? dataServidor.addDays(-1) : dataServidor;
}

TThreadLeitura::Escopo::Escopo(TThreadLeitura &t) : m_t(t)
{
    if (m_t.m_escopos++ == 0) {
        m_t.m_agoraServidor = QDateTime();
        m_t.m_diaProducao = QDate();
        m_t.m_parametrosAtuais = false;
    }
}

TThreadLeitura::Escopo::~Escopo()
{
    if (--m_t.m_escopos == 0) {
        m_t.m_agoraServidor = QDateTime();
        m_t.m_diaProducao = QDate();
        m_t.m_parametrosAtuais = false;
    }
}

double TThreadLeitura::Empresa() const
{
    return m_contexto.linha.value(u"codigo_empresa"_s).toDouble();
}

// The box's line as the cycle opened it; the station's line before that.
QVariant TThreadLeitura::CampoLinha(const QString &nome) const
{
    if (Q_LinhaProducao && temLinha(*Q_LinhaProducao))
        return Q_LinhaProducao->field(nome);
    return m_contexto.linha.value(nome);
}

QVariant TThreadLeitura::Parametro(const QString &nome) const
{
    if (Q_Parametros && temLinha(*Q_Parametros))
        return Q_Parametros->field(nome);
    return m_contexto.parametros.value(nome);
}

double TThreadLeitura::ProcessoAtual() const
{
    if (m_contexto.processos.empty())
        return 0;
    return m_contexto.processos.front().value(u"id_processo"_s).toDouble();
}

// The company parameters give the start-of-day hour and the server's time of day; the window's
// row is as old as the station's start, so the thread reads its own.
void TThreadLeitura::AtualizaParametros()
{
    Q_Parametros->close();
    Q_Parametros->setReal(u"codigo_empresa"_s, Empresa());
    Q_Parametros->open();
    m_parametrosAtuais = true;
    m_parametrosNaCaixa = true;
    m_diaProducao = QDate();
}

QSqlRecord TThreadLeitura::ParametrosDaEmpresaDaCaixa()
{
    const double empresa = caixa.codigo_empresa.isNull() ? Empresa() : caixa.codigo_empresa.toDouble();
    if (m_parametrosNaCaixa && Q_Parametros->param(u"codigo_empresa"_s).toDouble() == empresa)
        return Q_Parametros->isEmpty() ? QSqlRecord() : Q_Parametros->record();
    if (!m_parametrosCaixa) {
        m_parametrosCaixa = std::make_unique<db::Query>();
        m_parametrosCaixa->setSql(Q_Parametros->sql());
    }
    db::Query &q = *m_parametrosCaixa;
    q.close();
    q.setReal(u"codigo_empresa"_s, empresa);
    q.open();
    return q.isEmpty() ? QSqlRecord() : q.record();
}

QDateTime TThreadLeitura::AgoraServidor()
{
    Escopo escopo(*this);
    if (!m_agoraServidor.isValid())
        m_agoraServidor = trumo::DataHoraServidor();
    return m_agoraServidor;
}

QDate TThreadLeitura::DiaProducaoAtual()
{
    Escopo escopo(*this);
    if (!m_parametrosAtuais)
        AtualizaParametros();
    if (!m_diaProducao.isValid())
        m_diaProducao = DiaProducao(Q_Parametros->field(u"hora_inicio_dia"_s).toString(),
            Q_Parametros->field(u"hora_transacao"_s).toString(), AgoraServidor().date());
    return m_diaProducao;
}

QString TThreadLeitura::HoraInicioDia()
{
    // The box's order lookup has read the parameters already.
    if (!m_parametrosNaCaixa)
        AtualizaParametros();
    return Q_Parametros->field(u"hora_inicio_dia"_s).toString();
}

void TThreadLeitura::BuscaOrdemProducao(const QString &codigo)
{
    if (caixa.Operacao == "RE"_L1)
        return;
    Escopo escopo(*this);

    Q_Prioridade_OP->close();
    Q_OrdemProducaoDefault->close();
    Q_OrdemProducaoDefault->setReal(u"codigo_empresa"_s, Empresa());
    Q_OrdemProducaoDefault->setText(u"codigo_produto"_s, codigo);
    AtualizaParametros();
    Q_OrdemProducaoDefault->setDate(u"data"_s, DiaProducaoAtual());
    Q_OrdemProducaoDefault->setReal(u"id_linha_producao"_s, caixa.vLinhaProducao);
    Q_OrdemProducaoDefault->setReal(u"id_processo"_s, ProcessoAtual());
    Q_OrdemProducaoDefault->open();

    db::Query *candidatas = Q_OrdemProducaoDefault.get();
    const bool padrao = !valor(*Q_OrdemProducaoDefault, u"id_tabela_pcp"_s).isNull()
        && CampoLinha(u"tipo_processo"_s).toString() != "I"_L1;
    if (!padrao) {
        Q_Prioridade_OP->setReal(u"id_linha_producao"_s, caixa.vLinhaProducao);
        Q_Prioridade_OP->setText(u"codigo_produto"_s, codigo);
        Q_Prioridade_OP->setReal(u"id_processo"_s, ProcessoAtual());
        Q_Prioridade_OP->open();
        candidatas = Q_Prioridade_OP.get();
    }
    trumo::LimpaClausulaIn(9);
    for (bool ok = candidatas->first(); ok; ok = candidatas->next())
        trumo::InsereClausulaIn(9, candidatas->field(u"id_tabela_pcp"_s).toString().toDouble());
    candidatas->first();

    Q_OrdemProducao->close();
    Q_OrdemProducao->setText(u"CODIGO_PRODUTO"_s, codigo);
    Q_OrdemProducao->open();
}

std::optional<station::TRejeicao> TThreadLeitura::BuscaDetalhesProduto(const QString &codigo)
{
    if (codigo.isEmpty() || codigo == "0"_L1)
        return std::nullopt;
    Escopo escopo(*this);
    BuscaOrdemProducao(codigo);

    db::Query &detalhes = *Q_DetalhesProduto;
    detalhes.close();
    // A line of process type RE keeps the order of the previous box; on the first box of such a
    // station no order was ever selected, so the box has none.
    const QVariant ordem = valor(*Q_OrdemProducao, u"ID_TABELA_PCP"_s);
    if (ordem.toDouble() == 0) {
        detalhes.setReal(u"ORDEM_PRODUCAO"_s, 0);
        return station::erro::ERROR_0006;
    }
    detalhes.setReal(u"ORDEM_PRODUCAO"_s, ordem.toDouble());
    caixa.numero_op = trumo::NumeroTexto(ordem);
    detalhes.setParam(u"ID_ITEM_TABELA_PCP"_s, valor(*Q_OrdemProducao, u"ID_ITEM_TABELA_PCP"_s), db::ParamType::Real);
    detalhes.setText(u"CODIGO_PRODUTO"_s, codigo);
    detalhes.setText(u"ORIGEM"_s, caixa.Origem);
    detalhes.open();

    // The item may have been concluded since the orders were selected.
    {
        db::Query situacao;
        situacao.setSql(QString::fromUtf8(station::sql::Q_SituacaoItem));
        situacao.setParam(u"id_item_tabela_pcp"_s, valor(detalhes, u"id_item_tabela_pcp"_s), db::ParamType::Integer);
        situacao.open();
        if (valor(situacao, u"situacao"_s).toString() == "C"_L1)
            return station::erro::ERROR_0016;
        caixa.vIdProcesso = inteiro(situacao, u"id_processo"_s);
    }

    caixa.idioma_padrao = inteiro(detalhes, u"id_idioma"_s);
    caixa.FSequencialProduto = trumo::NumeroTexto(valor(detalhes, u"sequencial_produto"_s));

    if (temLinha(detalhes)) {
        if (caixa.Operacao != "RE"_L1 && caixa.v_origem != "T"_L1 && !detalhes.field(u"id_parametro_lote"_s).isNull()) {
            caixa.parametro_lote = inteiro(detalhes, u"id_parametro_lote"_s);
            caixa.numero_lote = detalhes.field(u"numero_lote"_s).toString();
        }
        const double bruto = numero(detalhes, u"peso_bruto"_s);
        const double limiteMaximo = numero(detalhes, u"limite_maximo_peso"_s);
        const double limiteMinimo = numero(detalhes, u"limite_minimo_peso"_s);
        caixa.peso_maximo = limiteMaximo > 0 ? limiteMaximo : 1.7 * bruto;
        caixa.peso_minimo = limiteMinimo > 0 ? limiteMinimo : 0.7 * bruto;
        caixa.peca_minima = int(inteiro(detalhes, u"qtd_minima_pecas"_s));
        caixa.peca_maxima = int(inteiro(detalhes, u"qtd_maxima_pecas"_s));
        caixa.permite_peso_padrao = numero(detalhes, u"permite_peso_padrao"_s) == 1;
        caixa.tipo_peso_padrao = detalhes.field(u"tipo_peso_padrao"_s).toString();
        caixa.peso_liquido = numero(detalhes, u"peso_liquido"_s);
        caixa.variacao_peso_padrao_minimo = numero(detalhes, u"variacao_peso_padrao_minimo"_s);
        caixa.variacao_peso_padrao_maximo = numero(detalhes, u"variacao_peso_padrao_maximo"_s);

        CalculaDatas();

        const QVariant dias = detalhes.field(u"dias_validade"_s);
        if (caixa.Operacao != "RE"_L1 && caixa.Origem != "T"_L1) {
            const QVariant validade = detalhes.field(u"data_validade"_s);
            if (!validade.isNull()) {
                caixa.data_Validade = validade.toDateTime();
            } else if (dias.toDouble() > 0) {
                caixa.data_Validade = somaDias(caixa.p_data, dias.toDouble());
            } else {
                const QVariant diasProduto = trumo::BuscaValor(
                    u"TRUMO_VEN.PRODUTO"_s, u"DIAS_VALIDADE"_s, u"CODIGO_PRODUTO"_s, QString(), codigo);
                caixa.data_Validade
                    = diasProduto.isNull() ? QVariant() : QVariant(somaDias(caixa.p_data, diasProduto.toDouble()));
            }
        } else {
            caixa.data_Validade = somaDias(caixa.p_data, dias.toDouble());
        }
        caixa.sexo = detalhes.field(u"sexo"_s).toString();
    }

    CalculaTara();

    caixa.utilizaControlePC = false;
    if (valor(detalhes, u"OPERACAO"_s).toString() == "P"_L1) {
        try {
            db::Query destino;
            const QVariant ordemVenda = valor(detalhes, u"ID_ORDEM_VENDA"_s);
            if (ordemVenda.isNull()) {
                destino.setSql(QString::fromUtf8(station::sql::Q_DestinoMercadoInterno));
            } else {
                destino.setSql(QString::fromUtf8(station::sql::Q_DestinoOrdemVenda));
                destino.setReal(u"ID_ORDEM_VENDA"_s, ordemVenda.toDouble());
            }
            destino.open();
            if (temLinha(destino)) {
                const QVariant desativar = CampoLinha(u"DESATIVAR_CONTROLE_PC_PRODUZ"_s);
                caixa.utilizaControlePC = destino.field(u"UTILIZA_CONTROLE_PECA"_s).toDouble() == 1
                    && (desativar.isNull() || desativar.toDouble() == 0);
            }
        } catch (const std::exception &e) {
            if (trumo::isSessionFailure(e))
                throw;
            // Without the destination's setting the box is simply not piece-controlled.
            qCWarning(lcOrdem).noquote() << "piece control off for this box: slaughter destination not read:"
                                         << e.what();
            caixa.utilizaControlePC = false;
        }
    }
    return std::nullopt;
}

void TThreadLeitura::CalculaDatas()
{
    Escopo escopo(*this);
    const db::Query &detalhes = *Q_DetalhesProduto;
    const QVariant producaoRegistro = valor(detalhes, u"data_producao"_s);
    const QVariant abateRegistro = valor(detalhes, u"DATA_ABATE"_s);
    const QVariant etiquetaRegistro = valor(detalhes, u"data_etiqueta"_s);

    caixa.data_producao = producaoRegistro.isNull() ? QVariant(DiaProducaoAtual().startOfDay())
                                                    : QVariant(producaoRegistro.toDateTime());
    caixa.data_abate = abateRegistro.isNull() ? QVariant(AgoraServidor()) : QVariant(abateRegistro.toDateTime());
    if (!etiquetaRegistro.isNull())
        caixa.data_impressa = etiquetaRegistro.toDateTime();
    else if (!producaoRegistro.isNull())
        caixa.data_impressa = producaoRegistro.toDateTime();
    else
        caixa.data_impressa = caixa.data_producao;
    caixa.p_data = caixa.data_producao.toDateTime();
}

void TThreadLeitura::CalculaTara()
{
    caixa.p_pesoCarretilha = 0;
    caixa.p_pesoGancheira = 0;
    caixa.peso_embalagem_externa = 0;
    caixa.tara_embalagem = 0;
    caixa.taraAgregada = 0;
    caixa.peso_embalagem_agregado = 0;
    caixa.p_tara = 0;
    double abatimentoPlastico = 0;
    Q_Tara->close();
    if (!Q_DetalhesProduto->isOpen())
        return;

    // A box without a piece count takes the tares of the last count brought (THerancaCaixa).
    if (caixa.leitura.pecas.value_or(0) != 0)
        caixa.pecasDaTara = caixa.leitura.pecas;
    Q_Tara->setParam(u"p_qtd_pc"_s, caixa.pecasDaTara ? QVariant(double(*caixa.pecasDaTara)) : QVariant(),
        db::ParamType::Real);
    Q_Tara->setParam(u"codigo_produto"_s, valor(*Q_DetalhesProduto, u"CODIGO_PRODUTO"_s), db::ParamType::Text);
    Q_Tara->setParam(u"ID_ITEM_TABELA_PCP"_s, valor(*Q_OrdemProducao, u"id_item_tabela_pcp"_s), db::ParamType::Real);
    Q_Tara->open();

    const db::Query &tara = *Q_Tara;
    caixa.vUtilizaEmbalagemPlastica = numero(tara, u"utiliza_embalagem_plastica"_s) == 1;
    caixa.peso_embalagem_externa = numero(tara, u"PESO_EMBALAGEM"_s);
    caixa.tara_embalagem = numero(tara, u"tara_embalagem"_s);
    if (caixa.vUtilizaEmbalagemPlastica) {
        caixa.peso_embalagem_agregado = numero(tara, u"peso_embalagem_plastica"_s);
        caixa.taraAgregada = caixa.peso_embalagem_externa;
        abatimentoPlastico = caixa.peso_embalagem_externa - caixa.peso_embalagem_agregado;
    }
    const double taraProgramada = numero(tara, u"tara_embalagem_prg"_s);
    caixa.p_tara = (taraProgramada > 0 ? taraProgramada : numero(tara, u"TARA_TOTAL"_s)) - abatimentoPlastico;

    const db::Query &detalhes = *Q_DetalhesProduto;
    if (valor(detalhes, u"tipo_classificacao"_s).toString() == "CCO"_L1) {
        const double carretilha = numero(detalhes, u"tara_carretilha"_s);
        caixa.p_pesoCarretilha = carretilha > 0 ? carretilha : Parametro(u"tara_carretilha"_s).toDouble();
        if (numero(detalhes, u"utiliza_gancheira"_s) == 1) {
            const double gancheira = numero(detalhes, u"tara_gancheira"_s);
            caixa.p_pesoGancheira = gancheira > 0 ? gancheira : Parametro(u"tara_gancheira"_s).toDouble();
        }
    }
    caixa.p_tara = caixa.p_tara + caixa.p_pesoCarretilha + caixa.p_pesoGancheira;
}

qint64 TThreadLeitura::AlmoxarifadoOrdem() const
{
    return Q_OrdemProducao ? inteiro(*Q_OrdemProducao, u"codigo_almoxarifado"_s) : 0;
}

void TThreadLeitura::VerificaQuantidadeProduzida()
{
    const db::Query &detalhes = *Q_DetalhesProduto;
    const QVariant item = valor(detalhes, u"id_item_tabela_pcp"_s);
    const bool unidades = valor(detalhes, u"tipo_unidade_medida"_s).toString() == "U"_L1;

    db::Query q;
    q.setSql(QString::fromUtf8(
        unidades ? station::sql::Q_QuantidadeProduzidaUnidade : station::sql::Q_QuantidadeProduzidaPeso));
    q.setParam(u"id_item_tabela_pcp"_s, item, db::ParamType::Real);
    q.setText(u"codigo_produto"_s, caixa.FCodigoProduto());
    q.open();
    const double aProduzir = numero(q, u"quantidade_produzir"_s);
    const double produzida = numero(q, u"quantidade_produzida"_s);
    if (aProduzir > produzida)
        return;

    q.setSql(QString::fromUtf8(station::sql::Q_ConcluiItem));
    q.setParam(u"id_item_tabela_pcp"_s, item, db::ParamType::Real);
    q.setParam(u"sequencial_produto"_s, valor(detalhes, u"sequencial_produto"_s), db::ParamType::Real);
    q.execSql();
}

double TThreadLeitura::SugerePesoPadrao(const QString &codigo)
{
    try {
        db::Query q;
        q.setSql(QString::fromUtf8(station::sql::Q_PesoPadrao));
        q.setText(u"CODIGO_PRODUTO"_s, codigo);
        q.open();
        return numero(q, u"PESO_LIQUIDO"_s);
    } catch (const std::exception &e) {
        if (trumo::isSessionFailure(e))
            throw;
        qCWarning(lcOrdem).noquote() << "standard weight of product" << codigo << "not read:" << e.what();
        return 0;
    }
}
