#include "CodigosErro.h"
#include "Connections.h"
#include "ControllerServer.h"
#include "Dialogs.h"
#include "Errors.h"
#include "ExceptionGuard.h"
#include "LeituraLinha.h"
#include "Logging.h"
#include "LoteSeparacao.h"
#include "Numeracao.h"
#include "RegistroStatements.h"
#include "Rotinas.h"
#include "ThreadLeitura.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace station::erro;

namespace {

const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");
const QString kAsuan = QStringLiteral("Asuan");

constexpr auto kCaixaUsada = "select id_lote_entrada from trumo_pcp.producao_automatica "
                             "where id_pre_etiqueta = :id_pre_etiqueta and id_lote_entrada is not null";
constexpr auto kPreEtiqueta = R"SQL(
select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra, lp.codigo_empresa
  from trumo_pcp.pre_etiqueta pe
  join trumo_pcp.linha_producao lp on lp.id_linha_producao = pe.id_linha_producao
 where pe.id_pre_etiqueta = :id_pre_etiqueta
)SQL";
constexpr auto kPreEtiquetaAlfa = R"SQL(
select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra
  from trumo_pcp.pre_Etiqueta pe
 where pe.id_alfa = :vIdAlfanumerico
)SQL";

// A number the reading string must hold; anything else ends the thread, as a box that cannot
// be read at all must not be registered under a guess.
double NumeroObrigatorio(const QString &texto)
{
    bool ok = false;
    const double v = LeNumeroRegional(texto, &ok);
    if (!ok)
        throw trumo::Error(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
    return v;
}

// A date as the host reads it back from text: the short date, and the time when not midnight.
QString DataComoTexto(const QVariant &data)
{
    const QDateTime dt = data.toDateTime();
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QDateTime DataObrigatoria(const QVariant &data, const char *campo)
{
    if (data.isNull() || !data.toDateTime().isValid())
        throw trumo::Error(QStringLiteral("'%1' is not a valid date").arg(QLatin1String(campo)));
    return data.toDateTime();
}

} // namespace

// --- Creation -----------------------------------------------------------------------------

bool TThreadLeitura::VerificarPerifericos()
{
    // This runs on the user-interface thread: the line is read with a statement of its own, so
    // that the thread's copy is only ever used on the thread's session.
    const double linha = m_contexto.linha.value(QStringLiteral("id_linha_producao")).toDouble();
    db::Query linhaProducao(Q_LinhaProducao->alias());
    linhaProducao.setSql(Q_LinhaProducao->sql());
    linhaProducao.setReal(QStringLiteral("id_linha_producao"), linha);
    linhaProducao.open();
    vHabilitado_UE = m_contexto.parametros.value(QStringLiteral("habilitado_ue")).toInt() == 1;

    QString host = linhaProducao.field(QStringLiteral("host_automatizacao")).toString();
    QVariant porta = linhaProducao.field(QStringLiteral("port_automatizacao"));
    if (linha == 0 && !m_janela->Q_ValidaTodasLinhasAplipack.isEmpty()) {
        vEsteira = kAplipack;
        m_janela->Q_ValidaTodasLinhasAplipack.first();
        host = m_janela->Q_ValidaTodasLinhasAplipack.field(QStringLiteral("host_automatizacao")).toString();
        porta = m_janela->Q_ValidaTodasLinhasAplipack.field(QStringLiteral("port_automatizacao"));
    }

    if (vEsteira == kAplipack) {
        m_janela->AbreClienteAutomatizacao(host, porta.toInt());
        return true;
    }
    if (vEsteira == kTorfresma) {
        m_janela->AbreServidorAutomatizacao(
            linhaProducao.field(QStringLiteral("host_automatizacao")).toString(), porta.toInt());
        return true;
    }
    // The serial reader and scale, and the PLC tags, are not part of this station yet.
    ui::Dialogs::instance().warning(ui::kCaptionAdvertencia,
        QStringLiteral("A leitura por %1 ainda não está disponível nesta estação. "
                       "Escolha uma linha com controlador Aplipack ou Torfresma.")
            .arg(vEsteira == kAsuan ? QStringLiteral("tags OPC (Asuan)") : QStringLiteral("leitor e balança seriais")));
    return false;
}

void TThreadLeitura::DesconectarThread()
{
    pesagemAtiva = false;
    if (m_janela)
        m_janela->FechaPerifericos();
}

void TThreadLeitura::Termina()
{
    requestInterruption();
    if (m_janela) {
        for (Mailbox *m :
            {&m_janela->vRetornoComPortLeitor, &m_janela->vRetornoComPortBalanca, &m_janela->vRetornossClientBalanca,
                &m_janela->vRetornossClientAutomatizacao, &m_janela->vRetornossServerAutomatizacao})
            m->wake();
    }
}

// --- Notifications to the window -------------------------------------------------------

void TThreadLeitura::NaJanela(std::function<void(TF_ProducaoAutomatizada &)> f)
{
    QPointer<TF_ProducaoAutomatizada> janela = m_janela;
    QMetaObject::invokeMethod(
        m_janela,
        [janela, f] {
            if (janela)
                ui::guarded([&] { f(*janela); });
        },
        Qt::QueuedConnection);
}

void TThreadLeitura::Aguardando()
{
    const QString texto = vEsteira == kAplipack
        ? QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")
        : QStringLiteral("ERP Disponível - Aguardando...");
    NaJanela([texto](TF_ProducaoAutomatizada &j) { j.edtprogresso->setText(texto); });
}

void TThreadLeitura::Sincronizar()
{
    const QString texto
        = vEsteira == kAplipack ? QStringLiteral("Executando Processo...") : QStringLiteral("Lendo Peso...");
    NaJanela([texto](TF_ProducaoAutomatizada &j) { j.edtprogresso->setText(texto); });
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    NaJanela([](TF_ProducaoAutomatizada &j) { j.btnatualizarClick(); });
}

void TThreadLeitura::Log(const QString &texto)
{
    const QString linha = m_janela->Monitoragem(texto);
    if (!linha.isEmpty())
        m_log << linha;
    qCDebug(lcCiclo).noquote() << texto;
}

void TThreadLeitura::Responde()
{
    if (vEsteira != kTorfresma)
        return;
    const QByteArray resposta = RespostaTorfresma(vERRO);
    NaJanela([resposta](TF_ProducaoAutomatizada &j) { j.ssServerAutomatizacao->sendToFirstClient(resposta); });
}

// --- The cycle ---------------------------------------------------------------------------

void TThreadLeitura::run()
{
    m_log.clear();
    NaJanela([](TF_ProducaoAutomatizada &j) { j.mmMonitorar->clear(); });
    m_lote = std::make_unique<station::TLoteSeparacao>(*Q_DestinoOP, *Q_LoteSeparacao, *Q_PreEtiquetaQtdAmostra,
        *Q_InsereLoteSeparacao, *Q_PreEtiqueta, *Q_AlteraPreEtiqueta, *Q_BuscaOPAtiva);
    try {
        Log(QStringLiteral("Inicio do Execute "));
        Log(QStringLiteral("Passo DSR = 1 "));
        Aguardando();
        Log(QStringLiteral("Inicia While"));
        while (!isInterruptionRequested()) {
            Log(QStringLiteral("Inicia ZeraVariaveisThread"));
            ZeraVariaveisThread();
            FRetorno = GetValue();
            Log(QStringLiteral("Valor Retorno GetValue(PLC) Fora: ") + FRetorno);
            if (!FRetorno.isEmpty()) {
                Log(QStringLiteral("Passo DSR = 0 "));
                Sincronizar();
                VerificaCaixa();
                if (vERRO.isEmpty())
                    RegistraCaixa();
            }
            if (!vERRO.isEmpty())
                RejeitaCaixa();
        }
    } catch (...) {
        const QString motivo = ui::currentExceptionMessage();
        qCWarning(lcCiclo).noquote() << "reading thread stopped:" << motivo;
        m_janela->vErroThread = true;
        m_janela->vReiniciaThread = m_janela->reiniciaMarcado();
        try {
            GravaRegistro(Registro::Excecao);
        } catch (...) {
            // The record could not be written (the database is the cause, as a rule): the log
            // and the window keep what happened.
            qCWarning(lcCiclo).noquote() << "exception record not written:" << ui::currentExceptionMessage();
        }
        ExecutaBotaoAtualizar();
    }

    pesagemAtiva = false;
    NaJanela([](TF_ProducaoAutomatizada &j) { j.FechaPerifericos(); });
    m_lote.reset();
    LiberaQueries();
    if (!isInterruptionRequested())
        requestInterruption();
    SalvaLog();
    db::Connections::closeThreadSessions();
}

void TThreadLeitura::SalvaLog()
{
    m_arquivoLog = trumo::CaminhoTemporario() + QStringLiteral("logEsteira")
        + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyy_HHmmss")) + QStringLiteral(".doc");
    QFile f(m_arquivoLog);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qCWarning(lcCiclo).noquote() << "monitor log not saved:" << m_arquivoLog << f.errorString();
        return;
    }
    QTextStream out(&f);
    for (const QString &linha : std::as_const(m_log))
        out << linha << '\n';
}

void TThreadLeitura::VerificaCaixa()
{
    // 1. Product code (every check runs only while the box has no error, also one from GetValue).
    if (vERRO.isEmpty()) {
        FCodigoProduto = NumeroRegional(NumeroObrigatorio(FRetorno.mid(0, 9)));
        if (FCodigoProduto.isEmpty() || FCodigoProduto == QLatin1String("0"))
            vERRO = ERROR_0001;
    }

    // 2. Serial.
    if (vERRO.isEmpty()) {
        FNumeroCaixa = FRetorno.mid(9, 10);
        if (FNumeroCaixa.isEmpty() || FNumeroCaixa == QLatin1String("0000000000"))
            vERRO = ERROR_0001;
    }

    // 3. Box already used.
    if (vERRO.isEmpty()) {
        Q_Aux->setSql(QString::fromLatin1(kCaixaUsada));
        Q_Aux->setReal(QStringLiteral("id_pre_etiqueta"), TextoParaReal(FNumeroCaixa, 0));
        Q_Aux->open();
        if (!Q_Aux->isEmpty())
            vERRO = ERROR_0005;
    }

    // 4. Pre-label; 5. line; 6. sample.
    bool preEtiqueta = false;
    bool amostraPendente = false;
    if (vERRO.isEmpty()) {
        Q_Aux->setSql(QString::fromLatin1(kPreEtiqueta));
        Q_Aux->setReal(QStringLiteral("id_pre_etiqueta"), FNumeroCaixa.isEmpty() ? 0 : NumeroObrigatorio(FNumeroCaixa));
        Q_Aux->open();
        if (Q_Aux->isEmpty()) {
            vERRO = ERROR_0004;
        } else {
            preEtiqueta = true;
            vLinhaProducao = Q_Aux->field(QStringLiteral("id_linha_producao")).toInt();
            m_empresaPreEtiqueta = Q_Aux->field(QStringLiteral("codigo_empresa"));
            amostraPendente = Q_Aux->field(QStringLiteral("amostra")).toString() == QLatin1String("S")
                && Q_Aux->field(QStringLiteral("data_coleta_amostra")).isNull();
        }
    }
    if (vERRO.isEmpty()) {
        AbreLinhaDaCaixa();
    }
    if (vERRO.isEmpty() && preEtiqueta && amostraPendente)
        vERRO = ERROR_0018;

    // 7. Reading fields; 8. weight; 9. pieces.
    if (vERRO.isEmpty()) {
        FTemperatura = FRetorno.mid(19, 1);
        FTipoLinha = FRetorno.mid(20, 1);
        FPeso = FRetorno.mid(25);
        const int g = FPeso.indexOf(QLatin1Char('g'));
        if (g >= 0)
            FPeso.remove(g, 1);
    }
    if (vERRO.isEmpty()) {
        bool ok = false;
        Peso_Gravar = LeNumeroRegional(FPeso, &ok) / 1000;
        if (!ok) {
            Peso_Gravar = 0;
            vERRO = ERROR_0002;
        } else if (!(Peso_Gravar > 0)) {
            vERRO = ERROR_0002;
        }
    }
    if (vERRO.isEmpty()) {
        FPecas = FRetorno.mid(22, 2);
        if (vEsteira == kAsuan && (FPecas.isEmpty() || FPecas == QLatin1String("00")))
            vERRO = ERROR_0010;
    }

    // 10. Process and origin; 11. warehouse; 12. flags.
    bool almoxarifadoDaOrdem = false;
    if (vERRO.isEmpty()) {
        Operacao = Q_LinhaProducao->field(QStringLiteral("tipo_processo")).toString();
        v_origem = Operacao;
        Origem = OrigemProcesso(Operacao, Origem);

        const double doProcesso = m_contexto.processos.empty()
            ? 0
            : m_contexto.processos.front().value(QStringLiteral("codigo_almoxarifado")).toDouble();
        const QVariant daLinha = Q_LinhaProducao->field(QStringLiteral("codigo_almoxarifado_producao"));
        if (doProcesso > 0)
            codigo_almoxarifado = doProcesso;
        else if (!daLinha.isNull())
            codigo_almoxarifado = daLinha.toDouble();
        else
            almoxarifadoDaOrdem = true;

        producao = reprocessa = reimpressao = false;
        if (utiliza_rendimento.isNull() || utiliza_rendimento.toString().isEmpty()) {
            const QVariant v = trumo::LeConfiguracao(QStringLiteral("utiliza_rendimento"));
            utiliza_rendimento = v.isNull() ? QVariant(0) : v;
        }
    }

    // 13. Order and product.
    if (vERRO.isEmpty()) {
        BuscaDetalhesProduto(FCodigoProduto);
        // Neither the process nor the line names a warehouse: the order resolved for this box
        // supplies it (the order query of an earlier box would be another box's order).
        if (almoxarifadoDaOrdem)
            codigo_almoxarifado = AlmoxarifadoOrdem();
    }

    // 14. Piece limits.
    if (vERRO.isEmpty()) {
        const double pecas = NumeroObrigatorio(FPecas);
        if (pecas < peca_minima)
            vERRO = ERROR_0011;
        else if (pecas > peca_maxima)
            vERRO = ERROR_0012;
    }

    // 15. Net weight, or the product's standard weight.
    if (vERRO.isEmpty()) {
        Peso_Gravar -= p_tara;
        const db::Query &d = *Q_DetalhesProduto;
        if (d.field(QStringLiteral("permite_peso_padrao")).toInt() != 1
            || d.field(QStringLiteral("tipo_peso_padrao")).toString() != QLatin1String("V")) {
            if (Peso_Gravar < peso_minimo)
                vERRO = ERROR_0008;
            else if (Peso_Gravar > peso_maximo)
                vERRO = ERROR_0009;
        } else {
            const double liquido = d.field(QStringLiteral("peso_liquido")).toDouble();
            vPesoPadraoReal = Peso_Gravar;
            pesopadraoMinimo = liquido - d.field(QStringLiteral("variacao_peso_padrao_minimo")).toDouble();
            pesopadraoMaximo = liquido + d.field(QStringLiteral("variacao_peso_padrao_maximo")).toDouble();
            if (pesopadraoMinimo <= Peso_Gravar && Peso_Gravar <= pesopadraoMaximo)
                Peso_Gravar = liquido;
            else
                vERRO = ERROR_0015;
        }
    }

    // 16. Piece traceability.
    if (vERRO.isEmpty() && !FCodigoProduto.trimmed().isEmpty() && utilizaControlePC) {
        Q_ValidarEtiqueta->close();
        Q_ValidarEtiqueta->setText(QStringLiteral("CODIGO_PRODUTO"), FCodigoProduto.trimmed());
        Q_ValidarEtiqueta->setReal(QStringLiteral("ID_ITEM_TABELA_PCP"),
            Q_DetalhesProduto->field(QStringLiteral("id_item_tabela_pcp")).toDouble());
        Q_ValidarEtiqueta->open();
        if (NumeroObrigatorio(FPecas) > Q_ValidarEtiqueta->field(QStringLiteral("QUANTIDADE_PC_RESTANTE")).toDouble())
            vERRO = ERROR_0017;
    }

    // 17. Separation lot and samples.
    if (vERRO.isEmpty()) {
        const double ordem = Q_DetalhesProduto->param(QStringLiteral("ORDEM_PRODUCAO")).toDouble();
        if (m_lote->AbreDestinoOP(ordem, FSequencialProduto)) {
            station::TDadosLoteSeparacao dados;
            dados.ORDEM_PRODUCAO = ordem;
            dados.FSequencialProduto = FSequencialProduto;
            dados.data_producao = data_producao;
            dados.Peso_Gravar = Peso_Gravar;
            dados.p_tara = p_tara;
            dados.FPecas = FPecas;
            dados.FNumeroCaixa = FNumeroCaixa;
            dados.vLinhaProducao = vLinhaProducao;
            dados.codigo_empresa = m_empresaPreEtiqueta;
            m_lote->Executa(dados, vERRO);
        }
    }
}

// --- Registration --------------------------------------------------------------------------

double TThreadLeitura::ProximoId(const char *sql, const char *campo)
{
    Q_Aux->setSql(QString::fromLatin1(sql));
    Q_Aux->open();
    return Q_Aux->field(QString::fromLatin1(campo)).toDouble();
}

void TThreadLeitura::RegistraCaixa()
{
    vIdLoteEntrada = ProximoId(station::sql::SqLoteEntrada, "id_lote_entrada");
    const QVariant tipoMovimento = m_contexto.parametros.value(QStringLiteral("producao"));
    v_especieMovimento = trumo::BuscaValor(QStringLiteral("TRUMO_MAT.TIPO_MOVIMENTACAO"),
        QStringLiteral("CODIGO_ESPECIE"), QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), QString(), tipoMovimento)
                             .toString();
    Log(QStringLiteral("Gerando Numero Caixa"));
    m_numeroCaixa = GeraNumeroCaixa(vLinhaProducao);
    Log(QStringLiteral("Gerado Numero Caixa:") + m_numeroCaixa);

    db::Query &q = *Q_InsereLoteEntrada;
    const db::Query &d = *Q_DetalhesProduto;
    q.setReal(QStringLiteral("id_lote_entrada"), vIdLoteEntrada);
    q.setText(QStringLiteral("numero_caixa"), m_numeroCaixa);
    q.setDateTime(QStringLiteral("data_producao"), DataObrigatoria(data_producao, "data_producao"));
    q.setReal(QStringLiteral("sequencial_produto"), NumeroObrigatorio(FSequencialProduto));
    q.setReal(QStringLiteral("peso"), Peso_Gravar);
    q.setReal(QStringLiteral("tipo_movimento"), tipoMovimento.toDouble());
    q.setText(QStringLiteral("especie_movimento"), v_especieMovimento);
    q.setDateTime(QStringLiteral("data_validade"), DataObrigatoria(data_Validade, "data_validade"));
    q.setReal(QStringLiteral("quantidade"), NumeroObrigatorio(FPecas));
    q.setText(QStringLiteral("tipo_embalagem"), QStringLiteral("1"));
    q.setReal(QStringLiteral("tara_total"), p_tara);
    q.setReal(QStringLiteral("reprocessamento"), reprocessa ? 1 : 0);
    q.setReal(QStringLiteral("reimpressao"), reimpressao ? 1 : 0);
    q.setReal(QStringLiteral("codigo_almoxarifado"), codigo_almoxarifado);
    q.setReal(QStringLiteral("tara_embalagem"), tara_embalagem);
    q.setParam(QStringLiteral("tara_caixa"), peso_embalagem_externa, db::ParamType::Real);
    q.setDateTime(QStringLiteral("data_etiqueta"), trumo::DataHoraServidor());
    q.setReal(QStringLiteral("id_idioma"), idioma != 0 ? idioma : idioma_padrao);
    q.setDateTime(QStringLiteral("data_impressa"), DataObrigatoria(data_impressa, "data_impressa"));
    q.setText(QStringLiteral("sexo"), sexo);
    q.setText(QStringLiteral("origem"), Origem);
    q.setText(QStringLiteral("nome_terminal"), m_contexto.estacao);
    q.setReal(QStringLiteral("id_tabela_pcp"), d.param(QStringLiteral("ORDEM_PRODUCAO")).toDouble());
    q.setReal(QStringLiteral("id_item_tabela_pcp"), d.param(QStringLiteral("ID_ITEM_TABELA_PCP")).toDouble());
    q.setReal(QStringLiteral("id_parametro_lote"), parametro_lote);
    q.setReal(QStringLiteral("id_linha_producao"), vLinhaProducao);
    q.setReal(QStringLiteral("codigo_sif"), m_contexto.parametros.value(QStringLiteral("sif")).toDouble());
    q.setParam(QStringLiteral("id_ordem_venda"), d.field(QStringLiteral("id_ordem_venda")), db::ParamType::Real);
    q.setDate(QStringLiteral("data_abate"), DataObrigatoria(data_abate, "data_abate").date());
    q.setParam(QStringLiteral("peso_padrao_real"), vPesoPadraoReal, db::ParamType::Real);
    q.setParam(QStringLiteral("id_processo"), vIdProcesso, db::ParamType::Real);
    q.execSql();
    Log(QStringLiteral("Gerado Lote Entrada"));

    if (vEsteira != kAsuan)
        VerificaQuantidadeProduzida();

    GravaRegistro(Registro::Caixa);
    Log(QStringLiteral("Gerado Lote Producao Automatizada"));

    // The box label comes from the label unit, which this station does not have yet.
    Log(QStringLiteral("Entrando na Rotina Impressão"));
    Log(QStringLiteral("Saiu da Rotina Impressão"));

    Responde();
    Aguardando();
    Log(QStringLiteral("Setado DSR = 1"));
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::RejeitaCaixa()
{
    GravaRegistro(Registro::Rejeicao);
    Responde();
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::GravaRegistro(Registro tipo)
{
    const double id = ProximoId(station::sql::SqProducaoAutomatica, "id_producao_automatica");
    db::Query &q = *Q_InsereProducao_Automatica;
    q.setReal(QStringLiteral("id_producao_automatica"), id);
    const auto comoTexto = [](double v) { return QString::number(v, 'g', 15); };
    switch (tipo) {
    case Registro::Caixa:
        q.setReal(QStringLiteral("id_linha_producao"), vLinhaProducao);
        q.setReal(QStringLiteral("id_pre_etiqueta"), NumeroObrigatorio(FNumeroCaixa));
        q.setReal(QStringLiteral("id_lote_entrada"), vIdLoteEntrada);
        q.setDateTime(QStringLiteral("data_producao"), DataObrigatoria(data_producao, "data_producao"));
        q.setText(QStringLiteral("string_plc"), FRetorno);
        q.setText(QStringLiteral("mensagem_erro"), QStringLiteral("Gerado Lote Entrada"));
        q.setText(QStringLiteral("id_tabela_pcp"), numero_op);
        break;
    case Registro::Rejeicao:
        if (vLinhaProducao != 0)
            q.setInteger(QStringLiteral("id_linha_producao"), vLinhaProducao);
        else
            q.setParam(QStringLiteral("id_linha_producao"), QVariant(), db::ParamType::Integer);
        if (!FNumeroCaixa.isEmpty() && vERRO != ERROR_0004)
            q.setText(QStringLiteral("id_pre_etiqueta"), comoTexto(NumeroObrigatorio(FNumeroCaixa)));
        else
            q.setText(QStringLiteral("id_pre_etiqueta"), QString());
        q.setText(QStringLiteral("id_lote_entrada"), vIdLoteEntrada > 0 ? comoTexto(vIdLoteEntrada) : QString());
        q.setText(QStringLiteral("data_producao"), data_producao.isNull() ? QString() : DataComoTexto(data_producao));
        q.setText(QStringLiteral("string_plc"), FRetorno);
        q.setText(QStringLiteral("mensagem_erro"), vERRO);
        q.setText(QStringLiteral("id_tabela_pcp"), numero_op);
        m_idRegistroErro = comoTexto(id);
        break;
    case Registro::Excecao:
        q.setReal(QStringLiteral("id_linha_producao"), vLinhaProducao);
        q.setText(QStringLiteral("id_pre_etiqueta"),
            FNumeroCaixa.isEmpty() ? QString() : comoTexto(TextoParaReal(FNumeroCaixa, 0)));
        q.setText(QStringLiteral("id_lote_entrada"), vIdLoteEntrada > 0 ? comoTexto(vIdLoteEntrada) : QString());
        q.setText(QStringLiteral("data_producao"), data_producao.isNull() ? QString() : DataComoTexto(data_producao));
        q.setText(QStringLiteral("string_plc"), FRetorno);
        q.setText(QStringLiteral("mensagem_erro"), vERRO);
        break;
    }
    q.execSql();
}

// The box's line, when it is an automated line of the user's; its error-label flag with it.
void TThreadLeitura::AbreLinhaDaCaixa()
{
    Q_LinhaProducao->close();
    Q_LinhaProducao->setReal(QStringLiteral("id_linha_producao"), vLinhaProducao);
    Q_LinhaProducao->open();
    if (Q_LinhaProducao->isEmpty())
        vERRO = ERROR_0014;
    else
        vImprimiEtiquetaErro = Q_LinhaProducao->field(QStringLiteral("imprime_etiqueta_erro")).toInt();
}

// --- Acquisition -------------------------------------------------------------------------

QString TThreadLeitura::GetValue()
{
    vERRO.clear();
    if (vEsteira == kAplipack || vEsteira == kTorfresma)
        return LeituraSocket();
    // Creation refuses the other kinds of line; nothing else can reach here.
    while (!isInterruptionRequested())
        m_janela->vRetornoComPortLeitor.waitNewer(m_janela->vRetornoComPortLeitor.serial(), QDeadlineTimer(1000));
    return QString();
}

QString TThreadLeitura::AguardaMensagem(Mailbox &caixa, bool aplipack)
{
    quint64 visto = caixa.serial();
    for (;;) {
        const QString mensagem = trumo::TrimPadrao(caixa.peek());
        if (aplipack)
            Log(QStringLiteral("Aguardando Valor"));
        if ((!mensagem.isEmpty() && mensagem != m_janela->vControleValor.peek()) || isInterruptionRequested())
            return mensagem;
        // A new text or a stop request wakes the wait; the poll keeps the monitor's heartbeat.
        visto = caixa.waitNewer(visto, QDeadlineTimer(aplipack ? 1000 : 250));
    }
}

QString TThreadLeitura::LeituraSocket()
{
    if (vEsteira == kTorfresma) {
        const QString mensagem = AguardaMensagem(m_janela->vRetornossServerAutomatizacao, false);
        if (isInterruptionRequested())
            return QString();
        m_janela->vControleValor.put(mensagem);
        return mensagem;
    }

    Log(kAplipack);
    const QString mensagem = AguardaMensagem(m_janela->vRetornossClientAutomatizacao, true);
    if (MensagemAplipack::naoLeido(mensagem))
        vERRO = ERROR_0023;
    QString leitura = mensagem;
    // A wait ended by a stop brings no message: the consumed one stays, so that a restart does
    // not take the controller's last message for a new box.
    if (!mensagem.isEmpty())
        m_janela->vControleValor.put(mensagem);
    if (!vERRO.isEmpty())
        return leitura;
    if (isInterruptionRequested())
        return QString();

    const MensagemAplipack m = MensagemAplipack::le(mensagem);
    const QString gramas = PesoAplipackEmGramas(m.peso);
    if (m.idAlfa.isEmpty() || m.idAlfa == QLatin1String("000000"))
        vERRO = ERROR_0001;
    if (gramas.isEmpty() || gramas == QLatin1String("00000") || gramas == QLatin1String("000000"))
        vERRO = ERROR_0002;

    QString numeroCaixa;
    if (vERRO.isEmpty()) {
        Q_Aux->setSql(QString::fromLatin1(kPreEtiquetaAlfa));
        Q_Aux->setText(QStringLiteral("vIdAlfanumerico"), m.idAlfa.isEmpty() ? QStringLiteral("0") : m.idAlfa);
        Q_Aux->open();
        if (Q_Aux->isEmpty()) {
            vERRO = ERROR_0004;
        } else {
            numeroCaixa = QString::number(Q_Aux->field(QStringLiteral("id_pre_etiqueta")).toDouble(), 'f', 0);
            vLinhaProducao = Q_Aux->field(QStringLiteral("id_linha_producao")).toInt();
        }
    }
    if (vERRO.isEmpty()) {
        AbreLinhaDaCaixa();
    }
    if (vERRO.isEmpty())
        leitura = ComporLeituraAplipack(m, numeroCaixa, gramas);
    return leitura;
}
