#pragma once

// The label ledger: every registered box's label from its queue to the printer, what is owed, and
// the operator's reprint.
#include "Etiqueta.h"
#include "GeraEtiquetaProducao.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWaitCondition>

#include <atomic>
#include <map>
#include <memory>
#include <set>

class QThread;

namespace labels {

// Whose labels a ledger prints, where, and how long a label stays the box's.
struct ConfiguracaoLivro
{
    QString estacao; // the workstation (the stock entries' nome_terminal), whose printer prints them
    QString portaImpressora; // its first printer port as stored; empty: each job's own
    // A printer blip: how long the newest box's label is tried again after its printer failed.
    int retentativaMs = 5000;
    // Labels older than this are owed instead of printed (0: no limit).
    int atrasoMaximoMs = 0;
    // More live labels waiting than this: the printer is slower than the line.
    int limiteFila = 3;
};

// The settings above from the environment (TRUMO_LABEL_RETRY_MS, TRUMO_LABEL_MAX_LAG_MS,
// TRUMO_LABEL_QUEUE_WARN), else their defaults.
ConfiguracaoLivro ConfiguracaoLivroDoAmbiente();

// The label ledger of one station window. A label belongs to the box at the printer: every
// registered box's label waits in the live queue of this ledger's run (a row of
// trumo_pcp.etiqueta_caixa written in the box's registration, naming the run) and is printed
// there in box order, from the job the cycle prepared or, beyond the few kept in memory, one
// rebuilt from the box's stock entry. A label whose printer failed is tried again only while it
// is still the newest and for a short while (retentativaMs); once a newer box's label waits, or
// that time is over, it is owed, and so is a label that cannot be made (its layout, its data) and
// one older than atrasoMaximoMs. Owed labels are never printed by themselves: only the operator's
// reprint prints them, in box order, each recorded as a reprint. Whatever the run leaves in its
// queue when it ends is owed, and so is what an earlier run left (its run lock is gone). Labels
// are printed under a database lock of the workstation, so that its stations never print at once
// nor the same box. The printer's message to the operator never holds the queue.
class LivroEtiquetas : public QObject
{
    Q_OBJECT
public:
    explicit LivroEtiquetas(QObject *parent = nullptr);
    ~LivroEtiquetas() override;
    LivroEtiquetas(const LivroEtiquetas &) = delete;
    LivroEtiquetas &operator=(const LivroEtiquetas &) = delete;

    // The workstation, its printer and the settings (the window, at its opening and at every
    // start); the label thread starts with the first workstation.
    void configura(const ConfiguracaoLivro &configuracao);
    ConfiguracaoLivro configuracao() const;
    // This run's key in the ledger's rows (execucao).
    int execucao() const { return m_execucao; }

    // The prepared label job of a registered box, handed over before its registration commits
    // (so that the label thread, which sees the box's row once it is committed, never rebuilds a
    // job it is about to be given); then confirma once the registration committed, or retira when
    // it did not. Any thread.
    void entrega(double idLoteEntrada, const TEtiqueta &etiqueta);
    void confirma(double idLoteEntrada);
    void retira(double idLoteEntrada);
    // The operator's reprint of these owed labels (stock entries), in box order, after the live
    // ones. Any thread.
    void reimprime(const QList<double> &idsLoteEntrada);
    // Owed labels (the workstation's, as last counted; -1 before the first count), live labels of
    // this run waiting for the printer, and the printer's fault (empty while it prints).
    int pendentes() const;
    int aguardando() const;
    QString falhaImpressora() const;
    // Ends the label thread (a label in hand is ended before its next copy), leaves what this run
    // did not print owed, and waits for it.
    void para();

    // Prepared jobs kept for the next labels; beyond that they are rebuilt when due.
    static constexpr size_t kTrabalhosGuardados = 16;
    // The pause before the printer is tried again, after `anterior` (0 the first time).
    static int proximaPausaImpressoraMs(int anterior);

signals:
    // The workstation's owed labels changed (emitted on the label thread).
    void pendentesMudaram(int pendentes);
    // How many live labels wait for the printer (emitted on the label thread when it changes).
    void aguardandoMudou(int aguardando);
    // The printer failed (its cause), or prints again (empty).
    void impressoraMudou(const QString &falha);
    // A reprint the operator asked for ended: labels printed, and those that were not.
    void reimpressaoConcluida(int impressas, int naoImpressas);

private:
    enum class Passo { Impressa, Devida, FalhaDaImpressora, Ocupada, Nenhuma, Interrompida };
    struct Resultado
    {
        Passo passo = Passo::Nenhuma;
        int esperaMs = -1; // FalhaDaImpressora: until the next attempt
    };

    void trabalha();
    Resultado umaVolta(const ConfiguracaoLivro &configuracao);
    Resultado umaReimpressao(const ConfiguracaoLivro &configuracao);
    void travaExecucao();
    void gravaImpressasPendentes();
    void publica(int pendentes, int aguardando);
    void impressora(const QString &falha);
    TGeraEtiquetaTesteira::OpcoesExecucao opcoes();
    // Sleeps up to ms (-1: until woken); a stop always ends it, news (a new label, a reprint)
    // only when porNovidade. False when the ledger is stopping.
    bool espera(int ms, bool porNovidade);

    const int m_execucao;
    mutable QMutex m_mutex;
    QWaitCondition m_mudou;
    QThread *m_thread = nullptr;
    bool m_parar = false;
    bool m_novidade = false;
    ConfiguracaoLivro m_configuracao;
    std::map<double, TEtiqueta> m_trabalhos; // by stock entry: box order
    std::set<double> m_confirmados;
    std::set<double> m_reimprimir;
    int m_reimpressas = 0, m_naoReimpressas = 0;
    // Printed while the database could not be told: stock entry, and whether as a reprint.
    std::map<double, bool> m_impressasNaoGravadas;
    TGeraEtiquetaTesteira *m_emExecucao = nullptr;
    int m_pendentes = -1;
    int m_aguardando = 0;
    double m_ultimaEntrega = -1; // the last box whose prepared label was handed over
    QString m_falhaImpressora;

    // The label thread's own (no lock).
    struct FalhaViva
    {
        double id = 0; // the live label whose printer failed
        QElapsedTimer desde;
        QString causa;
    } m_falhaViva;
    bool m_execucaoTravada = false;
    QString m_sessaoExecucao; // the session that holds this run's lock
    int m_pausaImpressora = 0;
    bool m_contarDevidas = true;
    QElapsedTimer m_devidasContadas;
    // A message of the labels is open on the user-interface thread (which may outlive the ledger).
    std::shared_ptr<std::atomic<bool>> m_mensagemAberta = std::make_shared<std::atomic<bool>>(false);
};

// The ledger row of a registered box, on the calling thread's session (the box's registration
// transaction): in the live queue of run `execucao`, or owed at once (falha not empty: its label
// could not be prepared). idLayout null: the layout is chosen when it is printed.
void RegistraEtiquetaDevida(double idLoteEntrada, const QString &numeroCaixa, const QString &estacao,
    int idLinhaProducao, const QVariant &idLayout, int execucao, const QString &falha);

// The workstation's first printer port as stored (the session's company), on the calling thread's
// session; empty when it has none.
QString PortaImpressoraDaEstacao(const QString &estacao);

// How many labels the workstation owes, on the calling thread's session.
int EtiquetasDevidas(const QString &estacao);

// An owed label, as the operator sees it.
struct EtiquetaDevida
{
    double idLoteEntrada = 0;
    QString numeroCaixa;
    QDateTime registro; // when the box was registered
    QString codigoProduto;
    QString produto;
    QVariant pesoLiquido;
    QString causa;
};
// The workstation's owed labels in box order (at most `limite`), on the calling thread's session;
// only those of the given box numbers when `numeros` is not empty.
QList<EtiquetaDevida> ListaEtiquetasDevidas(
    const QString &estacao, const QStringList &numeros = {}, int limite = 100000);

enum class Reimpressao {
    Impressa,
    NaoDevida, // printed meanwhile, or not an owed label of the workstation
    Ocupada, // another station of the workstation holds its printer
    FalhaDaImpressora,
    FalhaDaEtiqueta,
    Interrompida, // a stop ended it before the label
};
struct ResultadoReimpressao
{
    Reimpressao resultado = Reimpressao::NaoDevida;
    QString numeroCaixa;
    QString causa; // why it failed; for a label printed but not recorded, why it was not
    bool gravada = false; // printed and recorded as a reprint
};
// Prints an owed label on the operator's demand, on the calling thread and its session, under the
// workstation's print lock (Ocupada when another holds it), and records it as a reprint; a label
// that fails stays owed with the new cause.
ResultadoReimpressao ReimprimeEtiquetaDevida(const ConfiguracaoLivro &configuracao, double idLoteEntrada,
    const TGeraEtiquetaTesteira::OpcoesExecucao &opcoes = {});

} // namespace labels
