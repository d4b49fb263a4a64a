#pragma once

// Label jobs: a job and its end as its caller reads it, the label threads that run them, the print
// lock and the names of export files.
#include "Etiqueta.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

namespace db {
class Query;
}

namespace labels {

// Ends a job without anything more shown: its reason has been shown already.
struct ParadaSilenciosa
{
};

// The end of one label job, readable by its caller after the job's thread has gone.
class ConclusaoEtiqueta
{
public:
    // True once the job has ended, printed or not.
    bool processoTerminado() const;
    // Waits until the job has ended, acordar() is called or the deadline passes; returns
    // processoTerminado().
    bool aguardar(QDeadlineTimer prazo) const;
    // Wakes every waiter now (a stop request); the job goes on.
    void acordar();

    // After the end: the job record as the job left it (box number, factory code, copy count,
    // outcome), whether its last label was printed, and the box number of every copy produced.
    TEtiqueta etiqueta() const;
    bool etiquetaImpressa() const;
    QStringList numerosProduzidos() const;

    // After the end of a job whose last label was not printed: why (the last message it had for
    // the operator, with the printer route's own account when there is one), whether the printer
    // was the cause (it refused, could not be reached, or left the label unacknowledged), whether
    // a stop request ended it before the label, and whether its database session was lost.
    QString causa() const;
    bool falhaDaImpressora() const;
    bool interrompida() const;
    bool sessaoPerdida() const;

private:
    friend class TGeraEtiquetaTesteira;
    struct Fim
    {
        bool impressa = false;
        QString causa;
        bool falhaDaImpressora = false;
        bool interrompida = false;
        bool sessaoPerdida = false;
    };
    void concluir(const TEtiqueta &etiqueta, const Fim &fim, const QStringList &numeros);

    mutable QMutex m_mutex;
    mutable QWaitCondition m_mudou;
    bool m_terminado = false;
    quint64 m_acordadas = 0;
    std::unique_ptr<TEtiqueta> m_etiqueta; // at the end: a queued job carries one record, not two
    Fim m_fim;
    QStringList m_numeros;
};
using ConclusaoEtiquetaPtr = std::shared_ptr<ConclusaoEtiqueta>;

// The box-numbering step of a label job: the next box number of the line, read on the alias;
// codigoFabrica receives the line's factory code when it can be read and keeps its value
// otherwise. An empty number on any failure.
using NumeradorCaixa = std::function<QString(qint64 idLinhaProducao, const QString &alias, QString *codigoFabrica)>;

// One label job. Jobs run on a few label threads, which keep their database session while jobs
// are waiting and close it when none is left: a line that boxes faster than labels can be printed
// queues jobs, not threads and sessions. The job numbers the box when it carries no number (and
// for every copy after the first), produces and prints each copy with its layout, shows its
// failures to the operator in the standard message window and ends by itself. Jobs that print to
// a port run one at a time, in the order they were handed over, each under the process-wide print
// lock for its whole run; spooler jobs run on threads of their own and never wait for it.
class TGeraEtiquetaTesteira
{
public:
    // Hands the job over on a copy of etq. The job is released at its end; its completion stays
    // readable through the returned object. Any thread.
    static ConclusaoEtiquetaPtr CriarEtq(const TEtiqueta &etq);

    // How a job run on the caller's own thread (Executa) behaves.
    struct OpcoesExecucao
    {
        // Failures are logged and kept in the job's end, never shown to the operator (a label
        // tried again, whose first failure was shown already).
        bool silenciosa = false;
        // Called with the job before it starts and with nullptr when it has ended, so that the
        // caller may ask it to end (Termina) from another thread meanwhile.
        std::function<void(TGeraEtiquetaTesteira *)> emExecucao;
        // Takes the job's messages for the operator instead of the standard message window: the
        // job goes on at once, whatever the caller does with them.
        std::function<void(const QString &texto, int fonte, bool som)> mensagem;
    };
    // Runs the job on the calling thread, as a label thread would (print lock, copies, pause,
    // numbering), on that thread's database session, and returns its end. TerminaTodas reaches it
    // too.
    static ConclusaoEtiquetaPtr Executa(const TEtiqueta &etq, const OpcoesExecucao &opcoes);

    // The box-numbering step every job uses (set once when the module loads).
    static void setNumeradorCaixa(NumeradorCaixa numerador);

    // Asks every job handed over so far to end before its next copy (also waking its pause and
    // its wait for the print lock); jobs still queued end without printing.
    static void TerminaTodas();
    // Waits until no job is queued or runs and the label threads have closed their sessions, or
    // the deadline passes (serving the user-interface thread's events when called there, as jobs
    // may be showing a message); true when none is left.
    static bool AguardaTodas(QDeadlineTimer prazo);
    // Jobs queued or running.
    static int emExecucao();
    // Label threads running now (at most kThreadsPorta + kThreadsSpool).
    static int threadsAtivas();

    // The pause after every copy that was printed (the weighing-confirmation pause), in ms.
    static constexpr int kPausaConfirmacaoMs = 800;
    // Another length for the pause, for jobs started from then on (tests make it long enough to
    // tell a skipped pause from a short one on any machine).
    static void setPausaConfirmacao(int ms);
    // The pause in force: the one set, else kPausaConfirmacaoMs unless TRUMO_LABEL_PAUSE_MS gives another (a soak
    // that prints thousands of labels in minutes).
    static int pausaConfirmacaoMs();
    // Label threads: one for the port jobs (they print one at a time anyway), and a few for the
    // spooler's, so that an error label is not held up by another.
    static constexpr int kThreadsPorta = 1;
    static constexpr int kThreadsSpool = 4;

    ~TGeraEtiquetaTesteira();
    TGeraEtiquetaTesteira(const TGeraEtiquetaTesteira &) = delete;
    TGeraEtiquetaTesteira &operator=(const TGeraEtiquetaTesteira &) = delete;

    bool processoTerminado() const { return m_conclusao->processoTerminado(); }
    const ConclusaoEtiquetaPtr &conclusao() const { return m_conclusao; }

    // Fields of the job (the job's own; nobody else touches them while it runs).
    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    qint32 tamanhoFonteMsg = 9;
    bool disparaSomErro = false;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;

    // Shows mensagemSincronizada with its font size and sound on the user-interface thread and
    // waits until the operator has closed it (headless: printed and logged).
    void MostrarMensagem();
    // The box-numbering step of this job.
    QString GeraNumeroCaixa();
    // Produces and prints one label with the job's layout; sets and returns etiquetaImpressa.
    bool EmitirEtiqueta();
    // Export file to a port: true when it failed (each failure shown to the operator).
    bool ImprimirArquivoPorta(const QString &arquivo, const QString &porta);
    // Export file to the spooler's current printer: 0 when scheduled, else the spooler's code.
    int ImprimirArquivoSpool(const QString &arquivo);

    // Asks the job to end before its next copy; any thread.
    void Termina();
    bool isInterruptionRequested() const { return m_parar.load(); }

    // The job's whole run, on a label thread.
    void Execute();

private:
    explicit TGeraEtiquetaTesteira(const TEtiqueta &etq);

    void Mensagem(const QString &texto, int fonte, bool som);
    bool RotaZPL(const db::Query &layout);
    bool RotaExportacao(const db::Query &layout);
    QVariant ValorParametro(const QString &nome, bool exportacao);
    bool Pausa();

    // A printer route failed for the copy in hand; what it said.
    void FalhaDaImpressora(const QString &detalhe);

    ConclusaoEtiquetaPtr m_conclusao;
    std::atomic<bool> m_parar {false};
    bool m_silenciosa = false;
    std::function<void(const QString &, int, bool)> m_mensagem;
    // The copy in hand's failure: the last message for the operator and the printer's account.
    QString m_causa;
    QString m_detalheImpressora;
    bool m_falhaImpressora = false;
    QMutex m_pausaMutex;
    QWaitCondition m_pausa;
    QStringList m_numeros;
};

// The box number as part of a file name: path separators and control characters become "_".
QString NumeroCaixaParaArquivo(const QString &numeroCaixa);

// The export file of a box in the folder (ending with its separator): "etiqueta_" + box number,
// or, while that name is taken, the box number followed by the time as "ddMMyy_HH_mm_ss"; empty
// when eleven timed names were tried and the last was still taken.
QString NomeArquivoExportacao(const QString &pasta, const QString &numeroCaixa,
    const std::function<bool(const QString &)> &existe, const std::function<QDateTime()> &agora);

// The folder of the export files: the temporary folder followed by "TRUMO".
QString PastaExportacao();

// The print lock of the process.
QMutex &TravaImpressao();

} // namespace labels
