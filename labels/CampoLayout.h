#pragma once

// Export layouts (the older kind): every field becomes an SQL expression that the database
// formats, and the expressions together select the label's lines from the layout's data query.
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace db {
class Query;
}

namespace labels {

enum class GrupoTipo { Numero, Data, Texto, NaoSuportado };
// How a data-query column's type is grouped: integers and floating-point numbers, dates (with or
// without time), character texts; anything else is not supported.
GrupoTipo GrupoDoTipo(QMetaType tipo);

// One field definition row (TRUMO_VEN.LAYOUT_EXP_CAMPO with its record's order and FIXO).
struct TCampoLayout
{
    QVariant ORDEM_REGISTRO;
    QVariant TIPO;
    QVariant FORMATO;
    QVariant TAMANHO;
    QVariant CONTEUDO;
    QVariant ELIMINA_ESPACO_VAZIO;
    QVariant FIXO;

    static TCampoLayout DaLinha(const db::Query &campos);
};

struct TExpressaoCampo
{
    QString expressao; // empty when the field is left out
    bool unicode = false;
};

// The field's expression. tipoColuna gives the type of a data-query column by its label
// (ignoring case) and throws when there is none; it is only asked for "V" and "U" fields.
TExpressaoCampo MontarCampoLayout(
    const TCampoLayout &campo, const std::function<QMetaType(const QString &)> &tipoColuna);
// The same, asking the opened data query; a column it does not have fails with "Field 'X' not
// found".
TExpressaoCampo MontarCampoLayout(const TCampoLayout &campo, const db::Query &dados);

// Appends a field's expression to the select list when it is not blank: the first after
// "SELECT ", each later one after ", " and a carriage return.
void AcrescentaCampo(QString &listaSelecao, const QString &expressao);

// The export query: the select list over the layout's query, or one empty line per data row when
// no field is usable. The derived table gets an alias, which PostgreSQL requires.
QString SqlExportacao(const QString &listaSelecao, const QString &sqlLayout);

// SQL text forms: a string literal with its quotes doubled, an identifier between double quotes.
QString LiteralSql(const QString &texto);
QString IdentificadorSql(const QString &nome);

} // namespace labels
