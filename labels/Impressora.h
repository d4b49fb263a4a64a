#pragma once

// The printer routes a label takes by the name of its printer port: the print spooler, the
// drawing surface of the current printer, a raw TCP connection ("tcp://host:port", port 9100
// printers) or a path opened for writing (a device such as /dev/usb/lp0, or a file).
#include <QByteArray>
#include <QString>

#include <optional>

class QTcpSocket;

namespace labels {

enum class RotaPorta {
    Spooler, // "GENERIC", in any case
    Desenho, // "TSPRN" (and "PRN" where the caller allows it), exact case
    Tcp, // tcp://host:port
    Arquivo, // anything else
};

RotaPorta RotaDaPorta(const QString &porta, bool prnDesenha = false);

struct EnderecoTcp
{
    QString host;
    quint16 porta = 0;
};
// The address of a "tcp://host:port" name; none when the name is not of that form or is broken.
std::optional<EnderecoTcp> EnderecoDaPorta(const QString &porta);
bool PortaTcp(const QString &porta);

// The step of a printer output that failed; each has its own operator message.
enum class PassoImpressora { Abrir, Enviar, Fechar, Conexao };

class FalhaImpressora : public std::exception
{
public:
    FalhaImpressora(PassoImpressora passo, QString detalhe)
        : m_passo(passo), m_detalhe(std::move(detalhe)), m_what(m_detalhe.toUtf8())
    {
    }
    PassoImpressora passo() const { return m_passo; }
    const QString &detalhe() const { return m_detalhe; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    PassoImpressora m_passo;
    QString m_detalhe;
    QByteArray m_what;
};

// The operator's message for a failed step of a printer output to port.
QString MensagemFalhaPorta(PassoImpressora passo, const QString &porta);

// Connect and write time-outs of raw TCP printers, process-wide (TRUMO_PRINTER_CONNECT_MS and
// TRUMO_PRINTER_WRITE_MS override the defaults). A write times out when no byte has left for
// escritaMs; closing waits as long for the last bytes.
struct TemposImpressora
{
    int conexaoMs = 5000;
    int escritaMs = 10000;
};
TemposImpressora temposImpressora();
void setTemposImpressora(const TemposImpressora &tempos);

// Whether a raw TCP printer is asked for its host status (~HS) after every job: a label counts as
// printed only once the printer has answered that it is ready. On by default; a workstation whose
// printers answer no status turns it off (TRUMO_PRINTER_STATUS=0), and the kernel's acknowledgement
// of the bytes is then all the station can know.
bool PedeSituacaoImpressora();
void setPedeSituacaoImpressora(bool pede);

// What a ZPL printer's answer to ~HS says of the faults that keep it from printing a label now.
struct SituacaoImpressora
{
    bool semPapel = false;
    bool pausada = false;
    bool cabecaAberta = false;
    bool semFita = false;
    // The faults in words, separated by ", "; empty when the printer is ready.
    QString falhas() const;
};

enum class RespostaSituacao {
    Incompleta, // not all three strings have come yet
    Ilegivel, // three strings, but not the printer's host status
    Lida,
};
// Reads a host-status answer: three strings, each framed by STX and ETX (CR LF after each); bytes
// before the first STX are ignored. The paper-out and pause flags are the second and third fields
// of the first string, the head-up and ribbon-out flags the third and fourth of the second.
RespostaSituacao LeSituacaoImpressora(const QByteArray &resposta, SituacaoImpressora *situacao);

// Sends the bytes over one connection to a raw TCP printer and closes it. With the host-status
// request on (PedeSituacaoImpressora), "~HS" follows the job and the label counts as printed only
// once the printer has answered within escritaMs without a fault; a printer that reports one
// (paused, out of paper or ribbon, head open) gets "~JA" so that the label it holds is not printed
// later on another box. With it off, the label counts once the printer's side has acknowledged
// every byte (the kernel's send queue is empty). Throws FalhaImpressora (Abrir: refused,
// unreachable or no answer in time; Enviar: the printer stopped taking bytes, left them
// unacknowledged or unanswered for escritaMs, reported a fault, or dropped the connection; Fechar:
// the connection did not close in time). Never blocks longer than the time-outs allow without
// progress. Any thread; needs no event loop.
void EnviaTcp(const EnderecoTcp &endereco, const QByteArray &dados);

// Waits until the peer has acknowledged every byte written to the connected socket (Linux:
// SIOCOUTQ, looked at ever less often up to every 50 ms). Throws FalhaImpressora(Enviar) when no
// byte was acknowledged for semProgressoMs, or when the connection was reset meanwhile.
void AguardaConfirmacao(QTcpSocket &socket, const QString &destino, qint64 total, int semProgressoMs);

// Opens the path for writing (replacing a file's contents), writes the bytes and closes it.
// Throws FalhaImpressora with the step that failed.
void EnviaArquivo(const QString &caminho, const QByteArray &dados);

// Sends the bytes to a raw TCP printer or a path, by the port's name. Throws FalhaImpressora; a
// "tcp://" name that is not a valid address fails as Conexao.
void EnviaPortaDireta(const QString &porta, const QByteArray &dados);

// Prints the text as one line on the module's current printer through its drawing surface.
// Throws FalhaImpressora (Abrir when the printer cannot be opened, Fechar when the job cannot be
// finished).
void ImprimeTextoDesenho(const QString &texto);

} // namespace labels
