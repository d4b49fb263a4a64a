#pragma once

#include <QString>

// The monitor log file of one reading thread: the lines go to disk as the cycle produces them
// and, when the thread ends, the file takes its name "logEsteira" + local time ("ddMMyyyy_hhmmss")
// + ".doc" in the temporary folder. The file is created without following a symbolic link and
// never replaces another file (a taken name gets a suffix); only its owner may read it.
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

// A monitor line's text with every control character written as \xHH, so that what a device
// sends can never start a line of its own in the log.
QString EscapaControle(const QString &texto);
