#pragma once

// Label files live in a shared temporary folder: they are created only where nobody else can
// plant or swap them, never through a symbolic link and never over an existing file.
#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

namespace labels {

// Creates the folder (with its parents) when missing and makes sure it is a real folder of this
// user that only this user may write (tightening its permissions when needed). Throws
// trumo::Error naming the folder when it is a symbolic link or belongs to someone else.
void GarantePastaPrivada(const QString &pasta);

// Creates a new file for writing: fails when the name exists (also as a dangling symbolic link).
// Returns nullptr and the reason in *erro on failure.
std::unique_ptr<QFile> CriaArquivoExclusivo(const QString &caminho, QString *erro);

// Reads a whole regular file without following a symbolic link. Acesso: it could not be opened
// (nothing read); Leitura: reading it failed part way (*dados holds what was read).
enum class LeituraArquivo { Ok, Acesso, Leitura };
LeituraArquivo LeArquivoSeguro(const QString &caminho, QByteArray *dados, QString *erro);

// True when the name exists in any form (file, folder, symbolic link, even a dangling one).
bool NomeExiste(const QString &caminho);

} // namespace labels
