#pragma once

// Label layouts of the new kind: a data query and a ZPL template per printer resolution, filled
// with a box's values and sent to the label printer row by row.
#include "Errors.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace db {
class Query;
enum class ParamType;
} // namespace db

namespace labels {

// Field-type codes of the layout parameters (the numbers are shown in messages).
inline constexpr quint8 ftString = 1;
inline constexpr quint8 ftInteger = 3;
inline constexpr quint8 ftFloat = 6;
inline constexpr quint8 ftDateTime = 11;

// One named, typed value for a layout's data query.
struct TParametrosEtiqueta
{
    QString nome; // as written in the data query, without the colon
    QVariant valor;
    quint8 tipoDados = ftString;
};

// The parameters of one label, in insertion order; owns its entries.
class TParametrosEtiquetaList
{
public:
    TParametrosEtiquetaList() = default;
    TParametrosEtiquetaList(const TParametrosEtiquetaList &) = delete;
    TParametrosEtiquetaList &operator=(const TParametrosEtiquetaList &) = delete;

    // Takes ownership.
    void Add(TParametrosEtiqueta *valor);
    void Add(std::unique_ptr<TParametrosEtiqueta> valor) { m_itens.push_back(std::move(valor)); }
    TParametrosEtiqueta *Get(int indice) const { return m_itens.at(size_t(indice)).get(); }
    TParametrosEtiqueta *Items(int indice) const { return Get(indice); }
    int Count() const { return int(m_itens.size()); }
    // The first entry whose name matches ignoring case; nullptr when none.
    TParametrosEtiqueta *GetParam(const QString &nome) const;
    TParametrosEtiqueta *Params(const QString &nome) const { return GetParam(nome); }

    // Renders layout idLayout with these parameters and sends one label per row of its data
    // query to the port; true when every row was sent. Throws trumo::Error with the operator's
    // message on any failure (rows already sent stay printed). Runs on the calling thread's
    // session of Data_Base.
    bool ImprimirLayoutZPL(const QString &portaImpressora, double idLayout);

    // The labels ImprimirLayoutZPL would send, one per row, without sending them: the template of
    // codigoResolucao ("1", "2", "3"; empty: this workstation's, then given in *resolucaoUsada).
    // Throws as ImprimirLayoutZPL.
    QStringList MontarLayoutZPL(
        double idLayout, const QString &codigoResolucao = QString(), QString *resolucaoUsada = nullptr) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_itens;
};

// The printer resolution code of this workstation ("1" when it has no settings); null when the
// setting is empty.
QString CodigoResolucao();

// The template of a resolution code ("1", "2", "3"); any other code gives the empty text.
QString ModeloDaResolucao(const QString &codigo, const QString &dpi203, const QString &dpi300, const QString &dpi600);

// The template with the current row of the data query substituted, column by column in order:
// "<<LABEL>>" (found in exact case, replaced ignoring case) by the value as text, then
// "<<UNICODE LABEL>>" by the value decoded from hexadecimal UTF-16LE.
QString SubstituiMarcadores(const QString &modelo, const db::Query &linha);
QString SubstituiMarcadores(QString modelo, const QList<std::pair<QString, QVariant>> &colunas);

// A value as the database layer writes it as text: numbers in the regional format without group
// marks or exponent, dates as dd/mm/yyyy (and the time when not midnight), null as empty.
QString TextoValor(const QVariant &valor);

// Binds one parameter with its field-type code, checking first that the value can be taken as
// that type; throws trumo::Error("Atenção Problemas no parâmetro …") when it cannot.
void AtribuiParametro(db::Query &consulta, const QString &nome, const QVariant &valor, quint8 tipoDados);
db::ParamType TipoDoParametro(quint8 tipoDados);

// The printer did not take a label: the operator's message of the step that failed (what()),
// with what the route found out (detalhe(), for the owed-label ledger and the log).
class FalhaEnvioImpressora : public trumo::Error
{
public:
    FalhaEnvioImpressora(const QString &mensagem, QString detalhe)
        : trumo::Error(mensagem), m_detalhe(std::move(detalhe))
    {
    }
    const QString &detalhe() const { return m_detalhe; }

private:
    QString m_detalhe;
};

// Sends the text to the printer named by the port: "GENERIC" (any case) through the spooler,
// "TSPRN" on the current printer's drawing surface, anything else written as one line in UTF-8
// followed by CR LF to a raw TCP printer or a path. Blank text sends nothing. Throws
// FalhaEnvioImpressora with the message of the step that failed.
void EnviarDadosImpressora(const QString &texto, const QString &portaImpressora);

// Sends the text as one raw spooler job to the first printer whose name contains parte, which
// becomes the current printer (the current one when none matches). False when nothing could be
// queued (no printer, or the spooler refused the job).
bool ImprimirRawSpooler(const QString &parte, const QString &texto);

} // namespace labels
