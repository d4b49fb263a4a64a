#pragma once

// The reading thread: how it is made and stopped, its stages, the box in hand, the line it serves
// and the signals it reports through.
#include "Caixa.h"
#include "Errors.h"
#include "ImpressaoEstacao.h"
#include "Linha.h"
#include "LogEsteira.h"
#include "LoteSeparacao.h"
#include "MonitorEsteira.h"
#include "OrdemProducao.h"
#include "RegistroCaixa.h"
#include "Resolucao.h"
#include "Query.h"
#include "StationContext.h"
#include "StationDevices.h"
#include "TransacaoCaixa.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>

// How a reading thread ended, handed to the window when it is over (never a shared flag).
struct TFimThread
{
    bool vErroThread = false; // an exception ended the cycle
    QString vControleValor; // the last controller message consumed, for the next thread
};

// The reading thread of a running station. It knows no window: its constructor runs on the
// user-interface thread and takes everything the thread needs (the station context, the devices,
// the monitor its lines go to); afterwards the thread reaches the devices only through
// StationDevices, and reports only through its signals (which reach the station queued and in
// order) and its monitor. Every statement runs on the session db::Connections gives the thread.
class TThreadLeitura : public QThread, private station::CicloDaLinha
{
    Q_OBJECT
public:
    // The monitor takes the thread's lines on the thread; the thread's log file keeps each line as
    // the monitor kept it (none while it is off, and none without a monitor).
    // Where the thread's monitor lines go (none: nowhere but the log file).
    using Monitor = std::shared_ptr<MonitorEsteira>;
    TThreadLeitura(StationContext contexto, StationDevices &dispositivos, Monitor monitor = {});
    ~TThreadLeitura() override;

    // Creation, on the user-interface thread: the line's devices (its kind's, station::Linha).
    TCriacaoThread VerificarPerifericos();
    // Releases the line's own devices at a stop (user-interface thread); the station releases
    // its controller connections itself.
    void DesconectarThread();
    // The stop, told to a line whose controller keeps a flag (user-interface thread).
    void EscreveParadaOPC();
    // Asks the thread to end and wakes its waits.
    void Termina();
    // The monitor log file written when the cycle ended.
    const QString &arquivoLog() const { return m_arquivoLog; }

    // The texts of the statements the thread's stages run; none once dropped (LiberaQueries).
    QStringList textos() const;
    // The stages' statements belong to the thread's session: dropped on the thread when the
    // cycle ends, before that session closes.
    void LiberaQueries();

signals:
    // The cycle's status text.
    void status(const QString &texto);
    // A thread starts: the monitor is cleared.
    void limpaMonitor();
    // The database was lost, and found again.
    void bancoIndisponivel(const QString &motivo);
    void bancoDisponivel();
    // A device cannot be used (an empty text: it can again).
    void alertaDispositivo(const QString &chave, const QString &alerta);
    // A box was recorded: the grid is out of date.
    void caixaConcluida();
    // The cycle is over (devices released, log written): how it ended.
    void encerrada(const TFimThread &fim);

protected:
    void run() override;

private:
    // The stages, made with their statements (CriaQueries) on the session of the thread that runs them.
    struct Estagios
    {
        explicit Estagios(const StationContext &contexto);
        station::ResolucaoLinha linha;
        station::ResolucaoOrdem ordem;
        station::TLoteSeparacao lote;
        station::ConsultasRegistro registro;
    };

    void CriaQueries();
    void ZeraVariaveisThread();
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();
    // The box checks in the cycle's order; the first rejection wins.
    void VerificaCaixa();

    using Verificacao = std::optional<station::TRejeicao> (TThreadLeitura::*)();
    static const Verificacao kVerificacoes[];

    // The box's checks, in the cycle's order (kVerificacoes); none writes. A check of the box
    // alone is a plain function of Caixa.h, in the table as it is:
    template <std::optional<station::TRejeicao> (*Verifica)(const station::TCaixa &)>
    std::optional<station::TRejeicao> ChecaCaixa()
    {
        return Verifica(caixa);
    }
    // the others read the database, the line or the station context.
    std::optional<station::TRejeicao> ChecaCaixaUtilizada();
    std::optional<station::TRejeicao> ChecaPreEtiqueta();
    std::optional<station::TRejeicao> ChecaLinha();
    std::optional<station::TRejeicao> ChecaPeso();
    std::optional<station::TRejeicao> ChecaPecas();
    std::optional<station::TRejeicao> ChecaProcessoEAlmoxarifado();
    std::optional<station::TRejeicao> ChecaOrdem();
    std::optional<station::TRejeicao> ChecaPesoLiquido();
    std::optional<station::TRejeicao> ChecaRastreabilidade();
    // The separation lot's step (LoteSeparacao.h): opens the box's transaction and writes the
    // lot; its refusal (a sample) keeps those writes with the refusal record.
    std::optional<station::TRejeicao> DecideLoteSeparacao();

    enum class Registro { Caixa, Rejeicao, Excecao, ErroEtiqueta };
    void Log(const QString &texto);
    // The box's answer, as the line's kind gives it (station::Linha::responde).
    void Responde(const station::TRejeicao &erro);
    void SalvaLog();
    void Volta();
    void GravaRegistroCriacao(const station::TRejeicao &erro);
    // The box label of a registered box; on a preparation failure the box gets ERROR_9992 and
    // its record.
    void ImprimeEtiqueta(int copias, const QString &numeroCaixa);
    bool ImpressaoErro(int copias, const QString &identificador, double idioma);
    // The database's failures in a box (Ciclo.cpp): a session lost or a statement timed out.
    void FalhaDoBanco(const trumo::DatabaseError &e);
    void BancoIndisponivel(const QString &causa, const QString &porQue);
    bool Reconecta(QString *motivo, int tentativas);
    void RenovaSessoesPerdidas();
    void DesfazTransacao() noexcept;
    void RegistraCaixa();
    void ConcluiCaixaRegistrada();
    void RegistraNoBanco();
    void RejeitaCaixa();
    void GravaRegistro(Registro tipo);
    qint64 ProximoId(db::Query &sequencia, const char *campo);
    // The box's line and its error-label flag (the resolve stage); its refusal when it is not one.
    std::optional<station::TRejeicao> ResolveLinhaDaCaixa(const LinhaDaEtiqueta &linha);

    // The box in hand.
    station::TCaixa caixa;
    std::unique_ptr<Estagios> m_estagios;
    std::unique_ptr<TLogEsteira> m_arquivo;
    QString m_arquivoLog;
    // The box in hand's transaction and what it keeps.
    station::TransacaoCaixa m_transacaoCaixa;
    // The box in hand was registered (committed); its controller was answered.
    bool m_respondida = false;
    // The stock entry of a registration being committed: a session lost meanwhile leaves it
    // unknown whether the commit got through.
    qint64 m_entradaIncerta = 0;
    // The last controller message consumed; it outlives the thread through TFimThread.
    QString vControleValor;

    // What the line asks of the cycle (station::CicloDaLinha).
    bool paradaPedida() const override;
    void monitora(const QString &texto) override;
    void informaStatus(const QString &texto) override;
    void informaAlerta(const QString &chave, const QString &texto) override;
    LinhaDaEtiqueta resolvePorSerial(double idPreEtiqueta) override;
    LinhaDaEtiqueta resolvePorCodigo(const QString &idAlfa) override;
    QString &mensagemAnterior() override;
    void registraFalhaCriacao(const station::TRejeicao &erro) override;

    // The line's kind: how its boxes come and are answered.
    std::unique_ptr<station::Linha> m_linha;
    // Lets a stop cut short the wait for an error label.
    labels::EsperaEtiqueta m_esperaEtiqueta;

    StationDevices *const m_dispositivos;
    const std::shared_ptr<MonitorEsteira> m_monitor;
    StationContext m_contexto;
};
