// The printer routes of a label: raw TCP printers with their host status and acknowledged bytes,
// paths, the drawing surface, and the routes' time-outs and messages.
#include "Impressora.h"

#include "Cups.h"
#include "LabelsLogging.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QPrinter>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace labels {

namespace {

// Guards g_tempos, which may be replaced while another thread is about to send.
QMutex g_temposMutex;

// The workstation may need longer waits for a printer far away on the network.
TemposImpressora temposIniciais()
{
    TemposImpressora t;
    bool ok = false;
    // The flag is false when the variable is unset or not an integer, and the default then stays.
    // Zero and negative values are passed over too, because a negative time-out would make Qt wait
    // without end.
    const int conexao = qEnvironmentVariableIntValue("TRUMO_PRINTER_CONNECT_MS", &ok);
    if (ok && conexao > 0)
        t.conexaoMs = conexao;
    const int escrita = qEnvironmentVariableIntValue("TRUMO_PRINTER_WRITE_MS", &ok);
    if (ok && escrita > 0)
        t.escritaMs = escrita;
    return t;
}

// Filled once, during static initialisation, so a later change of the environment has no effect;
// setTemposImpressora is the way to change the times of a running program.
TemposImpressora g_tempos = temposIniciais();

bool situacaoInicial()
{
    // The status request is on unless switched off: an unset variable gives an empty text, which
    // matches none of the four words, while " OFF " is trimmed and lowered to "off" and matches.
    const QByteArray v = qgetenv("TRUMO_PRINTER_STATUS").trimmed().toLower();
    return !(v == "0" || v == "off" || v == "no" || v == "false");
}

std::atomic<bool> g_pedeSituacao {situacaoInicial()};

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// A flag field of the host status: "0" or "1" (a printer may pad it).
std::optional<bool> bandeira(const QList<QByteArray> &campos, qsizetype i)
{
    // LeSituacaoImpressora asks for its fields before it looks at the list sizes, so an index past
    // the end has to be answered here.
    if (i >= campos.size())
        return std::nullopt;
    const QByteArray c = campos[i].trimmed();
    if (c == "0")
        return false;
    if (c == "1")
        return true;
    // Other text is neither yes nor no; the empty result makes the whole answer unreadable instead
    // of passing for "no fault".
    return std::nullopt;
}

const QString kGeneric = QStringLiteral("GENERIC");
const QString kTcp = QStringLiteral("tcp://");

QByteArray amostra(const QByteArray &dados)
{
    // Caps what a large label adds to the log: 4096 bytes become at most 12287 characters of
    // spaced hex.
    return dados.left(4096).toHex(' ');
}

// Bytes written to the socket that the peer has not acknowledged yet; -1 when it cannot be known.
qint64 naoConfirmados(qintptr fd)
{
    int n = 0;
    // SIOCOUTQ counts bytes not yet sent as well as those sent and not acknowledged, so 0 means
    // that the peer's side has taken everything or that the queue was thrown away.
    // AguardaConfirmacao tells the two apart through conexaoPerdida.
    if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &n) != 0)
        return -1;
    return n;
}

// The connection was reset (by the peer, or by the kernel giving up on it): what was queued for
// the printer is gone, whatever the send queue says now.
QString conexaoPerdida(qintptr fd)
{
    int erro = 0;
    socklen_t tamanho = sizeof(erro);
    // Reading SO_ERROR also clears it in the kernel, so the text has to be used from this call; a
    // second one would find no error.
    if (fd >= 0 && ::getsockopt(int(fd), SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro != 0)
        return QString::fromLocal8Bit(std::strerror(erro));
    tcp_info info {};
    // getsockopt writes the length back, so it is set again for the larger structure.
    tamanho = sizeof(info);
    // Only fully ended states count as lost. A printer that has closed just its own sending side
    // (CLOSE_WAIT) can still acknowledge bytes.
    if (fd >= 0 && ::getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &tamanho) == 0
        && (info.tcpi_state == TCP_CLOSE || info.tcpi_state == TCP_TIME_WAIT))
        return QStringLiteral("a impressora encerrou a conexão");
    return QString();
}

} // namespace

void AguardaConfirmacao(QTcpSocket &socket, const QString &destino, qint64 total, int semProgressoMs)
{
    const qintptr fd = socket.socketDescriptor();
    qint64 pendentes = naoConfirmados(fd);
    if (pendentes < 0)
        return; // not a kernel socket we can ask: the write itself is all we know
    // The limit is on time without progress, not on the whole transfer, so a slow printer that
    // keeps acknowledging is not cut off.
    QDeadlineTimer prazo(semProgressoMs);
    unsigned long pausa = 1;
    while (pendentes > 0) {
        // Looked at before the deadline, so a reset is reported with its own reason and at once,
        // not as a time-out.
        if (const QString perdida = conexaoPerdida(fd); !perdida.isEmpty()) {
            qCWarning(lcPrinter).noquote() << "impressora" << destino << ":" << perdida;
            socket.abort();
            throw FalhaImpressora(PassoImpressora::Enviar,
                QStringLiteral("%1 com %2 de %3 bytes sem confirmação").arg(perdida).arg(pendentes).arg(total));
        }
        if (prazo.hasExpired()) {
            const QString motivo = QStringLiteral("a impressora não recebeu a etiqueta: %1 de %2 bytes sem "
                                                  "confirmação após %3 ms")
                                       .arg(pendentes)
                                       .arg(total)
                                       .arg(semProgressoMs);
            qCWarning(lcPrinter).noquote() << "impressora" << destino << ":" << motivo;
            // Drops the connection together with the bytes still queued, which an orderly close
            // would go on trying to deliver after the failure was reported.
            socket.abort();
            throw FalhaImpressora(PassoImpressora::Enviar, motivo);
        }
        // Nothing tells of an empty send queue: it is looked at, ever less often while it stays.
        QThread::usleep(pausa * 1000);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, so a short label is confirmed quickly
        // and a stalled one costs little processor time.
        pausa = std::min<unsigned long>(pausa * 2, 50);
        const qint64 agora = naoConfirmados(fd);
        // Any fall in the count, say from 900 to 600 bytes, renews the full time and brings the
        // pause back to 1 ms.
        if (agora < pendentes) {
            prazo = QDeadlineTimer(semProgressoMs);
            pausa = 1;
        }
        // When the queue can no longer be read the loop ends as if it were empty, and the check
        // below still looks for a lost connection.
        pendentes = agora < 0 ? 0 : agora;
    }
    if (const QString perdida = conexaoPerdida(fd); !perdida.isEmpty()) {
        // The queue emptied because the connection was reset, not because the printer took it.
        qCWarning(lcPrinter).noquote() << "impressora" << destino << ":" << perdida;
        socket.abort();
        throw FalhaImpressora(PassoImpressora::Enviar, perdida);
    }
}

bool PedeSituacaoImpressora()
{
    return g_pedeSituacao.load();
}

void setPedeSituacaoImpressora(bool pede)
{
    // EnviaTcp reads the switch once for each send, so a change applies from the next label and
    // not to one under way.
    g_pedeSituacao = pede;
}

QString SituacaoImpressora::falhas() const
{
    // The names are joined in this fixed order, so no paper and an open head give "sem papel,
    // cabeça aberta". An empty text means no fault, and AguardaSituacao relies on that.
    QStringList f;
    if (pausada)
        f << QStringLiteral("pausada");
    if (semPapel)
        f << QStringLiteral("sem papel");
    if (semFita)
        f << QStringLiteral("sem fita");
    if (cabecaAberta)
        f << QStringLiteral("cabeça aberta");
    return f.join(QStringLiteral(", "));
}

RespostaSituacao LeSituacaoImpressora(const QByteArray &resposta, SituacaoImpressora *situacao)
{
    QList<QByteArray> textos;
    // The answer is three texts, each between STX and ETX. Bytes ahead of the first STX and
    // between texts are skipped.
    qsizetype i = resposta.indexOf(kStx);
    while (i >= 0 && textos.size() < 3) {
        // An STX without its ETX means that the rest is still on its way, so the caller reads on
        // and parses the whole buffer again.
        const qsizetype fim = resposta.indexOf(kEtx, i + 1);
        if (fim < 0)
            return RespostaSituacao::Incompleta;
        textos << resposta.mid(i + 1, fim - i - 1);
        i = resposta.indexOf(kStx, fim + 1);
    }
    // The third text is required although nothing is read from it: the answer counts as complete
    // only when all of it has arrived.
    if (textos.size() < 3)
        return RespostaSituacao::Incompleta;
    const QList<QByteArray> primeiro = textos[0].split(',');
    const QList<QByteArray> segundo = textos[1].split(',');
    // Fields are counted from 0. A first text of "030,1,0" gives paper out and not paused; a
    // second of "000,0,1,0" gives head open and ribbon present.
    const auto papel = bandeira(primeiro, 1), pausa = bandeira(primeiro, 2);
    const auto cabeca = bandeira(segundo, 2), fita = bandeira(segundo, 3);
    // One missing or odd flag makes the answer unreadable as a whole, because waiting for more
    // bytes could not mend a text that is already closed.
    if (primeiro.size() < 3 || segundo.size() < 4 || !papel || !pausa || !cabeca || !fita)
        return RespostaSituacao::Ilegivel;
    // Written only once all four flags are known, so the caller never gets a half-filled status.
    // The pointer may be null.
    if (situacao) {
        situacao->semPapel = *papel;
        situacao->pausada = *pausa;
        situacao->cabecaAberta = *cabeca;
        situacao->semFita = *fita;
    }
    return RespostaSituacao::Lida;
}

TemposImpressora temposImpressora()
{
    // Returns a copy, so a send keeps the same pair of times to its end even if they are replaced
    // meanwhile.
    QMutexLocker lock(&g_temposMutex);
    return g_tempos;
}

void setTemposImpressora(const TemposImpressora &tempos)
{
    QMutexLocker lock(&g_temposMutex);
    g_tempos = tempos;
}

QString MensagemFalhaPorta(PassoImpressora passo, const QString &porta)
{
    switch (passo) {
    case PassoImpressora::Abrir:
        return QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !");
    case PassoImpressora::Enviar:
        return QStringLiteral("Problemas ao enviar dados para a impressora !");
    case PassoImpressora::Fechar:
        return QStringLiteral("Problemas ao fechar a conexão com a impressora !");
    case PassoImpressora::Conexao:
        // Shares the text after the switch, which also serves a value outside the enumeration.
        break;
    }
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

RotaPorta RotaDaPorta(const QString &porta, bool prnDesenha)
{
    // "GENERIC" matches in any letter case, but the drawing names only as written: "TSPRN" is
    // drawn, while "tsprn" falls through to a path. "PRN" is a path too unless prnDesenha is set.
    if (porta.compare(kGeneric, Qt::CaseInsensitive) == 0)
        return RotaPorta::Spooler;
    if (porta == QLatin1String("TSPRN") || (prnDesenha && porta == QLatin1String("PRN")))
        return RotaPorta::Desenho;
    // The prefix alone decides, so a malformed address still takes this route and is refused in
    // EnviaPortaDireta instead of being opened as a file.
    if (PortaTcp(porta))
        return RotaPorta::Tcp;
    return RotaPorta::Arquivo;
}

bool PortaTcp(const QString &porta)
{
    return porta.startsWith(kTcp, Qt::CaseInsensitive);
}

std::optional<EnderecoTcp> EnderecoDaPorta(const QString &porta)
{
    if (!PortaTcp(porta))
        return std::nullopt;
    const QUrl url(porta.trimmed(), QUrl::StrictMode);
    // port() gives -1 when the address names none, so the range test below makes the port
    // mandatory.
    const int numero = url.port();
    // Only host and port may be present, with at most a bare slash after them. A path, query,
    // fragment or user name would otherwise be dropped unnoticed. The range test also keeps the
    // cast to quint16 from cutting the number.
    if (!url.isValid() || url.host().isEmpty() || numero < 1 || numero > 65535
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return EnderecoTcp {url.host(), quint16(numero)};
}

namespace {

// The printer's answer to the ~HS that followed the job: it has read the job and says whether it
// can print it now. A fault cancels what it holds (~JA), so that the label does not come out later
// on another box.
void AguardaSituacao(QTcpSocket &socket, const QString &destino, int escritaMs)
{
    QByteArray resposta;
    // One deadline for the whole answer. Arriving bytes do not renew it, unlike the
    // acknowledgements in AguardaConfirmacao.
    QDeadlineTimer prazo(escritaMs);
    SituacaoImpressora s;
    for (;;) {
        // Parses everything received so far from the start, since an answer may come in several
        // pieces. The first round, with an empty buffer, is always incomplete.
        const RespostaSituacao r = LeSituacaoImpressora(resposta, &s);
        if (r == RespostaSituacao::Lida)
            break;
        QString motivo;
        if (r == RespostaSituacao::Ilegivel)
            motivo = QStringLiteral("resposta ilegível ao pedido de situação (~HS): %1")
                         .arg(QString::fromLatin1(resposta.left(200).toHex(' ')));
        else if (prazo.hasExpired())
            motivo = QStringLiteral("a impressora não respondeu ao pedido de situação (~HS) em %1 ms").arg(escritaMs);
        else if (!socket.waitForReadyRead(int(std::max<qint64>(1, prazo.remainingTime())))) {
            // A plain time-out leaves the reason empty, and the next round reports it through the
            // expired deadline. The wait is at least 1 ms because a negative time would mean no
            // limit.
            if (socket.state() != QAbstractSocket::ConnectedState
                || socket.error() != QAbstractSocket::SocketTimeoutError)
                motivo = socket.error() == QAbstractSocket::RemoteHostClosedError
                    ? QStringLiteral("a impressora encerrou a conexão sem responder ao pedido de situação (~HS)")
                    : socket.errorString();
        }
        if (!motivo.isEmpty()) {
            qCWarning(lcPrinter).noquote() << "impressora" << destino << ":" << motivo;
            socket.abort();
            throw FalhaImpressora(PassoImpressora::Enviar, motivo);
        }
        resposta += socket.readAll();
    }
    qCDebug(lcPrinterWire).noquote() << destino << "<-" << resposta.toHex(' ');
    if (const QString falhas = s.falhas(); !falhas.isEmpty()) {
        // Closed in order, so that the cancel reaches the printer ahead of the connection's end.
        socket.write(QByteArrayLiteral("~JA"));
        // Sends what is still buffered before closing, which abort would discard; that is why the
        // abort comes only after the wait.
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(escritaMs);
        const QString motivo = QStringLiteral("a impressora está %1: etiqueta cancelada").arg(falhas);
        qCWarning(lcPrinter).noquote() << "impressora" << destino << ":" << motivo;
        socket.abort();
        // A label that was fully received still fails when the printer reports a fault, so the
        // caller does not take it for printed.
        throw FalhaImpressora(PassoImpressora::Enviar, motivo);
    }
}

} // namespace

void EnviaTcp(const EnderecoTcp &endereco, const QByteArray &dados)
{
    // Taken once, so the connection, the writing and the close all use the same settings.
    const TemposImpressora tempos = temposImpressora();
    const QString destino = QStringLiteral("%1:%2").arg(endereco.host).arg(endereco.porta);
    QTcpSocket socket;
    socket.connectToHost(endereco.host, endereco.porta);
    if (!socket.waitForConnected(tempos.conexaoMs)) {
        const QString motivo = socket.error() == QAbstractSocket::SocketTimeoutError
            ? QStringLiteral("sem resposta em %1 ms").arg(tempos.conexaoMs)
            : socket.errorString();
        qCWarning(lcPrinter).noquote() << "impressora" << destino << "não conectou:" << motivo;
        socket.abort();
        // Fails at the opening step: no byte of the label has been sent yet.
        throw FalhaImpressora(PassoImpressora::Abrir, motivo);
    }
    qCDebug(lcPrinterWire).noquote() << destino << "->" << amostra(dados);

    // Progress is counted in bytes that left: a printer that stops taking them times out after
    // escritaMs without a byte, however long the label.
    const bool situacao = PedeSituacaoImpressora();
    // The request goes in the same stream behind the label, so the printer reaches it only after
    // reading the label's bytes.
    const QByteArray trabalho = situacao ? dados + QByteArrayLiteral("~HS") : dados;
    const qint64 total = trabalho.size();
    // The socket buffers the whole job and sends it later, so a smaller count here is an error and
    // not partial progress.
    if (socket.write(trabalho) != total) {
        const QString motivo = socket.errorString();
        socket.abort();
        throw FalhaImpressora(PassoImpressora::Enviar, motivo);
    }
    qint64 enviados = 0;
    // Empties Qt's own buffer into the kernel. Each successful wait starts the next one with the
    // full time.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(tempos.escritaMs)) {
            // Bytes handed to the kernel so far: with 5000 in total and 1200 still buffered, 3800
            // are reported as sent.
            enviados = total - socket.bytesToWrite();
            const QString motivo = socket.state() != QAbstractSocket::ConnectedState
                    || socket.error() != QAbstractSocket::SocketTimeoutError
                ? socket.errorString()
                : QStringLiteral("a impressora parou de receber: %1 de %2 bytes enviados em %3 ms")
                      .arg(enviados)
                      .arg(total)
                      .arg(tempos.escritaMs);
            qCWarning(lcPrinter).noquote() << "impressora" << destino << ":" << motivo;
            socket.abort();
            throw FalhaImpressora(PassoImpressora::Enviar, motivo);
        }
    }
    if (situacao)
        AguardaSituacao(socket, destino, tempos.escritaMs);
    else
        // Bytes in the kernel's send queue are not a label yet: without the printer's word, the job
        // is the printer's only once its side has acknowledged every byte.
        AguardaConfirmacao(socket, destino, total, tempos.escritaMs);
    socket.disconnectFromHost();
    // The state is tested first because the disconnection may already be complete, and
    // waitForDisconnected fails on an unconnected socket.
    if (socket.state() != QAbstractSocket::UnconnectedState && !socket.waitForDisconnected(tempos.escritaMs)) {
        const QString motivo = socket.errorString();
        socket.abort();
        throw FalhaImpressora(PassoImpressora::Fechar, motivo);
    }
    // The total includes the three bytes of the status request when it was sent.
    qCInfo(lcPrinter).noquote() << "impressora" << destino << ":" << total << "bytes enviados";
}

void EnviaArquivo(const QString &caminho, const QByteArray &dados)
{
    QFile porta(caminho);
    // Unbuffered, so that a device that refuses the bytes says so at the write.
    if (!porta.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCWarning(lcPrinter).noquote() << "porta" << caminho << "não abriu:" << porta.errorString();
        throw FalhaImpressora(PassoImpressora::Abrir, porta.errorString());
    }
    qCDebug(lcPrinterWire).noquote() << caminho << "->" << amostra(dados);
    // A partial write counts as a failure, since an incomplete label is of no use.
    if (porta.write(dados) != dados.size()) {
        // Copied before close, which clears the error text.
        const QString motivo = porta.errorString();
        qCWarning(lcPrinter).noquote() << "porta" << caminho << ":" << motivo;
        porta.close();
        throw FalhaImpressora(PassoImpressora::Enviar, motivo);
    }
    porta.close();
    // close returns nothing, so a failure at that point shows only in the error state.
    if (porta.error() != QFileDevice::NoError) {
        qCWarning(lcPrinter).noquote() << "porta" << caminho << "não fechou:" << porta.errorString();
        throw FalhaImpressora(PassoImpressora::Fechar, porta.errorString());
    }
}

void EnviaPortaDireta(const QString &porta, const QByteArray &dados)
{
    // Only the TCP and file routes are handled here. A name such as "GENERIC" would be opened as a
    // path, so RotaDaPorta has to sort those out beforehand.
    if (PortaTcp(porta)) {
        const auto endereco = EnderecoDaPorta(porta);
        // Stops with the connection step, which has its own message, before a socket is opened.
        if (!endereco)
            throw FalhaImpressora(PassoImpressora::Conexao, QStringLiteral("endereço inválido: %1").arg(porta));
        EnviaTcp(*endereco, dados);
        return;
    }
    EnviaArquivo(porta, dados);
}

void ImprimeTextoDesenho(const QString &texto)
{
    // Fonts and painting need a QGuiApplication; under a plain QCoreApplication the text is
    // refused here.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw FalhaImpressora(PassoImpressora::Abrir, QStringLiteral("sem superfície de desenho"));
    const QString impressora = cups::ImpressoraAtual();
    if (impressora.isEmpty())
        throw FalhaImpressora(PassoImpressora::Abrir, QStringLiteral("nenhuma impressora"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(impressora);
    printer.setDocName(QStringLiteral("Spooler Document Name"));
    // Declared after the printer so that it is destroyed first, as a painter must not outlive its
    // device.
    QPainter pintor;
    if (!printer.isValid() || !pintor.begin(&printer))
        throw FalhaImpressora(PassoImpressora::Abrir, QStringLiteral("a impressora %1 não abriu").arg(impressora));
    // A fixed-width font keeps columns made with spaces aligned.
    QFont fonte(QStringLiteral("DejaVu Sans Mono"));
    fonte.setPointSize(10);
    pintor.setFont(fonte);
    const QRectF pagina = printer.pageRect(QPrinter::DevicePixel);
    // Long lines break at any character. The text goes on one page, and what passes its bottom
    // edge is not drawn.
    pintor.drawText(
        QRectF(0, 0, pagina.width(), pagina.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, texto);
    // Ending the painter closes the print job, so a failure here is reported as the closing step.
    if (!pintor.end())
        throw FalhaImpressora(PassoImpressora::Fechar, QStringLiteral("o trabalho não foi concluído"));
    qCInfo(lcPrinter).noquote() << "texto impresso em" << impressora;
}

} // namespace labels
