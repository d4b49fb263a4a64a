#pragma once

// Shared routines on the host database. Each creates its own statement on the calling thread's
// session of Data_Base, runs it and releases it; none keeps state between calls.
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

namespace trumo {

QDateTime DataHoraServidor();
QString UsuarioSessao();
int EmpresaSessao();
// The first column of the first row of tabela where chave = valor (and condicao, when given);
// null when no row. Table and column names come from the module's own code, never from input.
QVariant BuscaValor(
    const QString &tabela, const QString &campo, const QString &chave, const QString &condicao, const QVariant &valor);
QVariant LeConfiguracao(const QString &campo);
double ProximoSequencial(const QString &nome);
void LimpaClausulaIn(int chave);
void InsereClausulaIn(int chave, const QVariant &valor);
QString NomeEmpresa(double codigo);
// The session company's logo; a null image when there is none or it cannot be read.
QImage LogotipoEmpresa();
void RegistraUsoLayout(const QString &alias, double id);
QString NomeEstacao();
QString CaminhoTemporario();
QString HexParaTexto(const QByteArray &hex);
// Trims every leading and trailing character whose code is 32 or lower (blanks and control
// characters), as the host's texts and the devices' packets are trimmed.
QString TrimPadrao(const QString &texto);
// A number as plain text for hosts and people: whole numbers without decimals, others in their
// shortest round-trip digits with a "." and never in exponent form (200000, not 2e+05).
QString NumeroTexto(double valor);
QString NumeroTexto(const QVariant &valor); // null gives the empty text

// The SQL text BuscaValor sends for these arguments (two lines when condicao is given).
QString BuscaValorSql(const QString &tabela, const QString &campo, const QString &chave, const QString &condicao);
// The workstation name rule, with the client name and computer name given.
QString NomeEstacao(const QString &clientName, const QString &computerName);

} // namespace trumo
