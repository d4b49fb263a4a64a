// The reading thread's cycle: each box from its line through the checks, the lot, the registration
// and its label to the line's answer; the database's failures on the way.
#include "CicloStatements.h"
#include "CodigosErro.h"
#include "Connections.h"
#include "Dialogs.h"
#include "Errors.h"
#include "ExceptionGuard.h"
#include "LeituraAplipack.h"
#include "LeituraLinha.h"
#include "LivroEtiquetas.h"
#include "LogEsteira.h"
#include "LoteSeparacao.h"
#include "Numeracao.h"
#include "OpcLogging.h"
#include "RegistroStatements.h"
#include "Resolucao.h"
#include "Rotinas.h"
#include "StationLogging.h"
#include "StationStatements.h"
#include "ThreadLeitura.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>
#include <utility>

using namespace station;
using namespace station::erro;

namespace {

// A date as the host reads it back from text: the short date, and the time when not midnight.
QString DataComoTexto(const QVariant &data)
{
    const QDateTime dt = data.toDateTime();
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// A text for a station record's 4,000-character columns: control bytes written visibly (a NUL
// could not be stored at all), and a text too long for the column cut with a marker that says so.
QString TextoDoRegistro(const QString &texto)
{
    constexpr qsizetype kColuna = 4000;
    QString t = EscapaControle(texto);
    if (t.size() <= kColuna)
        return t;
    const QString marca = QStringLiteral("...[cortado: %1 caracteres]").arg(t.size());
    return t.left(kColuna - marca.size()) + marca;
}

QDateTime DataObrigatoria(const QVariant &data, const char *campo)
{
    if (data.isNull() || !data.toDateTime().isValid())
        throw trumo::Error(QStringLiteral("'%1' is not a valid date").arg(QLatin1String(campo)));
    return data.toDateTime();
}

} // namespace

// --- Creation -----------------------------------------------------------------------------

TCriacaoThread TThreadLeitura::VerificarPerifericos()
{
    return m_linha->prepara(m_contexto, *m_dispositivos, *this);
}

// A record of a creation failure: its own statements, on the user-interface thread's session
// (the thread's statements belong to the thread's).
void TThreadLeitura::GravaRegistroCriacao(const TRejeicao &erro)
{
    try {
        db::Query id;
        id.setSql(QString::fromLatin1(sql::SqProducaoAutomatica));
        id.open();
        db::Query q;
        q.setSql(QString::fromUtf8(sql::Q_InsereProducao_Automatica));
        q.setReal(
            QStringLiteral("id_producao_automatica"), id.field(QStringLiteral("id_producao_automatica")).toDouble());
        q.setReal(QStringLiteral("id_linha_producao"),
            m_contexto.linha.value(QStringLiteral("id_linha_producao")).toDouble());
        q.setParam(QStringLiteral("id_pre_etiqueta"), QVariant(), db::ParamType::Real);
        q.setParam(QStringLiteral("id_lote_entrada"), QVariant(), db::ParamType::Real);
        q.setParam(QStringLiteral("data_producao"), QVariant(), db::ParamType::DateTime);
        q.setParam(QStringLiteral("string_plc"), QVariant(), db::ParamType::Text);
        q.setText(QStringLiteral("mensagem_erro"), TextoDoRegistro(erro.texto));
        q.setParam(QStringLiteral("id_tabela_pcp"), QVariant(), db::ParamType::Real);
        q.execSql();
    } catch (const std::exception &e) {
        // This runs on the user-interface thread: a record the database does not take within its
        // time-out (or a session that went) is logged, and the start goes on.
        if (!trumo::isSessionFailure(e))
            throw;
        qCWarning(lcCiclo).noquote() << "creation record not written:" << erro.texto << "-" << e.what();
    }
}

void TThreadLeitura::DesconectarThread()
{
    m_linha->desconecta();
}

void TThreadLeitura::EscreveParadaOPC()
{
    m_linha->escreveParada();
}

void TThreadLeitura::Termina()
{
    requestInterruption();
    m_dispositivos->wakeWaiters();
    m_linha->acorda();
    m_esperaEtiqueta.interromper();
}

// --- Notifications -----------------------------------------------------------------------

void TThreadLeitura::Aguardando()
{
    m_linha->aguardando(*this);
}

void TThreadLeitura::Sincronizar()
{
    m_linha->processando(*this);
}

void TThreadLeitura::ExecutaBotaoAtualizar()
{
    emit caixaConcluida();
}

void TThreadLeitura::Log(const QString &texto)
{
    if (m_monitor) {
        const QString linha = m_monitor->adiciona(texto);
        if (!linha.isEmpty() && m_arquivo)
            m_arquivo->escreve(linha);
    }
    qCDebug(lcCiclo).noquote() << EscapaControle(texto);
}

void TThreadLeitura::Responde(const TRejeicao &erro)
{
    m_respondida = true;
    m_linha->responde(caixa.conexao, erro);
}

// --- The cycle ---------------------------------------------------------------------------

void TThreadLeitura::run()
{
    TFimThread fim;
    m_arquivo = std::make_unique<TLogEsteira>(trumo::CaminhoTemporario());
    if (!m_arquivo->erro().isEmpty())
        qCWarning(lcCiclo).noquote() << "monitor log file not created:" << m_arquivo->erro();
    emit limpaMonitor();
    try {
        try {
            m_estagios->linha.abreSelecionada();
        } catch (const trumo::DatabaseError &e) {
            // Started while the database is away (or its session went): waited for like any outage.
            if (!e.sessionFailure())
                throw;
            BancoIndisponivel(e.cause(), e.message().simplified());
        }
        Log(QStringLiteral("Inicio do Execute "));
        Log(QStringLiteral("Passo DSR = 1 "));
        Aguardando();
        Log(QStringLiteral("Inicia While"));
        while (!isInterruptionRequested()) {
            try {
                Volta();
            } catch (const trumo::DatabaseError &e) {
                // A session that is gone or a statement past its time-out costs the box in hand,
                // and a database that went away is waited for; any other failure ends the thread.
                if (!e.sessionFailure())
                    throw;
                FalhaDoBanco(e);
            }
        }
    } catch (...) {
        const QString motivo = ui::currentExceptionMessage();
        qCWarning(lcCiclo).noquote() << "reading thread stopped:" << motivo;
        fim.vErroThread = true;
        DesfazTransacao();
        // The record says why the station stopped: a record without a message (nothing read yet,
        // no box error) would tell the grid and the plant nothing.
        if (caixa.vERRO.isEmpty())
            caixa.vERRO = ErroGeral(motivo);
        try {
            GravaRegistro(Registro::Excecao);
        } catch (...) {
            // The database is the cause, as a rule: the log and the window keep what happened.
            qCWarning(lcCiclo).noquote() << "exception record not written:" << ui::currentExceptionMessage();
        }
        // The controller of the box in hand hears of it before its connection closes.
        if (!caixa.FRetorno.isEmpty() && !m_respondida)
            Responde(caixa.vERRO);
        ExecutaBotaoAtualizar();
    }

    m_linha->encerra();
    // Queued after every reply of the cycle: each is written before its connection closes.
    m_dispositivos->releaseDevices();
    LiberaQueries();
    if (!isInterruptionRequested())
        requestInterruption();
    SalvaLog();
    db::Connections::closeThreadSessions();
    fim.vControleValor = vControleValor;
    emit encerrada(fim);
}

// One turn of the cycle: one box, or a wait that ended without one.
void TThreadLeitura::Volta()
{
    Log(QStringLiteral("Inicia ZeraVariaveisThread"));
    ZeraVariaveisThread();
    RenovaSessoesPerdidas();
    station::LeituraDaLinha lida;
    try {
        lida = m_linha->proxima(*this);
    } catch (const trumo::DatabaseError &) {
        // The box's lookups failed for the database's sake: its refusal record carries what was
        // read of it.
        caixa.FRetorno = m_linha->textoEmMaos();
        throw;
    }
    caixa.FRetorno = lida.texto;
    caixa.conexao = lida.conexao;
    caixa.vERRO = lida.recusa;
    // The label's line, as far as the line found it.
    if (lida.etiqueta)
        ResolveLinhaDaCaixa(*lida.etiqueta);
    // Read once: a read the line refused is not a reading string.
    if (caixa.vERRO.isEmpty())
        caixa.leitura = TLeitura::le(caixa.FRetorno);
    Log(QStringLiteral("Valor Retorno GetValue(PLC) Fora: ") + caixa.FRetorno);
    if (!caixa.FRetorno.isEmpty()) {
        RenovaSessoesPerdidas();
        Log(QStringLiteral("Passo DSR = 0 "));
        Sincronizar();
        VerificaCaixa();
        if (caixa.vERRO.isEmpty())
            caixa.vERRO = DecideLoteSeparacao().value_or(TRejeicao());
        if (caixa.vERRO.isEmpty())
            RegistraCaixa();
    }
    if (!caixa.vERRO.isEmpty())
        RejeitaCaixa();
}

// Sessions the server ended while the thread waited (an administrator, a restart) are replaced
// between boxes, where nothing stands on them, so that the next box does not find them dead.
void TThreadLeitura::RenovaSessoesPerdidas()
{
    if (db::Connections::closeBrokenThreadSessions() > 0)
        Log(QStringLiteral("Sessão do banco de dados encerrada pelo servidor; outra é aberta"));
}

// A new session for the thread; a few quick tries (a session can be ended again while it is being
// set up), so that a database that is there is never taken for one that is away.
bool TThreadLeitura::Reconecta(QString *motivo, int tentativas)
{
    for (int i = 0; i < tentativas && !isInterruptionRequested(); ++i) {
        if (i > 0)
            QThread::msleep(100UL * ulong(i));
        try {
            db::Connections::reconnect();
            return true;
        } catch (const trumo::DatabaseError &e) {
            if (motivo)
                *motivo = e.message().simplified();
        }
    }
    return false;
}

// A statement of the box in hand failed for the database's sake: its session is gone, or it ran
// past its statement or lock time-out. Nothing the box's registration wrote stays (its
// transaction is dropped). A box already registered stays registered and is answered so; any
// other box is refused with ERROR_9999 and the cause, with its record, error label and reply as
// every refusal, and the line goes on. A session that is gone is replaced at once; when no new
// one can be had, the database is away and is waited for.
void TThreadLeitura::FalhaDoBanco(const trumo::DatabaseError &e)
{
    const QString motivo = e.cause();
    const qint64 entradaIncerta = m_entradaIncerta;
    m_entradaIncerta = 0;
    DesfazTransacao();
    bool sessao = true;
    QString porQue;
    if (e.connectionLost()) {
        qCWarning(lcCiclo).noquote() << "database session lost:" << e.message().simplified();
        sessao = Reconecta(&porQue, 3);
        if (sessao)
            Log(QStringLiteral("Sessão do banco de dados perdida e reaberta: ") + motivo);
    } else {
        qCWarning(lcCiclo).noquote() << "statement past its time-out:" << e.message().simplified();
    }

    try {
        // The session went in the commit: whether the box was registered is on the database.
        if (sessao && entradaIncerta > 0 && !caixa.registrada) {
            m_estagios->registro.Q_EntradaGravada.setReal(QStringLiteral("id_lote_entrada"), entradaIncerta);
            m_estagios->registro.Q_EntradaGravada.open();
            if (m_estagios->registro.Q_EntradaGravada.field(QStringLiteral("gravadas")).toInt() > 0) {
                qCInfo(lcCiclo).noquote()
                    << "stock entry" << trumo::NumeroTexto(entradaIncerta) << "was committed before its session went";
                caixa.vIdLoteEntrada = entradaIncerta;
                ConcluiCaixaRegistrada();
                // A label that could not be prepared is its one refusal, as on any other path.
                if (!caixa.vERRO.isEmpty())
                    RejeitaCaixa();
                return;
            }
        }
    } catch (const trumo::DatabaseError &again) {
        if (!again.sessionFailure())
            throw;
        qCWarning(lcCiclo).noquote() << "registered box not concluded:" << again.message().simplified();
    }

    if (caixa.registrada) {
        // What failed came after the registration: the box is registered and its controller hears so.
        Log(QStringLiteral("Falha do banco de dados depois do registro da caixa: ") + motivo);
        if (!m_respondida)
            Responde(caixa.vERRO);
        Aguardando();
        ExecutaBotaoAtualizar();
        if (!sessao)
            BancoIndisponivel(motivo, porQue);
        return;
    }
    if (!sessao) {
        BancoIndisponivel(motivo, porQue);
        return;
    }

    // Whatever the box carried went with what was dropped (a lot step's refusal with its writes):
    // the box was not processed, and says why.
    caixa.vERRO = ErroGeral(motivo);
    // Not refused for the box's own sake: the line's resend of the same message is a new attempt.
    vControleValor.clear();
    Log(QStringLiteral("Caixa recusada: ") + caixa.vERRO.texto);
    for (int tentativa = 1;; ++tentativa) {
        try {
            RejeitaCaixa();
            return;
        } catch (const trumo::DatabaseError &again) {
            if (!again.sessionFailure())
                throw;
            // Its record went with another session: once more on a new one.
            if (again.connectionLost() && tentativa < 3 && Reconecta(nullptr, 3))
                continue;
            // Its record cannot be written: the refusal still reaches the controller, and a
            // session that went is replaced before the next box.
            qCWarning(lcCiclo).noquote() << "record of the refused box not written:" << again.message().simplified();
            Log(QStringLiteral("Registro da caixa recusada não gravado: ") + again.message().simplified());
            DesfazTransacao();
            if (!m_respondida)
                Responde(caixa.vERRO);
            Aguardando();
            ExecutaBotaoAtualizar();
            return;
        }
    }
}

// The database is away (no new session could be had). The box in hand is refused (nothing of it
// was kept: its transaction died with the session), the controller is told so that the line
// diverts it, and so is every box that comes while the database is down; no record can be written
// meanwhile. The thread tries again with a growing pause and carries on by itself when the
// database is back.
void TThreadLeitura::BancoIndisponivel(const QString &causa, const QString &porQue)
{
    const QString motivo = causa.simplified();
    qCWarning(lcCiclo).noquote() << "database unavailable:" << motivo << "/" << porQue;
    DesfazTransacao();
    // A refused box was not processed: the line's resend of the same message is a new attempt.
    vControleValor.clear();
    const auto recusa = [&](quint64 conexao) { m_linha->responde(conexao, ErroGeral(motivo)); };
    if (caixa.registrada && !m_respondida) {
        // Registered before the database went (only its label's rejection was being written):
        // its own outcome is its one reply.
        Log(QStringLiteral("Registro da caixa não gravado, banco de dados indisponível: ") + caixa.FRetorno);
        Responde(caixa.vERRO);
    } else if (!caixa.FRetorno.isEmpty() && !m_respondida) {
        Log(QStringLiteral("Caixa recusada, banco de dados indisponível: ") + caixa.FRetorno);
        recusa(caixa.conexao);
        m_respondida = true;
    }
    Log(QStringLiteral("Banco de dados indisponível: ") + motivo);
    emit bancoIndisponivel(motivo);

    // Its statements stay: they keep their rows and run on the next session.
    db::Connections::closeThreadSessions();
    int pausa = 250;
    MessageQueue *fila = m_linha->mensagensPendentes();
    while (!isInterruptionRequested()) {
        QDeadlineTimer prazo(pausa);
        while (!prazo.hasExpired() && !isInterruptionRequested()) {
            std::optional<DeviceMessage> m = fila ? fila->waitTake(prazo) : std::nullopt;
            if (!fila)
                QThread::msleep(quint64(std::max<qint64>(1, std::min<qint64>(50, prazo.remainingTime()))));
            if (m) {
                Log(QStringLiteral("Caixa recusada, banco de dados indisponível: ") + trumo::TrimPadrao(m->text));
                recusa(m->connection);
            }
        }
        if (isInterruptionRequested())
            break;
        QString porQue;
        if (Reconecta(&porQue, 1)) {
            // A database that is only starting may take the session and drop it again.
            try {
                m_estagios->linha.abreSelecionada();
                break;
            } catch (const trumo::DatabaseError &e) {
                if (!e.sessionFailure())
                    throw;
                porQue = e.message().simplified();
                db::Connections::closeThreadSessions();
            }
        }
        qCInfo(lcCiclo).noquote() << "database still unavailable:" << porQue;
        pausa = std::min(pausa * 2, 5000);
    }
    if (isInterruptionRequested())
        return;
    Log(QStringLiteral("Banco de dados disponível novamente"));
    qCInfo(lcCiclo) << "database available again";
    emit bancoDisponivel();
    Aguardando();
}

void TThreadLeitura::SalvaLog()
{
    const QString nome = QStringLiteral("logEsteira")
        + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyy_HHmmss")) + QStringLiteral(".doc");
    if (m_arquivo) {
        m_arquivoLog = m_arquivo->fecha(nome);
        if (m_arquivoLog.isEmpty())
            qCWarning(lcCiclo).noquote() << "monitor log not saved:" << nome << m_arquivo->erro();
        m_arquivo.reset();
    }
}

// --- Checks --------------------------------------------------------------------------------

const TThreadLeitura::Verificacao TThreadLeitura::kVerificacoes[] = {
    &TThreadLeitura::ChecaCaixa<VerificaCodigoProduto>,
    &TThreadLeitura::ChecaCaixa<VerificaSerial>,
    &TThreadLeitura::ChecaCaixaUtilizada,
    &TThreadLeitura::ChecaPreEtiqueta,
    &TThreadLeitura::ChecaLinha,
    &TThreadLeitura::ChecaCaixa<VerificaAmostra>,
    &TThreadLeitura::ChecaPeso,
    &TThreadLeitura::ChecaPecas,
    &TThreadLeitura::ChecaProcessoEAlmoxarifado,
    &TThreadLeitura::ChecaOrdem,
    &TThreadLeitura::ChecaCaixa<VerificaLimitesPecas>,
    &TThreadLeitura::ChecaPesoLiquido,
    &TThreadLeitura::ChecaRastreabilidade,
};

void TThreadLeitura::VerificaCaixa()
{
    // Every check runs only while the box has no rejection (also one GetValue found).
    for (const Verificacao v : kVerificacoes) {
        if (!caixa.vERRO.isEmpty())
            return;
        if (auto r = (this->*v)())
            caixa.vERRO = *r;
    }
}

std::optional<TRejeicao> TThreadLeitura::ChecaCaixaUtilizada()
{
    if (m_estagios->linha.utilizada(caixa.leitura.serial.value_or(0)))
        return ERROR_0005;
    return std::nullopt;
}

std::optional<TRejeicao> TThreadLeitura::ChecaPreEtiqueta()
{
    const std::optional<station::PreEtiquetaCaixa> p = m_estagios->linha.preEtiqueta(caixa.leitura.serial.value_or(0));
    // Unknown: the line is not read, the box keeps the previous box's line.
    if (!p)
        return ERROR_0004;
    caixa.preEtiquetaEncontrada = true;
    caixa.vLinhaProducao = p->idLinhaProducao;
    caixa.codigo_empresa = p->codigoEmpresa;
    caixa.amostraPendente = p->amostraPendente;
    return std::nullopt;
}

std::optional<TRejeicao> TThreadLeitura::ChecaLinha()
{
    return ResolveLinhaDaCaixa(m_estagios->linha.linha(caixa.vLinhaProducao));
}

std::optional<TRejeicao> TThreadLeitura::ChecaPeso()
{
    caixa.pesoBruto = double(caixa.leitura.gramas.value_or(0)) / 1000;
    return VerificaPeso(caixa);
}

std::optional<TRejeicao> TThreadLeitura::ChecaPecas()
{
    return VerificaPecas(caixa, m_linha->exigePecas());
}

// Process, origin, warehouse and the movement flags; rejects nothing. When neither the process
// nor the line names a warehouse, the order resolved for this box supplies it (ChecaOrdem): the
// order query of an earlier box would be another box's order.
std::optional<TRejeicao> TThreadLeitura::ChecaProcessoEAlmoxarifado()
{
    caixa.Operacao = m_estagios->linha.campo(QStringLiteral("tipo_processo")).toString();
    caixa.v_origem = caixa.Operacao;
    caixa.Origem = OrigemProcesso(caixa.Operacao, caixa.Origem);

    const double doProcesso = m_contexto.processos.empty()
        ? 0
        : m_contexto.processos.front().value(QStringLiteral("codigo_almoxarifado")).toDouble();
    const QVariant daLinha = m_estagios->linha.campo(QStringLiteral("codigo_almoxarifado_producao"));
    if (doProcesso > 0)
        caixa.codigo_almoxarifado = std::llround(doProcesso);
    else if (!daLinha.isNull())
        caixa.codigo_almoxarifado = std::llround(daLinha.toDouble());
    caixa.almoxarifadoDaOrdem = doProcesso <= 0 && daLinha.isNull();

    caixa.producao = caixa.reprocessa = caixa.reimpressao = false;
    return std::nullopt;
}

std::optional<TRejeicao> TThreadLeitura::ChecaOrdem()
{
    const std::optional<TRejeicao> recusa = m_estagios->ordem.BuscaDetalhesProduto(caixa);
    if (caixa.almoxarifadoDaOrdem)
        caixa.codigo_almoxarifado = caixa.ordem.codigoAlmoxarifado;
    return recusa;
}

// The tares are known now: the box's net and registered weights, each set here once.
std::optional<TRejeicao> TThreadLeitura::ChecaPesoLiquido()
{
    const TPesosCaixa pesos = PesaCaixa(caixa);
    caixa.pesoLiquido = pesos.liquido;
    caixa.Peso_Gravar = pesos.registrado;
    caixa.vPesoPadraoReal = pesos.padraoReal;
    return VerificaPesoLiquido(caixa);
}

std::optional<TRejeicao> TThreadLeitura::ChecaRastreabilidade()
{
    if (caixa.FCodigoProduto().isEmpty() || !caixa.utilizaControlePC)
        return std::nullopt;
    if (caixa.leitura.pecas.value_or(0) > m_estagios->ordem.PecasRestantes(caixa.FCodigoProduto()))
        return ERROR_0017;
    return std::nullopt;
}

// The lot stage, after every check passed: the first step of the box that writes.
std::optional<TRejeicao> TThreadLeitura::DecideLoteSeparacao()
{
    const double ordem = m_estagios->ordem.detalhes().param(QStringLiteral("ORDEM_PRODUCAO")).toDouble();
    if (!m_estagios->lote.AbreDestinoOP(ordem, caixa.FSequencialProduto))
        return std::nullopt;
    TDadosLoteSeparacao dados;
    dados.ORDEM_PRODUCAO = ordem;
    dados.FSequencialProduto = caixa.FSequencialProduto;
    dados.data_producao = caixa.data_producao;
    dados.horaInicioDia = m_estagios->ordem.HoraInicioDia();
    dados.Peso_Gravar = caixa.Peso_Gravar;
    dados.p_tara = caixa.p_tara;
    dados.pecas = caixa.leitura.pecas.value_or(0);
    dados.idPreEtiqueta = caixa.leitura.serial.value_or(0);
    dados.vLinhaProducao = caixa.vLinhaProducao;
    dados.codigo_empresa = caixa.codigo_empresa;
    // The lot step's writes belong to the box: they commit with its registration or, when the
    // step itself refuses the box (a sample, a sample not collected), with its refusal record.
    m_transacaoCaixa.inicia();
    TRejeicao r;
    if (m_estagios->lote.Executa(dados, r) && !r.isEmpty())
        m_transacaoCaixa.recusadaPeloLote();
    return r.isEmpty() ? std::nullopt : std::optional(r);
}

// --- Registration --------------------------------------------------------------------------

qint64 TThreadLeitura::ProximoId(db::Query &sequencia, const char *campo)
{
    sequencia.open();
    return std::llround(sequencia.field(QString::fromLatin1(campo)).toDouble());
}

// Drops what the box's registration wrote so far. Its stock-entry id was drawn but no longer
// names anything: the box's records must not point at it (nor count it as registered).
void TThreadLeitura::DesfazTransacao() noexcept
{
    if (m_transacaoCaixa.desfaz())
        caixa.vIdLoteEntrada = 0;
}

void TThreadLeitura::RegistraCaixa()
{
    // The stock entry, the item's conclusion, the station record and the box's owed label, with
    // the lot step's writes before them, commit as one (TransacaoCaixa).
    m_transacaoCaixa.inicia();
    try {
        RegistraNoBanco();
        Log(QStringLiteral("Gerado Lote Producao Automatizada"));
        Log(QStringLiteral("Entrando na Rotina Impressão"));
        ImprimeEtiqueta(1, caixa.numeroCaixa);
    } catch (const trumo::DatabaseError &e) {
        if (m_contexto.livroEtiquetas)
            m_contexto.livroEtiquetas->retira(caixa.vIdLoteEntrada);
        DesfazTransacao();
        // Another station registered this pre-label in the meantime: the stand-in's unique
        // index of registered pre-labels refused the second one.
        if (e.uniqueViolation() && e.message().contains(QLatin1String("producao_automatica_caixa_uk"))) {
            qCInfo(lcCiclo).noquote() << "pre-label" << caixa.leitura.serial.value_or(0)
                                      << "registered by another station";
            caixa.vERRO = ERROR_0005;
            return;
        }
        throw;
    }
    // A session lost in the commit leaves it unknown whether the box was registered.
    m_entradaIncerta = caixa.vIdLoteEntrada;
    try {
        m_transacaoCaixa.confirma();
    } catch (const trumo::DatabaseError &) {
        // Its label stays with the ledger only if the database says the box was registered.
        if (m_contexto.livroEtiquetas)
            m_contexto.livroEtiquetas->retira(caixa.vIdLoteEntrada);
        throw;
    }
    m_entradaIncerta = 0;
    ConcluiCaixaRegistrada();
}

// The box is registered (committed): its owed label goes to the printer, and its controller hears.
void TThreadLeitura::ConcluiCaixaRegistrada()
{
    caixa.registrada = true;
    if (m_contexto.livroEtiquetas)
        m_contexto.livroEtiquetas->confirma(caixa.vIdLoteEntrada);
    Log(QStringLiteral("Saiu da Rotina Impressão"));

    // One box, one reply: a label that could not be prepared makes the box's reply its
    // ERROR_9992 rejection (the box stays registered and its label owed).
    if (!caixa.vERRO.isEmpty())
        return;
    Responde(TRejeicao());
    Aguardando();
    Log(QStringLiteral("Setado DSR = 1"));
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::RegistraNoBanco()
{
    caixa.vIdLoteEntrada = ProximoId(m_estagios->registro.Q_SqLoteEntrada, "id_lote_entrada");
    // The stock entry takes the movement kind and inspection number of the box's own company.
    const QSqlRecord parametros = m_estagios->ordem.ParametrosDaEmpresaDaCaixa(caixa);
    const QVariant tipoMovimento = parametros.value(QStringLiteral("producao"));
    const QVariant sif = parametros.value(QStringLiteral("sif"));
    caixa.v_especieMovimento = trumo::BuscaValor(QStringLiteral("TRUMO_MAT.TIPO_MOVIMENTACAO"),
        QStringLiteral("CODIGO_ESPECIE"), QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), QString(), tipoMovimento)
                                   .toString();
    Log(QStringLiteral("Gerando Numero Caixa"));
    caixa.numeroCaixa = GeraNumeroCaixa(caixa.vLinhaProducao);
    Log(QStringLiteral("Gerado Numero Caixa:") + caixa.numeroCaixa);

    db::Query &q = m_estagios->registro.Q_InsereLoteEntrada;
    const db::Query &d = m_estagios->ordem.detalhes();
    q.setReal(QStringLiteral("id_lote_entrada"), caixa.vIdLoteEntrada);
    q.setText(QStringLiteral("numero_caixa"), caixa.numeroCaixa);
    q.setDateTime(QStringLiteral("data_producao"), DataObrigatoria(caixa.data_producao, "data_producao"));
    q.setReal(QStringLiteral("sequencial_produto"), NumeroObrigatorio(caixa.FSequencialProduto));
    q.setReal(QStringLiteral("peso"), caixa.Peso_Gravar);
    q.setReal(QStringLiteral("tipo_movimento"), tipoMovimento.toDouble());
    q.setText(QStringLiteral("especie_movimento"), caixa.v_especieMovimento);
    q.setDateTime(QStringLiteral("data_validade"), DataObrigatoria(caixa.data_Validade, "data_validade"));
    q.setReal(QStringLiteral("quantidade"), caixa.leitura.pecas.value_or(0));
    q.setText(QStringLiteral("tipo_embalagem"), QStringLiteral("1"));
    q.setReal(QStringLiteral("tara_total"), caixa.p_tara);
    q.setReal(QStringLiteral("reprocessamento"), caixa.reprocessa ? 1 : 0);
    q.setReal(QStringLiteral("reimpressao"), caixa.reimpressao ? 1 : 0);
    q.setReal(QStringLiteral("codigo_almoxarifado"), caixa.codigo_almoxarifado);
    q.setReal(QStringLiteral("tara_embalagem"), caixa.tara_embalagem);
    q.setParam(QStringLiteral("tara_caixa"), caixa.peso_embalagem_externa, db::ParamType::Real);
    q.setDateTime(QStringLiteral("data_etiqueta"), trumo::DataHoraServidor());
    q.setReal(QStringLiteral("id_idioma"), caixa.idioma_padrao);
    q.setDateTime(QStringLiteral("data_impressa"), DataObrigatoria(caixa.data_impressa, "data_impressa"));
    q.setText(QStringLiteral("sexo"), caixa.sexo);
    q.setText(QStringLiteral("origem"), caixa.Origem);
    q.setText(QStringLiteral("nome_terminal"), m_contexto.estacao);
    q.setReal(QStringLiteral("id_tabela_pcp"), d.param(QStringLiteral("ORDEM_PRODUCAO")).toDouble());
    q.setReal(QStringLiteral("id_item_tabela_pcp"), d.param(QStringLiteral("ID_ITEM_TABELA_PCP")).toDouble());
    q.setReal(QStringLiteral("id_parametro_lote"), caixa.parametro_lote);
    q.setReal(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
    q.setReal(QStringLiteral("codigo_sif"), sif.toDouble());
    q.setParam(QStringLiteral("id_ordem_venda"), d.field(QStringLiteral("id_ordem_venda")), db::ParamType::Real);
    q.setDate(QStringLiteral("data_abate"), DataObrigatoria(caixa.data_abate, "data_abate").date());
    q.setParam(QStringLiteral("peso_padrao_real"), caixa.vPesoPadraoReal, db::ParamType::Real);
    q.setParam(QStringLiteral("id_processo"), double(caixa.vIdProcesso), db::ParamType::Real);
    q.execSql();
    Log(QStringLiteral("Gerado Lote Entrada"));

    if (m_linha->concluiItem())
        m_estagios->ordem.VerificaQuantidadeProduzida(caixa);

    GravaRegistro(Registro::Caixa);
}

void TThreadLeitura::RejeitaCaixa()
{
    // What the box wrote goes, or stays with its refusal record, by TransacaoCaixa's rule. A
    // registered box rejected for its label keeps its stock entry in its one error record.
    if (!m_transacaoCaixa.recusaMantemEscritas())
        DesfazTransacao();
    GravaRegistro(caixa.registrada ? Registro::ErroEtiqueta : Registro::Rejeicao);
    m_transacaoCaixa.confirma();
    if (caixa.vImprimiEtiquetaErro == 1)
        ImpressaoErro(1, trumo::NumeroTexto(caixa.idRegistroErro), caixa.idioma_padrao);
    Responde(caixa.vERRO);
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::GravaRegistro(Registro tipo)
{
    const qint64 id = ProximoId(m_estagios->registro.Q_SqProducaoAutomatica, "id_producao_automatica");
    db::Query &q = m_estagios->registro.Q_InsereProducao_Automatica;
    q.setReal(QStringLiteral("id_producao_automatica"), id);
    switch (tipo) {
    case Registro::Caixa:
        q.setReal(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        q.setReal(QStringLiteral("id_pre_etiqueta"), double(caixa.leitura.serial.value_or(0)));
        q.setReal(QStringLiteral("id_lote_entrada"), caixa.vIdLoteEntrada);
        q.setDateTime(QStringLiteral("data_producao"), DataObrigatoria(caixa.data_producao, "data_producao"));
        q.setText(QStringLiteral("string_plc"), TextoDoRegistro(caixa.FRetorno));
        q.setText(QStringLiteral("mensagem_erro"), QStringLiteral("Gerado Lote Entrada"));
        q.setText(QStringLiteral("id_tabela_pcp"), caixa.numero_op);
        break;
    case Registro::Rejeicao:
        if (caixa.vLinhaProducao != 0)
            q.setInteger(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        else
            q.setParam(QStringLiteral("id_linha_producao"), QVariant(), db::ParamType::Integer);
        if (caixa.serialDoRegistro() && caixa.vERRO != ERROR_0004)
            q.setText(QStringLiteral("id_pre_etiqueta"), QString::number(*caixa.serialDoRegistro()));
        else
            q.setText(QStringLiteral("id_pre_etiqueta"), QString());
        q.setText(QStringLiteral("id_lote_entrada"),
            caixa.vIdLoteEntrada > 0 ? trumo::NumeroTexto(caixa.vIdLoteEntrada) : QString());
        q.setText(QStringLiteral("data_producao"),
            caixa.data_producao.isNull() ? QString() : DataComoTexto(caixa.data_producao));
        q.setText(QStringLiteral("string_plc"), TextoDoRegistro(caixa.FRetorno));
        q.setText(QStringLiteral("mensagem_erro"), TextoDoRegistro(caixa.vERRO.texto));
        q.setText(QStringLiteral("id_tabela_pcp"), caixa.numero_op);
        caixa.idRegistroErro = id;
        break;
    case Registro::Excecao:
        q.setReal(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        q.setText(QStringLiteral("id_pre_etiqueta"),
            caixa.serialDoRegistro() ? QString::number(*caixa.serialDoRegistro()) : QString());
        q.setText(QStringLiteral("id_lote_entrada"),
            caixa.vIdLoteEntrada > 0 ? trumo::NumeroTexto(caixa.vIdLoteEntrada) : QString());
        q.setText(QStringLiteral("data_producao"),
            caixa.data_producao.isNull() ? QString() : DataComoTexto(caixa.data_producao));
        q.setText(QStringLiteral("string_plc"), TextoDoRegistro(caixa.FRetorno));
        q.setText(QStringLiteral("mensagem_erro"), TextoDoRegistro(caixa.vERRO.texto));
        break;
    case Registro::ErroEtiqueta:
        // A registered box whose label could not be prepared; the order stays bound from its
        // success record. Its error label carries this record's identifier.
        caixa.idRegistroErro = id;
        q.setReal(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        q.setText(QStringLiteral("string_plc"), TextoDoRegistro(caixa.FRetorno));
        q.setText(QStringLiteral("mensagem_erro"), TextoDoRegistro(caixa.vERRO.texto));
        q.setText(QStringLiteral("id_pre_etiqueta"), QString::number(caixa.leitura.serial.value_or(0)));
        q.setText(QStringLiteral("id_lote_entrada"),
            caixa.vIdLoteEntrada > 0 ? trumo::NumeroTexto(caixa.vIdLoteEntrada) : QString());
        q.setText(QStringLiteral("data_producao"),
            caixa.data_producao.isNull() ? QString() : DataComoTexto(caixa.data_producao));
        break;
    }
    q.execSql();
}

// --- Labels ----------------------------------------------------------------------------------

// The box label, inside the box's registration: prepared, its owed-label row written and its job
// handed to the ledger. A label that cannot be prepared gives the box ERROR_9992 (it stays
// registered): its row says why, and the ledger tries it again from the stock entry.
void TThreadLeitura::ImprimeEtiqueta(int copias, const QString &numeroCaixa)
{
    labels::TDadosEtiquetaCaixa d;
    d.portaImpressora1 = m_contexto.parametrosProducao.value(QStringLiteral("porta_impressora_1")).toString();
    d.informarLayoutReprocesso = m_estagios->ordem.Parametro(QStringLiteral("informar_layout_reprocesso"));
    d.codigoFabrica = m_estagios->linha.campo(QStringLiteral("codigo_fabrica")).toString();
    d.FCodigoProduto = caixa.FCodigoProduto();
    d.FPecas = caixa.leitura.pecas ? QString::number(*caixa.leitura.pecas) : QString();
    d.Peso_Gravar = caixa.Peso_Gravar;
    d.taraAgregada = caixa.taraAgregada;
    d.tara_embalagem = caixa.tara_embalagem;
    d.peso_embalagem_externa = caixa.peso_embalagem_externa;
    d.vLinhaProducao = caixa.vLinhaProducao;
    d.Operacao = caixa.Operacao;
    d.Origem = caixa.Origem;
    d.numero_lote = caixa.numero_lote;
    d.data_producao = caixa.data_producao;
    d.p_data = caixa.p_data;
    // The station sets no language of its own: the box's is its order's.
    d.idioma = 0;
    d.idioma_padrao = caixa.idioma_padrao;
    if (const db::Query &r = m_estagios->ordem.detalhes(); r.isOpen()) {
        labels::TDetalhesEtiqueta detalhes;
        detalhes.codigo_produto = r.field(QStringLiteral("codigo_produto")).toString();
        detalhes.sequencial_produto = r.field(QStringLiteral("sequencial_produto")).toLongLong();
        detalhes.id_tabela_pcp = labels::IdOuNulo(r.field(QStringLiteral("id_tabela_pcp")));
        detalhes.id_item_tabela_pcp = labels::IdOuNulo(r.field(QStringLiteral("id_item_tabela_pcp")));
        detalhes.data_validade = r.field(QStringLiteral("data_validade")).toDateTime();
        detalhes.dias_validade = r.field(QStringLiteral("dias_validade")).toDouble();
        detalhes.data_abate = r.field(QStringLiteral("data_abate")).toDateTime();
        d.detalhes = detalhes;
    }

    // A statement of the preparation that fails must not take the registration with it.
    station::ConsultasRegistro &registro = m_estagios->registro;
    registro.Q_PontoEtiqueta.execSql();
    labels::TEtiqueta etiqueta;
    QString motivo;
    const labels::ResultadoEtiquetaCaixa r = labels::PreparaEtiquetaCaixa(copias, numeroCaixa, d, &etiqueta, &motivo);
    if (r == labels::ResultadoEtiquetaCaixa::SemEtiqueta)
        motivo = QStringLiteral("Caixa sem código de produto: nenhuma etiqueta");
    QVariant layout;
    if (r == labels::ResultadoEtiquetaCaixa::Preparada) {
        layout = etiqueta.idLayoutImpressao;
    } else {
        registro.Q_VoltaAoPontoEtiqueta.execSql();
        qCWarning(lcCiclo).noquote() << "box label of" << numeroCaixa << "not prepared:" << motivo;
        Log(QStringLiteral("Erro na impressão da etiqueta: ") + motivo);
        caixa.vERRO = ERROR_9992;
    }
    labels::RegistraEtiquetaDevida(caixa.vIdLoteEntrada, numeroCaixa, m_contexto.estacao, caixa.vLinhaProducao, layout,
        m_contexto.livroEtiquetas ? m_contexto.livroEtiquetas->execucao() : 0, motivo);
    if (r == labels::ResultadoEtiquetaCaixa::Preparada && m_contexto.livroEtiquetas)
        m_contexto.livroEtiquetas->entrega(caixa.vIdLoteEntrada, etiqueta);
}

bool TThreadLeitura::ImpressaoErro(int copias, const QString &identificador, double idioma)
{
    // The box's line when it is known and usable, else the line the station runs.
    const QVariant layout = m_estagios ? m_estagios->linha.campo(QStringLiteral("id_layout_pre_etq_erro"))
                                       : m_contexto.linha.value(QStringLiteral("id_layout_pre_etq_erro"));
    return labels::ImpressaoErro(copias, identificador, idioma,
        m_contexto.parametrosProducao.value(QStringLiteral("porta_impressora_1")).toString(), layout,
        &m_esperaEtiqueta);
}

std::optional<TRejeicao> TThreadLeitura::ResolveLinhaDaCaixa(const LinhaDaEtiqueta &linha)
{
    if (linha.vLinhaProducao)
        caixa.vLinhaProducao = *linha.vLinhaProducao;
    if (linha.vImprimiEtiquetaErro)
        caixa.vImprimiEtiquetaErro = *linha.vImprimiEtiquetaErro;
    return linha.vERRO.isEmpty() ? std::nullopt : std::optional(linha.vERRO);
}

// --- What the line asks of the cycle -------------------------------------------------------

bool TThreadLeitura::paradaPedida() const
{
    return isInterruptionRequested();
}

void TThreadLeitura::monitora(const QString &texto)
{
    Log(texto);
}

void TThreadLeitura::informaStatus(const QString &texto)
{
    emit status(texto);
}

void TThreadLeitura::informaAlerta(const QString &chave, const QString &texto)
{
    emit alertaDispositivo(chave, texto);
}

QString &TThreadLeitura::mensagemAnterior()
{
    return vControleValor;
}

void TThreadLeitura::registraFalhaCriacao(const TRejeicao &erro)
{
    GravaRegistroCriacao(erro);
}

LinhaDaEtiqueta TThreadLeitura::resolvePorSerial(double idPreEtiqueta)
{
    return m_estagios->linha.porSerial(idPreEtiqueta);
}

LinhaDaEtiqueta TThreadLeitura::resolvePorCodigo(const QString &idAlfa)
{
    return m_estagios->linha.porCodigo(idAlfa);
}
