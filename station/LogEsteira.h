#pragma once

// The reading thread's monitor log: its file, the form of a monitor line, how long old files are
// kept and their clean-up, control characters escaped.
#include <QDateTime>
#include <QString>

#include <functional>
#include <sys/types.h>

// The monitor log file of one reading thread: the lines go to disk as the cycle produces them
// and, when the thread ends, the file takes its name "logEsteira" + local time ("ddMMyyyy_hhmmss")
// + ".doc" in the temporary folder. The file is created without following a symbolic link and
// never replaces another file (a taken name gets a suffix); only its owner may read it.
// Creating one first clears the folder of what earlier runs left (LimpaLogsEsteira).
//
// A line is in the file whole or not at all. Lines that cannot be written (a full disk, an I/O
// error) are counted: the first of an outage is a warning under trumo.station, and the first
// write that works again is preceded by one line saying how many were lost, between which times
// and why. An outage still on at the end is told in the warning log (and in the file, when that
// last write works).
class TLogEsteira
{
public:
    // How bytes reach the file: ::write unless a test gives another (the same contract).
    using Escrita = std::function<ssize_t(int fd, const void *dados, size_t tamanho)>;

    explicit TLogEsteira(const QString &pasta, Escrita escrita = {});
    ~TLogEsteira();
    TLogEsteira(const TLogEsteira &) = delete;
    TLogEsteira &operator=(const TLogEsteira &) = delete;

    void escreve(const QString &linha);
    // Gives the file its final name; returns it (empty when the file could not be kept).
    QString fecha(const QString &nomeFinal);
    const QString &erro() const { return m_erro; }

private:
    bool grava(const QByteArray &bytes);
    bool cortaLinhaPartida();
    void contaPerdida(const QDateTime &quando);
    QString textoDaPerda() const;

    QString m_pasta;
    QString m_temporario;
    int m_fd = -1;
    QString m_erro;
    Escrita m_escrita;
    // The file's length in whole lines; anything past it is a line cut short by a failed write.
    qint64 m_tamanho = 0;
    bool m_linhaPartida = false;
    // The outage under way: lines lost, the times of the first and the last, its cause.
    qint64 m_perdidas = 0;
    QDateTime m_primeiraPerdida;
    QDateTime m_ultimaPerdida;
    QString m_causaPerda;
};

// A monitor line as the station shows and keeps it: the local time ("dd/MM/yyyy HH:mm:ss:zzz"),
// ": " and the text, its control characters escaped (EscapaControle).
QString LinhaMonitor(const QDateTime &quando, const QString &texto);

// How many days a finished log file is kept (0: for ever). Set by the host, else the
// environment's TRUMO_LOG_DIAS, else kDiasRetencaoLog.
inline constexpr int kDiasRetencaoLog = 30;
int DiasRetencaoLog();
void DefineDiasRetencaoLog(int dias);

struct TLimpezaLog
{
    int temporarios = 0; // temporary files of runs that were killed
    int antigos = 0; // finished log files older than the retention
};

// Removes from the folder the temporary log files whose process no longer runs, and the finished
// log files last written more than `dias` days before `agora` (none when dias is 0). Only this
// user's regular files with the station's own names are removed; a link is never followed nor
// removed.
TLimpezaLog LimpaLogsEsteira(const QString &pasta, int dias, const QDateTime &agora = QDateTime::currentDateTime());

// A monitor line's text with every control character written as \xHH, so that what a device
// sends can never start a line of its own in the log.
QString EscapaControle(const QString &texto);
