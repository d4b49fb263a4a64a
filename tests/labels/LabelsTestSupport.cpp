// Helpers of the label tests: a raw TCP printer on its own thread, recorded messages, label jobs
// and ZPL layouts in the test database, the layout-use log and the private CUPS scheduler.
#include "LabelsTestSupport.h"

#include "Espera.h"
#include "Impressora.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace labelstest {

// --- The printer ------------------------------------------------------------------------------

Impressora::Impressora(sim::PrinterBehaviour comportamento)
{
    sim::PrinterSinkOptions o;
    // Port 0 lets the system pick a free port; the number it gave is read back into m_porta after
    // the start below.
    o.port = 0;
    o.directory = m_pasta.path();
    o.behaviour = comportamento;
    m_sink = new sim::PrinterSink(o);
    // The hook is set before the thread runs, so the sink cannot save a job without it. It shares
    // m_trabalhos with the test thread, hence the mutex, and wakes a test blocked in
    // aguardaTrabalhos.
    m_sink->afterSave = [this](const QString &, const QByteArray &job) {
        QMutexLocker lock(&m_mutex);
        m_trabalhos << job;
        m_chegou.wakeAll();
    };
    m_sink->moveToThread(&m_thread);
    m_thread.start();
    QString erro;
    bool ok = false;
    // The sink starts on its own thread, where its sockets must live. The call blocks until the
    // lambda ends, so capturing locals by reference is sound and m_porta is set before the
    // constructor returns, which lets porta() read it without a lock.
    QMetaObject::invokeMethod(
        m_sink,
        [&] {
            ok = m_sink->start(&erro);
            m_porta = m_sink->port();
        },
        Qt::BlockingQueuedConnection);
    EXPECT_TRUE(ok) << erro.toStdString();
}

// The sink is stopped and deleted on its own thread while that thread's event loop still runs;
// after quit() the blocking call would have nobody to answer it. wait() then makes sure the thread
// has ended before the members it uses are destroyed.
Impressora::~Impressora()
{
    QMetaObject::invokeMethod(
        m_sink,
        [this] {
            m_sink->stop();
            delete m_sink;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

int Impressora::retidos() const
{
    // The counter belongs to the sink's thread, so it is read there and handed back through the
    // blocking call. Calling this from that same thread would deadlock.
    int n = 0;
    QMetaObject::invokeMethod(
        m_sink, [&] { n = m_sink->jobsHeld(); }, Qt::BlockingQueuedConnection);
    return n;
}

int Impressora::cancelados() const
{
    int n = 0;
    QMetaObject::invokeMethod(
        m_sink, [&] { n = m_sink->jobsCancelled(); }, Qt::BlockingQueuedConnection);
    return n;
}

QString Impressora::porta() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta);
}

// n counts from the printer's construction, not from this call: after two jobs, waiting for one
// more takes n = 3. On timeout the list is simply shorter than n, so callers check its size.
QList<QByteArray> Impressora::aguardaTrabalhos(int n, int prazoMs)
{
    QDeadlineTimer prazo(prazoMs);
    QMutexLocker lock(&m_mutex);
    while (m_trabalhos.size() < n && !prazo.hasExpired()) {
        // The mutex is not recursive: an event handler that called trabalhos() with it held would
        // deadlock, and the printer could not add its job meanwhile.
        lock.unlock();
        // Label jobs may need this thread for their messages.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        lock.relock();
        // The wait is cut into 10 ms slices so that the loop soon returns to serving events, even
        // when no job arrives to wake it.
        trumo::AguardaCondicao(m_chegou, m_mutex, QDeadlineTimer(10));
    }
    return m_trabalhos;
}

void Impressora::comportamento(sim::PrinterBehaviour comportamento)
{
    QString erro;
    bool ok = false;
    // The blocking call means the new behaviour is in force, or the failure known, before the test
    // opens its next connection.
    QMetaObject::invokeMethod(
        m_sink, [&] { ok = m_sink->setBehaviour(comportamento, &erro); }, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(ok) << erro.toStdString();
}

QList<QByteArray> Impressora::trabalhos() const
{
    QMutexLocker lock(&m_mutex);
    return m_trabalhos;
}

int Impressora::conexoes() const
{
    int n = 0;
    QMetaObject::invokeMethod(
        m_sink, [&] { n = m_sink->connections(); }, Qt::BlockingQueuedConnection);
    return n;
}

// --- Messages -------------------------------------------------------------------------------

void Mensagens::warning(const QString &caption, const QString &text)
{
    QMutexLocker lock(&m_mutex);
    // Recorded as "caption|text". The thread is not checked here, so naInterface stays false
    // wherever the call came from; only standardMessage fills it in.
    m_mensagens.push_back({caption + QLatin1Char('|') + text, 0, false, false});
}

void Mensagens::standardMessage(const QString &text, int fontSize, bool som)
{
    QCoreApplication *app = QCoreApplication::instance();
    QMutexLocker lock(&m_mutex);
    // Without an application object there is no interface thread to compare with, and the flag is
    // false.
    m_mensagens.push_back({text, fontSize, som, app && QThread::currentThread() == app->thread()});
}

void Mensagens::error(const QString &text, const QString &technical)
{
    QMutexLocker lock(&m_mutex);
    m_mensagens.push_back({QStringLiteral("erro|") + text + QLatin1Char('|') + technical, 0, false, false});
}

std::vector<Mensagem> Mensagens::todas() const
{
    // The caller gets a copy taken under the lock, so it can go through the messages while jobs
    // keep adding more.
    QMutexLocker lock(&m_mutex);
    return m_mensagens;
}

QStringList Mensagens::textos() const
{
    QStringList t;
    for (const Mensagem &m : todas())
        t << m.texto;
    return t;
}

// --- Jobs and layouts -----------------------------------------------------------------------

bool aguarda(const labels::ConclusaoEtiquetaPtr &conclusao, int prazoMs)
{
    QDeadlineTimer prazo(prazoMs);
    while (!conclusao->processoTerminado() && !prazo.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        conclusao->aguardar(QDeadlineTimer(10));
    }
    // The state is read once more after the loop, so a job that ends just as the deadline passes
    // still counts as finished.
    return conclusao->processoTerminado();
}

labels::TEtiqueta trabalho(qint64 idLayout, const QString &porta, const QString &numeroCaixa, int copias)
{
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = copias;
    e.numeroCaixa = numeroCaixa;
    e.portaImpressora = porta;
    e.idLayoutImpressao = idLayout;
    e.idLinhaProducao = 3;
    e.codigoEmpresa = 1;
    return e;
}

namespace {
QString literal(const QString &s)
{
    // replace() edits in place, so it works on a copy. Doubling the quotes turns O'Neil into
    // 'O''Neil', a single SQL literal.
    QString t = s;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}
} // namespace

void layoutZpl(int id, const QString &sql, const QString &modelo, int ativo)
{
    // The query and the template go in through one two-argument arg(), which fills %3 and %4 in a
    // single pass. With chained calls, a "%4" inside the query's own text would be replaced by the
    // template.
    testdb::exec(QStringLiteral("insert into trumo_ven.layout_exp (id_layout_exp, descricao, novo_layout, ativo, sql, "
                                "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) "
                                "values (%1, 'TESTE %1', 1, %2, %3, %4, %4, %4)")
                     .arg(id)
                     .arg(ativo)
                     .arg(literal(sql), literal(modelo)));
}

void registraUsos()
{
    // Call it once per database, since the table is created without "if not exists". The replaced
    // routine runs with its caller's rights, so trumo_user needs the grants on both the table and
    // the sequence behind its serial column.
    testdb::exec(QStringLiteral(R"SQL(
create table trumo_ven.teste_uso_layout (n serial primary key, id_layout_exp numeric);
grant all on trumo_ven.teste_uso_layout to trumo_user;
grant all on sequence trumo_ven.teste_uso_layout_n_seq to trumo_user;
create or replace function trumo_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric)
returns void language sql volatile as $$
  update trumo_ven.layout_exp set data_utilizacao = localtimestamp where id_layout_exp = p_id_layout_exp;
  insert into trumo_ven.teste_uso_layout (id_layout_exp) values (p_id_layout_exp);
$$;
)SQL"));
}

QList<double> usos()
{
    // string_agg gives null over no rows; coalesce and SkipEmptyParts turn that into an empty
    // list. Uses of 12, 7 and 12 come back as "12,7,12", repeats and order kept.
    const QString lista = testdb::scalar(QStringLiteral("select coalesce(string_agg(id_layout_exp::text, ',' "
                                                        "order by n), '') from trumo_ven.teste_uso_layout"))
                              .toString();
    QList<double> ids;
    for (const QString &s : lista.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << s.toDouble();
    return ids;
}

// --- CUPS -------------------------------------------------------------------------------------

QString pastaCups()
{
    // The script runs only when one of the two variables is missing. Its answers go into this
    // process's environment, so later calls skip it and the CUPS client library finds the
    // scheduler.
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || qEnvironmentVariableIsEmpty("TRUMO_CUPS_JOBS")) {
        QProcess p;
        p.start(QStringLiteral(TRUMO_SOURCE_DIR "/scripts/cups"), {QStringLiteral("--env")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "scripts/cups: " << p.readAllStandardError().toStdString();
            return QString();
        }
        const QString saida = QString::fromLocal8Bit(p.readAllStandardOutput());
        // Picks just these two assignments out of the script's output, whatever surrounds them; a
        // value ends at the first white space.
        const QRegularExpression par(QStringLiteral("(CUPS_SERVER|TRUMO_CUPS_JOBS)=(\\S+)"));
        for (auto it = par.globalMatch(saida); it.hasNext();) {
            const auto m = it.next();
            qputenv(m.captured(1).toLatin1().constData(), m.captured(2).toLocal8Bit());
        }
    }
    return qEnvironmentVariable("TRUMO_CUPS_JOBS");
}

QByteArray aguardaTrabalhoCups(const QString &fila, const QByteArray &marca, int prazoMs)
{
    const QDir pasta(pastaCups());
    QDeadlineTimer prazo(prazoMs);
    // The folder is searched at least once, even with a deadline of zero. A file still being
    // written that lacks marca is simply read again on the next round.
    do {
        const QStringList nomes = pasta.entryList({fila + QStringLiteral("-*.prn")}, QDir::Files);
        for (const QString &nome : nomes) {
            QFile f(pasta.filePath(nome));
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                if (bytes.contains(marca))
                    return bytes;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    } while (!prazo.hasExpired());
    return QByteArray();
}

// --- Fixture ----------------------------------------------------------------------------------

void LabelsTest::SetUp()
{
    qputenv("ClientName", "DEMO-ESTACAO");
    mensagens = std::make_unique<Mensagens>();
    // Set again for each test, so times changed by one test do not carry over to the next.
    labels::setTemposImpressora({3000, 3000});
}

void LabelsTest::TearDown()
{
    // Jobs are told to end and then waited for, up to 30 seconds, before anything they might use
    // goes away.
    labels::TGeraEtiquetaTesteira::TerminaTodas();
    EXPECT_TRUE(labels::TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(30000)));
    // Jobs release themselves through this thread's events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The recorder goes last, because a job that is still ending may show a message; its
    // destructor also unregisters it as the dialogs instance.
    mensagens.reset();
}

} // namespace labelstest
