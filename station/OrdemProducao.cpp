// Order and product resolution of the reading thread: which order and item a box belongs to,
// its detail record, limits, dates, validity and tares, and the conclusion of an item.
#include "OrdemProducao.h"

#include "CodigosErro.h"
#include "Errors.h"
#include "OrdemProducaoStatements.h"
#include "Rotinas.h"
#include "StationLogging.h"
#include "StationStatements.h"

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

// Zero also stands for a null field, a closed statement and an empty result, which is why callers
// test for values above zero before using a limit or a tare.
double numero(const db::Query &q, const QString &campo)
{
    return valor(q, campo).toDouble();
}

// An id or a count: the database's numeric columns come as numbers of any kind.
qint64 inteiro(const db::Query &q, const QString &campo)
{
    return std::llround(numero(q, campo));
}

// The whole days move the calendar date and the fraction is added as milliseconds: 1.5 days is one
// day plus 43,200,000 ms. Truncation gives both parts the same sign, so negative values work too.
QDateTime somaDias(const QDateTime &base, double dias)
{
    const double inteiros = std::trunc(dias);
    return base.addDays(qint64(inteiros)).addMSecs(qint64(std::llround((dias - inteiros) * 86400000.0)));
}

} // namespace

// With a day starting at "05:00", a box at "03:20" belongs to the previous date and one at exactly
// "05:00" to the current date. The text comparison relies on two-digit hours.
QDate DiaProducao(const QString &horaInicioDia, const QString &horaTransacao, const QDate &dataServidor)
{
    if (horaInicioDia.isEmpty())
        return dataServidor;
    // Both are "HH:MM", so comparing the texts compares the times.
    return horaTransacao < horaInicioDia ? dataServidor.addDays(-1) : dataServidor;
}

QString OrigemProcesso(const QString &tipoProcesso, const QString &origemAnterior)
{
    if (tipoProcesso == QLatin1String("D"))
        return QStringLiteral("P");
    for (const char *propria : {"E", "M", "I", "T"}) {
        if (tipoProcesso == QLatin1String(propria))
            return tipoProcesso;
    }
    return origemAnterior;
}

namespace station {

namespace {
// Only sets the text. Binding and opening are left to the method that uses the statement, and
// until then valor() reads it as null.
std::unique_ptr<db::Query> instrucao(const char *sql)
{
    auto q = std::make_unique<db::Query>();
    q->setSql(QString::fromUtf8(sql));
    return q;
}
} // namespace

ResolucaoOrdem::ResolucaoOrdem(const StationContext &contexto, const ResolucaoLinha &linha)
    : m_contexto(contexto), m_linha(linha), m_detalhes(instrucao(sql::Q_DetalhesProduto)),
      m_ordens(instrucao(sql::Q_OrdemProducao)), m_prioridade(instrucao(sql::Q_Prioridade_OP)),
      m_ordemPadrao(instrucao(sql::Q_OrdemProducaoDefault)), m_tara(instrucao(sql::Q_Tara)),
      m_parametros(instrucao(sql::Q_Parametros)), m_validarEtiqueta(instrucao(sql::Q_ValidarEtiqueta))
{
}

ResolucaoOrdem::~ResolucaoOrdem() = default;

QStringList ResolucaoOrdem::textos() const
{
    return {m_detalhes->sql(), m_ordens->sql(), m_prioridade->sql(), m_ordemPadrao->sql(), m_tara->sql(),
        m_parametros->sql(), m_validarEtiqueta->sql()};
}

// Makes the next box read the company parameters again. The row already held stays open, so
// Parametro() can still answer from it until then.
void ResolucaoOrdem::novaCaixa()
{
    m_parametrosNaCaixa = false;
}

// Scopes nest by count, and only the outermost clears the remembered server time, production day
// and parameter state. Everything computed inside it therefore shares one reading of the clock,
// even if midnight or the start of the day passes in between.
ResolucaoOrdem::Escopo::Escopo(ResolucaoOrdem &r) : m_r(r)
{
    if (m_r.m_escopos++ == 0) {
        m_r.m_agoraServidor = QDateTime();
        m_r.m_diaProducao = QDate();
        m_r.m_parametrosAtuais = false;
    }
}

// Clearing on the way out as well keeps a later call from using the time of a finished stage.
// Being a destructor, it also runs on early returns and exceptions.
ResolucaoOrdem::Escopo::~Escopo()
{
    if (--m_r.m_escopos == 0) {
        m_r.m_agoraServidor = QDateTime();
        m_r.m_diaProducao = QDate();
        m_r.m_parametrosAtuais = false;
    }
}

double ResolucaoOrdem::Empresa() const
{
    return m_contexto.linha.value(u"codigo_empresa"_s).toDouble();
}

// The box's line as the cycle opened it; the station's line before that.
QVariant ResolucaoOrdem::CampoLinha(const QString &nome) const
{
    return m_linha.campo(nome);
}

// The row read for the boxes wins, being newer; the values held since the station's start serve
// only while there is no such row.
QVariant ResolucaoOrdem::Parametro(const QString &nome) const
{
    if (temLinha(*m_parametros))
        return m_parametros->field(nome);
    return m_contexto.parametros.value(nome);
}

// The first process in the list counts as the current one; 0 stands for none.
double ResolucaoOrdem::ProcessoAtual() const
{
    if (m_contexto.processos.empty())
        return 0;
    return m_contexto.processos.front().value(u"id_processo"_s).toDouble();
}

// The company parameters give the start-of-day hour and the server's time of day; the window's
// row is as old as the station's start, so the stage reads its own.
void ResolucaoOrdem::AtualizaParametros()
{
    m_parametros->close();
    m_parametros->setReal(u"codigo_empresa"_s, Empresa());
    m_parametros->open();
    m_parametrosAtuais = true;
    m_parametrosNaCaixa = true;
    // The day depends on the start hour just read again, so DiaProducaoAtual() must work it out
    // anew.
    m_diaProducao = QDate();
}

// A box without a company uses the station's. The row already read is reused only if it was read
// for this box and bound to the same company; an empty record means that the company has no
// parameters.
QSqlRecord ResolucaoOrdem::ParametrosDaEmpresaDaCaixa(const TCaixa &caixa)
{
    const double empresa = caixa.codigo_empresa.isNull() ? Empresa() : caixa.codigo_empresa.toDouble();
    if (m_parametrosNaCaixa && m_parametros->param(u"codigo_empresa"_s).toDouble() == empresa)
        return m_parametros->isEmpty() ? QSqlRecord() : m_parametros->record();
    // A separate statement, created on first need, so that reading another company's row does not
    // replace the one that Parametro() and HoraInicioDia() read.
    if (!m_parametrosCaixa)
        m_parametrosCaixa = instrucao(sql::Q_Parametros);
    db::Query &q = *m_parametrosCaixa;
    q.close();
    q.setReal(u"codigo_empresa"_s, empresa);
    q.open();
    return q.isEmpty() ? QSqlRecord() : q.record();
}

// Inside a wider scope the server is asked once and the answer repeated. Called on its own, this
// scope is the outermost, so each call asks again.
QDateTime ResolucaoOrdem::AgoraServidor()
{
    Escopo escopo(*this);
    if (!m_agoraServidor.isValid())
        m_agoraServidor = trumo::DataHoraServidor();
    return m_agoraServidor;
}

QDate ResolucaoOrdem::DiaProducaoAtual()
{
    // Covers the parameter read and AgoraServidor() together, so that the hour of the day and the
    // date come from the same stage. Without a wider scope the parameters are read on each call.
    Escopo escopo(*this);
    if (!m_parametrosAtuais)
        AtualizaParametros();
    if (!m_diaProducao.isValid())
        m_diaProducao = DiaProducao(m_parametros->field(u"hora_inicio_dia"_s).toString(),
            m_parametros->field(u"hora_transacao"_s).toString(), AgoraServidor().date());
    return m_diaProducao;
}

QString ResolucaoOrdem::HoraInicioDia()
{
    // The box's order lookup has read the parameters already.
    if (!m_parametrosNaCaixa)
        AtualizaParametros();
    return m_parametros->field(u"hora_inicio_dia"_s).toString();
}

// Picks the candidate orders from the default-order statement or, failing that, from the priority
// one, then lets m_ordens settle the order, item and warehouse. An RE box returns at once and
// keeps the order it already carries.
void ResolucaoOrdem::BuscaOrdemProducao(TCaixa &caixa, const QString &codigo)
{
    if (caixa.Operacao == "RE"_L1)
        return;
    Escopo escopo(*this);

    // Closed even though it may not be opened again for this box, so no rows of an earlier box
    // stay behind.
    m_prioridade->close();
    m_ordemPadrao->close();
    m_ordemPadrao->setReal(u"codigo_empresa"_s, Empresa());
    m_ordemPadrao->setText(u"codigo_produto"_s, codigo);
    // Read here unconditionally, which also marks the parameters as read for this box;
    // HoraInicioDia() relies on that. DiaProducaoAtual() below then finds them current and does
    // not read them twice.
    AtualizaParametros();
    m_ordemPadrao->setDate(u"data"_s, DiaProducaoAtual());
    m_ordemPadrao->setReal(u"id_linha_producao"_s, caixa.vLinhaProducao);
    m_ordemPadrao->setReal(u"id_processo"_s, ProcessoAtual());
    m_ordemPadrao->open();

    db::Query *candidatas = m_ordemPadrao.get();
    const bool padrao
        = !valor(*m_ordemPadrao, u"id_tabela_pcp"_s).isNull() && CampoLinha(u"tipo_processo"_s).toString() != "I"_L1;
    if (!padrao) {
        m_prioridade->setReal(u"id_linha_producao"_s, caixa.vLinhaProducao);
        m_prioridade->setText(u"codigo_produto"_s, codigo);
        m_prioridade->setReal(u"id_processo"_s, ProcessoAtual());
        m_prioridade->open();
        candidatas = m_prioridade.get();
    }
    // Emptied first so that orders of the previous box do not remain among the candidates, and
    // filled before m_ordens is opened.
    trumo::LimpaClausulaIn(9);
    for (bool ok = candidatas->first(); ok; ok = candidatas->next())
        trumo::InsereClausulaIn(9, candidatas->field(u"id_tabela_pcp"_s).toString().toDouble());
    candidatas->first();

    m_ordens->close();
    m_ordens->setText(u"CODIGO_PRODUTO"_s, codigo);
    m_ordens->open();
    // No matching order leaves 0 here, which BuscaDetalhesProduto() turns into a rejection.
    caixa.ordem.idTabelaPcp = numero(*m_ordens, u"ID_TABELA_PCP"_s);
    caixa.ordem.idItemTabelaPcp = valor(*m_ordens, u"ID_ITEM_TABELA_PCP"_s);
    caixa.ordem.codigoAlmoxarifado = inteiro(*m_ordens, u"codigo_almoxarifado"_s);
}

// Fills the box in a fixed order: order, detail record, limits, dates, validity, tares, piece
// control. An empty result means no rejection, which includes a box whose code is empty or "0":
// that one returns untouched.
std::optional<TRejeicao> ResolucaoOrdem::BuscaDetalhesProduto(TCaixa &caixa)
{
    const QString codigo = caixa.FCodigoProduto();
    if (codigo.isEmpty() || codigo == "0"_L1)
        return std::nullopt;
    Escopo escopo(*this);
    BuscaOrdemProducao(caixa, codigo);

    db::Query &detalhes = *m_detalhes;
    detalhes.close();
    // A line of process type RE keeps the order of the previous box; on the first box of such a
    // station no order was ever selected, so the box has none.
    const double ordem = caixa.ordem.idTabelaPcp;
    // The detail statement is closed by now, so later reads through valor() give null instead of
    // the previous box's product.
    if (ordem == 0) {
        detalhes.setReal(u"ORDEM_PRODUCAO"_s, 0);
        return erro::ERROR_0006;
    }
    detalhes.setReal(u"ORDEM_PRODUCAO"_s, ordem);
    caixa.numero_op = trumo::NumeroTexto(ordem);
    detalhes.setParam(u"ID_ITEM_TABELA_PCP"_s, caixa.ordem.idItemTabelaPcp, db::ParamType::Real);
    detalhes.setText(u"CODIGO_PRODUTO"_s, codigo);
    detalhes.setText(u"ORIGEM"_s, caixa.Origem);
    detalhes.open();

    // The item may have been concluded since the orders were selected.
    {
        db::Query situacao;
        situacao.setSql(QString::fromUtf8(sql::Q_SituacaoItem));
        situacao.setParam(u"id_item_tabela_pcp"_s, valor(detalhes, u"id_item_tabela_pcp"_s), db::ParamType::Integer);
        situacao.open();
        // A concluded item stops the box here: its order and order number are already set, but the
        // limits, dates and tares below are not worked out.
        if (valor(situacao, u"situacao"_s).toString() == "C"_L1)
            return erro::ERROR_0016;
        caixa.vIdProcesso = inteiro(situacao, u"id_processo"_s);
    }

    caixa.idioma_padrao = inteiro(detalhes, u"id_idioma"_s);
    caixa.FSequencialProduto = trumo::NumeroTexto(valor(detalhes, u"sequencial_produto"_s));

    // Without a detail row the limits, dates and validity keep what the box already held, while
    // the tares are still calculated below.
    if (temLinha(detalhes)) {
        if (caixa.Operacao != "RE"_L1 && caixa.v_origem != "T"_L1 && !detalhes.field(u"id_parametro_lote"_s).isNull()) {
            caixa.parametro_lote = inteiro(detalhes, u"id_parametro_lote"_s);
            caixa.numero_lote = detalhes.field(u"numero_lote"_s).toString();
        }
        const double bruto = numero(detalhes, u"peso_bruto"_s);
        const double limiteMaximo = numero(detalhes, u"limite_maximo_peso"_s);
        const double limiteMinimo = numero(detalhes, u"limite_minimo_peso"_s);
        // Each limit falls back on its own: a gross weight of 20 kg with no limits registered
        // allows 14 to 34 kg, and a registered maximum of 25 changes only the upper end.
        caixa.peso_maximo = limiteMaximo > 0 ? limiteMaximo : 1.7 * bruto;
        caixa.peso_minimo = limiteMinimo > 0 ? limiteMinimo : 0.7 * bruto;
        caixa.peca_minima = int(inteiro(detalhes, u"qtd_minima_pecas"_s));
        caixa.peca_maxima = int(inteiro(detalhes, u"qtd_maxima_pecas"_s));
        caixa.permite_peso_padrao = numero(detalhes, u"permite_peso_padrao"_s) == 1;
        caixa.tipo_peso_padrao = detalhes.field(u"tipo_peso_padrao"_s).toString();
        caixa.peso_liquido = numero(detalhes, u"peso_liquido"_s);
        caixa.variacao_peso_padrao_minimo = numero(detalhes, u"variacao_peso_padrao_minimo"_s);
        caixa.variacao_peso_padrao_maximo = numero(detalhes, u"variacao_peso_padrao_maximo"_s);

        // Has to come before the validity, which is counted from the p_data set there.
        CalculaDatas(caixa);

        const QVariant dias = detalhes.field(u"dias_validade"_s);
        // The first source that answers wins: a fixed validity date, then the detail's days if
        // above zero, then the product register's days. A null in the register leaves the box
        // without validity, while a zero there makes it expire on p_data itself.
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
            // These boxes ignore a fixed date and the product register. Null days count as zero,
            // so the validity is then p_data.
            caixa.data_Validade = somaDias(caixa.p_data, dias.toDouble());
        }
        caixa.sexo = detalhes.field(u"sexo"_s).toString();
    }

    CalculaTara(caixa);

    // Switched off first, because the block below runs only for operation P and may find no
    // destination.
    caixa.utilizaControlePC = false;
    if (valor(detalhes, u"OPERACAO"_s).toString() == "P"_L1) {
        try {
            db::Query destino;
            const QVariant ordemVenda = valor(detalhes, u"ID_ORDEM_VENDA"_s);
            if (ordemVenda.isNull()) {
                destino.setSql(QString::fromUtf8(sql::Q_DestinoMercadoInterno));
            } else {
                destino.setSql(QString::fromUtf8(sql::Q_DestinoOrdemVenda));
                destino.setReal(u"ID_ORDEM_VENDA"_s, ordemVenda.toDouble());
            }
            destino.open();
            if (temLinha(destino)) {
                // The line can overrule the destination: control stays on only if the line's
                // switch is null or 0.
                const QVariant desativar = CampoLinha(u"DESATIVAR_CONTROLE_PC_PRODUZ"_s);
                caixa.utilizaControlePC = destino.field(u"UTILIZA_CONTROLE_PECA"_s).toDouble() == 1
                    && (desativar.isNull() || desativar.toDouble() == 0);
            }
        } catch (const std::exception &e) {
            // A lost session must stop the box; other failures only cost it the piece control.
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

// Each date comes from the detail record when it has one. Otherwise production is midnight of the
// production day: with a 05:00 start, a box at 03:20 on the 10th is dated the 9th at 00:00.
void ResolucaoOrdem::CalculaDatas(TCaixa &caixa)
{
    Escopo escopo(*this);
    const db::Query &detalhes = *m_detalhes;
    const QVariant producaoRegistro = valor(detalhes, u"data_producao"_s);
    const QVariant abateRegistro = valor(detalhes, u"DATA_ABATE"_s);
    const QVariant etiquetaRegistro = valor(detalhes, u"data_etiqueta"_s);

    caixa.data_producao = producaoRegistro.isNull() ? QVariant(DiaProducaoAtual().startOfDay())
                                                    : QVariant(producaoRegistro.toDateTime());
    // Falls back to the server's present moment, time included, and not to the production day.
    caixa.data_abate = abateRegistro.isNull() ? QVariant(AgoraServidor()) : QVariant(abateRegistro.toDateTime());
    // The printed date prefers the label date, then the registered production date, then the
    // calculated one, so it is never left null by a missing label date.
    if (!etiquetaRegistro.isNull())
        caixa.data_impressa = etiquetaRegistro.toDateTime();
    else if (!producaoRegistro.isNull())
        caixa.data_impressa = producaoRegistro.toDateTime();
    else
        caixa.data_impressa = caixa.data_producao;
    // The base for counting validity days, hence taken from the final production date.
    caixa.p_data = caixa.data_producao.toDateTime();
}

// Everything is zeroed before the first return, so a box without an open detail record has no tare
// instead of the previous one's. The total is built in two steps: packaging first, then trolley
// and hook weights.
void ResolucaoOrdem::CalculaTara(TCaixa &caixa)
{
    caixa.p_pesoCarretilha = 0;
    caixa.p_pesoGancheira = 0;
    caixa.peso_embalagem_externa = 0;
    caixa.tara_embalagem = 0;
    caixa.taraAgregada = 0;
    caixa.peso_embalagem_agregado = 0;
    caixa.p_tara = 0;
    double abatimentoPlastico = 0;
    m_tara->close();
    if (!m_detalhes->isOpen())
        return;

    // A box without a piece count takes the tares of the last count brought (THerancaCaixa).
    if (caixa.leitura.pecas.value_or(0) != 0)
        caixa.pecasDaTara = caixa.leitura.pecas;
    m_tara->setParam(
        u"p_qtd_pc"_s, caixa.pecasDaTara ? QVariant(double(*caixa.pecasDaTara)) : QVariant(), db::ParamType::Real);
    m_tara->setParam(u"codigo_produto"_s, valor(*m_detalhes, u"CODIGO_PRODUTO"_s), db::ParamType::Text);
    m_tara->setParam(u"ID_ITEM_TABELA_PCP"_s, caixa.ordem.idItemTabelaPcp, db::ParamType::Real);
    m_tara->open();

    const db::Query &tara = *m_tara;
    caixa.vUtilizaEmbalagemPlastica = numero(tara, u"utiliza_embalagem_plastica"_s) == 1;
    caixa.peso_embalagem_externa = numero(tara, u"PESO_EMBALAGEM"_s);
    caixa.tara_embalagem = numero(tara, u"tara_embalagem"_s);
    // With plastic packaging the external weight moves to taraAgregada, and the difference between
    // the two packagings is taken off the total.
    if (caixa.vUtilizaEmbalagemPlastica) {
        caixa.peso_embalagem_agregado = numero(tara, u"peso_embalagem_plastica"_s);
        caixa.taraAgregada = caixa.peso_embalagem_externa;
        abatimentoPlastico = caixa.peso_embalagem_externa - caixa.peso_embalagem_agregado;
    }
    const double taraProgramada = numero(tara, u"tara_embalagem_prg"_s);
    // The programmed tare replaces the standard total when above zero; the plastic difference
    // comes off either. With external 0.5, plastic 0.2 and a total of 1.5 the result is 1.2; a
    // programmed 2.0 would give 1.7.
    caixa.p_tara = (taraProgramada > 0 ? taraProgramada : numero(tara, u"TARA_TOTAL"_s)) - abatimentoPlastico;

    const db::Query &detalhes = *m_detalhes;
    // Only CCO products carry these two weights. Each is the product's own if above zero, else the
    // company parameter, and the second also needs utiliza_gancheira to be 1.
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

// Works on the item that m_detalhes currently holds, so it has to run before another box's product
// is looked up.
void ResolucaoOrdem::VerificaQuantidadeProduzida(const TCaixa &caixa)
{
    const db::Query &detalhes = *m_detalhes;
    const QVariant item = valor(detalhes, u"id_item_tabela_pcp"_s);
    // Decides whether planned and produced are compared as units or as weight; both figures come
    // from the same statement, so they share the measure.
    const bool unidades = valor(detalhes, u"tipo_unidade_medida"_s).toString() == "U"_L1;

    db::Query q;
    q.setSql(QString::fromUtf8(unidades ? sql::Q_QuantidadeProduzidaUnidade : sql::Q_QuantidadeProduzidaPeso));
    q.setParam(u"id_item_tabela_pcp"_s, item, db::ParamType::Real);
    q.setText(u"codigo_produto"_s, caixa.FCodigoProduto());
    q.open();
    const double aProduzir = numero(q, u"quantidade_produzir"_s);
    const double produzida = numero(q, u"quantidade_produzida"_s);
    // Reaching the plan exactly is enough: 100 planned and 100 produced concludes the item, while
    // 99.9 returns here.
    if (aProduzir > produzida)
        return;

    db::Query conclui;
    conclui.setSql(QString::fromUtf8(sql::Q_ConcluiItem));
    conclui.setParam(u"id_item_tabela_pcp"_s, item, db::ParamType::Real);
    conclui.setParam(u"sequencial_produto"_s, valor(detalhes, u"sequencial_produto"_s), db::ParamType::Real);
    conclui.execSql();
}

// The item comes from m_detalhes, so BuscaDetalhesProduto() must have opened the record of this
// product first.
double ResolucaoOrdem::PecasRestantes(const QString &codigoProduto)
{
    db::Query &q = *m_validarEtiqueta;
    q.close();
    q.setText(u"CODIGO_PRODUTO"_s, codigoProduto);
    q.setReal(u"ID_ITEM_TABELA_PCP"_s, m_detalhes->field(u"id_item_tabela_pcp"_s).toDouble());
    q.open();
    return q.field(u"QUANTIDADE_PC_RESTANTE"_s).toDouble();
}

// Zero means that there is no weight to suggest, whether the product has no row, its weight is
// null or the read failed. Only a session failure reaches the caller.
double ResolucaoOrdem::SugerePesoPadrao(const QString &codigo)
{
    try {
        db::Query q;
        q.setSql(QString::fromUtf8(sql::Q_PesoPadrao));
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

} // namespace station
