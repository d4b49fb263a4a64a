#pragma once

// The print spooler through libcups (the server named by CUPS_SERVER, else the system's). The
// module keeps one current printer for the whole process: the system's default destination until
// a spooler job chooses another by part of its name.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace labels::cups {

// Every destination in the order the spooler lists them; empty when it cannot be reached.
QStringList Destinos();
// Makes the first destination whose name contains `parte` (ignoring case) the current printer;
// false, and the current printer unchanged, when none does.
bool SelecionaImpressora(const QString &parte);
// The current printer: the one chosen, else the spooler's default destination; empty when the
// spooler has no printer at all.
QString ImpressoraAtual();
// Forgets the choice (tests).
void LimpaImpressoraAtual();

// Sends the bytes as one raw job named documento to the current printer. False, with the reason
// in *erro, when there is no printer or the spooler refused any step (the job is then cancelled).
bool ImprimeRaw(const QByteArray &dados, const QString &documento, QString *erro = nullptr);

// Steps of a job made from a file, for the caller's messages.
enum class PassoJob { Impressora, Criar, Transferir, Escalonar };
struct FalhaJob
{
    PassoJob passo = PassoJob::Impressora;
    int codigo = 0; // the spooler's status code, never 0
    QString texto; // the spooler's own text
};
// Queues the file's bytes as one raw job on the current printer; 0 when it was scheduled,
// otherwise the spooler's status code, with the step that failed in *falha.
int ImprimeArquivo(const QString &arquivo, const QString &documento, FalhaJob *falha = nullptr);

} // namespace labels::cups
