#pragma once

// What the label tests share: a TCP printer, recorded messages, jobs and layouts, CUPS queues and
// the fixture that ends every label job.

#include "Dialogs.h"
#include "GeraEtiquetaProducao.h"
#include "PrinterSink.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace labelstest {

constexpr int kPrazoMs = 20000;

// A raw TCP printer on a thread of its own (so that the test thread may block on a label while
// the printer takes it): every job it saves is kept in memory too.
class Impressora
{
public:
    explicit Impressora(sim::PrinterBehaviour comportamento = sim::PrinterBehaviour::Accept);
    ~Impressora();
    QString porta() const; // "tcp://127.0.0.1:<port>"
    quint16 numeroPorta() const { return m_porta; }
    // Waits until at least n jobs arrived (or the deadline passed); returns the jobs so far.
    QList<QByteArray> aguardaTrabalhos(int n, int prazoMs = kPrazoMs);
    QList<QByteArray> trabalhos() const;
    int conexoes() const;
    // Jobs the printer holds unprinted (paused, out of paper) and jobs cancelled by ~JA.
    int retidos() const;
    int cancelados() const;
    // Changes how the printer treats later connections (offline, stalling, back to taking jobs).
    void comportamento(sim::PrinterBehaviour comportamento);
    QString pasta() const { return m_pasta.path(); }

private:
    QTemporaryDir m_pasta;
    QThread m_thread;
    sim::PrinterSink *m_sink = nullptr;
    quint16 m_porta = 0;
    mutable QMutex m_mutex;
    QWaitCondition m_chegou;
    QList<QByteArray> m_trabalhos;
};

// One message shown to the operator.
struct Mensagem
{
    QString texto;
    int fonte = 0;
    bool som = false;
    bool naInterface = false; // shown on the user-interface thread
};

// Records every standard message (and any other dialog) while alive.
class Mensagens : public ui::Dialogs
{
public:
    Mensagens() { ui::Dialogs::setInstance(this); }
    ~Mensagens() override { ui::Dialogs::setInstance(nullptr); }
    void warning(const QString &caption, const QString &text) override;
    void standardMessage(const QString &text, int fontSize) override { standardMessage(text, fontSize, false); }
    void standardMessage(const QString &text, int fontSize, bool som) override;
    void error(const QString &text, const QString &technical) override;
    std::vector<Mensagem> todas() const;
    QStringList textos() const;

private:
    mutable QMutex m_mutex;
    std::vector<Mensagem> m_mensagens;
};

// Waits for a job's end, serving this (user-interface) thread's events meanwhile.
bool aguarda(const labels::ConclusaoEtiquetaPtr &conclusao, int prazoMs = kPrazoMs);

// A label job that only prints (the station's box label), on the given layout and port.
labels::TEtiqueta trabalho(
    qint64 idLayout, const QString &porta, const QString &numeroCaixa = QString(), int copias = 1);

// A ZPL layout of the new kind with its query and one template for every resolution.
void layoutZpl(int id, const QString &sql, const QString &modelo, int ativo = 1);

// Every call of the layout-use routine, in order (a log the test database keeps from here on).
void registraUsos();
QList<double> usos();

// The private CUPS scheduler of scripts/cups, started when the environment does not name one;
// the folder where its queues write their jobs.
QString pastaCups();
// Waits for a CUPS job file of the queue whose bytes contain marca; empty when none came.
QByteArray aguardaTrabalhoCups(const QString &fila, const QByteArray &marca, int prazoMs = kPrazoMs);

// Common set-up: the demo workstation's name, messages recorded, every label job ended at the end.
class LabelsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<Mensagens> mensagens;
};

} // namespace labelstest
