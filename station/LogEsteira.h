#pragma once

#include <QDateTime>
#include <QString>

// The monitor log file of one reading thread: the lines go to disk as the cycle produces them
// and, when the thread ends, the file takes its name "logEsteira" + local time ("ddMMyyyy_hhmmss")
// + ".doc" in the temporary folder. The file is created without following a symbolic link and
// never replaces another file (a taken name gets a suffix); only its owner may read it.
// Creating one first clears the folder of what earlier runs left (LimpaLogsEsteira).
class TLogEsteira
{
public:
    explicit TLogEsteira(const QString &pasta);
    ~TLogEsteira();
    TLogEsteira(const TLogEsteira &) = delete;
    TLogEsteira &operator=(const TLogEsteira &) = delete;

    void escreve(const QString &linha);
    // Gives the file its final name; returns it (empty when the file could not be kept).
    QString fecha(const QString &nomeFinal);
    const QString &erro() const { return m_erro; }

private:
    QString m_pasta;
    QString m_temporario;
    int m_fd = -1;
    QString m_erro;
};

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
