#pragma once

#include "Etiqueta.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWaitCondition>

#include <map>
#include <set>

class QThread;

namespace labels {

class TGeraEtiquetaTesteira;

// Whose owed labels a ledger prints, and where.
struct ConfiguracaoLivro
{
    QString estacao; // the workstation (the stock entries' nome_terminal), whose printer owes them
    QString portaImpressora; // its first printer port as stored; empty: each job's own
};

// The owed-label ledger of a workstation. Every registered box's label is owed from its
// registration on (a row of trumo_pcp.etiqueta_caixa written in the same transaction) until a
// printer has taken it. One label thread prints the workstation's owed labels in box order: the
// job the cycle prepared when it still has it, else one rebuilt from the box's stock entry (after
// a restart, or for a box whose label could not be prepared). Every attempt is recorded:
// printed, or failed with its cause and attempt count. A failure of the printer (refused,
// unreachable, label not acknowledged) stops the round: the same label is tried again after a
// pause of 0.5 s that doubles up to 5 s, so the labels follow in order once the printer is back.
// A failure of the label itself (its layout, its data) puts only that label aside for a while (5 s,
// doubling up to 5 min) and the next one goes on. The operator's reprint tries every owed label
// at once. A label's first failure is shown to the operator as any label job's; its later
// attempts are logged only. A label recorded printed is never printed again; a workstation's
// labels are printed by one station at a time (a lock on the database), so two stations of one
// workstation never print the same box.
class LivroEtiquetas : public QObject
{
    Q_OBJECT
public:
    explicit LivroEtiquetas(QObject *parent = nullptr);
    ~LivroEtiquetas() override;
    LivroEtiquetas(const LivroEtiquetas &) = delete;
    LivroEtiquetas &operator=(const LivroEtiquetas &) = delete;

    // The workstation and its printer (the window, at its opening and at every start).
    void configura(const ConfiguracaoLivro &configuracao);
    ConfiguracaoLivro configuracao() const;

    // The prepared label job of a registered box, handed over before its registration commits
    // (so that the label thread, which sees the box's ledger row once it is committed, never
    // rebuilds a job it is about to be given); then confirma once the registration committed, or
    // retira when it did not. Any thread.
    void entrega(double idLoteEntrada, const TEtiqueta &etiqueta);
    void confirma(double idLoteEntrada);
    void retira(double idLoteEntrada);
    // The owed labels changed behind the ledger's back (a box whose label failed, labels owed
    // from an earlier run): look at the table again. Any thread.
    void acorda();
    // The operator's reprint: every owed label is tried now, in box order. Any thread.
    void reimprimePendentes();
    // Owed labels as last counted (-1 before the first count).
    int pendentes() const;
    // Ends the label thread (a label in hand is ended before its next copy) and waits for it.
    void para();

    // Prepared jobs kept for labels not printed yet; beyond that they are rebuilt when due.
    static constexpr size_t kTrabalhosGuardados = 1000;
    // The pause after a failed label of its own, by the attempts made so far.
    static int esperaAposFalhaMs(int tentativas);
    // The pause before the printer is tried again, after `anterior` (0 the first time).
    static int proximaPausaImpressoraMs(int anterior);

signals:
    // The count of owed labels changed (emitted on the label thread).
    void pendentesMudaram(int pendentes);

private:
    enum class Passo { Impressa, FalhaDaEtiqueta, FalhaDaImpressora, Ocupada, Nenhuma, Interrompida };
    struct Resultado
    {
        Passo passo = Passo::Nenhuma;
        int esperaMs = -1; // Nenhuma: until the next label is due (-1: until something changes)
    };

    void inicia();
    void trabalha();
    Resultado umaEtiqueta(const ConfiguracaoLivro &configuracao);
    // Records what was printed while the database could not be told.
    void gravaImpressasPendentes();
    void publica(int pendentes);
    // Sleeps up to ms (-1: until woken); a stop or a reprint always ends it, news only when
    // porNovidade. False when the ledger is stopping.
    bool espera(int ms, bool porNovidade);

    mutable QMutex m_mutex;
    QWaitCondition m_mudou;
    QThread *m_thread = nullptr;
    bool m_parar = false;
    bool m_reimprimir = false;
    bool m_novidade = false;
    ConfiguracaoLivro m_configuracao;
    struct Trabalho
    {
        TEtiqueta etiqueta;
        bool confirmado = false; // its registration committed
    };
    std::map<double, Trabalho> m_trabalhos; // by stock entry: box order
    std::set<double> m_impressasNaoGravadas;
    TGeraEtiquetaTesteira *m_emExecucao = nullptr;
    int m_pendentes = -1;
};

// The ledger row of a registered box, on the calling thread's session (the box's registration
// transaction): owed, or failed already (falha not empty: its label could not be prepared; it is
// tried again from the stock entry). idLayout null: the layout is chosen when it is printed.
void RegistraEtiquetaDevida(double idLoteEntrada, const QString &numeroCaixa, const QString &estacao,
    int idLinhaProducao, const QVariant &idLayout, const QString &falha);

// How many labels the workstation owes, on the calling thread's session.
int EtiquetasDevidas(const QString &estacao);

} // namespace labels
