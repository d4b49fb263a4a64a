// The print spooler through libcups: its destinations, the process's current printer, and raw jobs
// from bytes or from a file.
#include "Cups.h"

#include "ArquivoSeguro.h"
#include "LabelsLogging.h"

#include <QMutex>

#include <cups/cups.h>

namespace labels::cups {

namespace {

// Guards g_atual alone. It is not held during a call to the spooler, so a slow server does not
// block threads that only need the chosen name.
QMutex g_mutex;
QString g_atual; // the printer a spooler job chose; empty: the default destination

// Owns the array libcups allocates and frees it on leaving the scope. Names point into that array,
// so they are copied into a QString before then; a copy of this object would free the array twice.
struct Destinations
{
    cups_dest_t *dests = nullptr;
    int count = 0;
    Destinations() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
    ~Destinations() { cupsFreeDests(count, dests); }
    Destinations(const Destinations &) = delete;
    Destinations &operator=(const Destinations &) = delete;
};

int codigoErro()
{
    // Callers take 0 for success, so a step that failed without leaving an error in libcups is
    // reported as an internal error instead.
    const int codigo = int(cupsLastError());
    return codigo == 0 ? int(IPP_STATUS_ERROR_INTERNAL) : codigo;
}

QString textoErro()
{
    // The text belongs to the last libcups call on this thread; the next call may replace it, so
    // it is read right after the failure.
    return QString::fromUtf8(cupsLastErrorString());
}

} // namespace

QStringList Destinos()
{
    Destinations d;
    QStringList nomes;
    for (int i = 0; i < d.count; ++i)
        nomes << QString::fromUtf8(d.dests[i].name);
    return nomes;
}

bool SelecionaImpressora(const QString &parte)
{
    // Both sides are put in upper case, so "etiq" finds ETIQUETA_1. An empty `parte` is contained
    // in any name and picks the first destination.
    const QString procurada = parte.toUpper();
    const QStringList nomes = Destinos();
    for (const QString &nome : nomes) {
        if (nome.toUpper().contains(procurada)) {
            QMutexLocker lock(&g_mutex);
            if (g_atual != nome)
                qCInfo(lcPrinter).noquote() << "impressora atual:" << nome;
            g_atual = nome;
            return true;
        }
    }
    return false;
}

QString ImpressoraAtual()
{
    {
        // The inner block releases the lock before the spooler is asked for its default. A chosen
        // name is returned as it is, without checking that the spooler still lists it.
        QMutexLocker lock(&g_mutex);
        if (!g_atual.isEmpty())
            return g_atual;
    }
    Destinations d;
    // A null name and a null instance ask for the default destination; the result points into d.
    cups_dest_t *padrao = cupsGetDest(nullptr, nullptr, d.count, d.dests);
    return padrao ? QString::fromUtf8(padrao->name) : QString();
}

void LimpaImpressoraAtual()
{
    QMutexLocker lock(&g_mutex);
    g_atual.clear();
}

namespace {

// One raw job on the current printer, fed by `escreve`; the step that failed, if any.
template <typename Escrita> int Job(const QString &documento, Escrita escreve, FalhaJob *falha)
{
    // Returns the code it was given, so a failing step can report and leave in one statement.
    // `falha` may be null.
    auto falhou = [&](PassoJob passo, int codigo, const QString &texto) {
        if (falha)
            *falha = {passo, codigo, texto};
        qCWarning(lcPrinter).noquote() << "spooler:" << texto << "(" << codigo << ")";
        return codigo;
    };
    // Read once for the whole job: another thread changing the current printer half way does not
    // split the steps between two printers.
    const QString impressora = ImpressoraAtual();
    if (impressora.isEmpty())
        return falhou(
            PassoJob::Impressora, int(IPP_STATUS_ERROR_NOT_FOUND), QStringLiteral("nenhuma impressora no spooler"));
    const QByteArray nome = impressora.toUtf8();
    const QByteArray titulo = documento.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, nome.constData(), titulo.constData(), 0, nullptr);
    if (job == 0)
        return falhou(PassoJob::Criar, codigoErro(), textoErro());
    // The spooler answers "continue" when it is ready for the data, and `escreve` runs only then.
    // The raw format sends the bytes to the printer unfiltered, and the final 1 marks the job's
    // last document.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nome.constData(), job, titulo.constData(), CUPS_FORMAT_RAW, 1)
            != HTTP_STATUS_CONTINUE
        || !escreve()) {
        // Saved first, because finishing and cancelling below are libcups calls that overwrite the
        // last error.
        const int codigo = codigoErro();
        const QString texto = textoErro();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, nome.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, nome.constData(), job, 0);
        return falhou(PassoJob::Transferir, codigo, texto);
    }
    // Statuses up to this one are successes, some with remarks; the higher ones are errors.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, nome.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const int codigo = codigoErro();
        const QString texto = textoErro();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, nome.constData(), job, 0);
        return falhou(PassoJob::Escalonar, codigo, texto);
    }
    qCInfo(lcPrinter).noquote() << "spooler: trabalho" << job << "em" << impressora;
    return 0;
}

bool Escreve(const QByteArray &dados)
{
    // The trace stops at 4096 bytes; the document itself is sent whole.
    qCDebug(lcPrinterWire) << "spooler ->" << dados.left(4096).toHex(' ');
    // An empty document is still a document.
    return dados.isEmpty()
        || cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.constData(), size_t(dados.size())) == HTTP_STATUS_CONTINUE;
}

} // namespace

bool ImprimeRaw(const QByteArray &dados, const QString &documento, QString *erro)
{
    FalhaJob falha;
    const int codigo = Job(
        documento, [&] { return Escreve(dados); }, &falha);
    if (codigo != 0 && erro)
        *erro = falha.texto;
    return codigo == 0;
}

int ImprimeArquivo(const QString &arquivo, const QString &documento, FalhaJob *falha)
{
    QByteArray dados;
    QString erroLeitura;
    // The file is read before the job exists, but a failed read is reported only from the write
    // step. The caller then sees Transferir, the job is cancelled, and codigoErro supplies a code
    // other than 0 even though libcups had no error.
    const bool lido = LeArquivoSeguro(arquivo, &dados, &erroLeitura) == LeituraArquivo::Ok;
    return Job(
        documento,
        [&] {
            if (!lido) {
                qCWarning(lcPrinter).noquote() << "spooler: arquivo não lido:" << erroLeitura;
                return false;
            }
            return Escreve(dados);
        },
        falha);
}

} // namespace labels::cups
