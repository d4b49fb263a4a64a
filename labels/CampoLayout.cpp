// Export layout fields made into SQL expressions, and the export query they select over the
// layout's data query.
#include "CampoLayout.h"

#include "Errors.h"
#include "Query.h"
#include "Rotinas.h"

namespace labels {

namespace {

// Third argument of TO_CHAR for numbers, already in its SQL form with the inner quotes doubled. D
// in a format then prints a comma and G a point whatever the session's setting, so 1234.5 under
// '9G999D00' reads 1.234,50.
const QString kNls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

// Null, text that is no number and numbers other than 1 count as not set.
bool igualUm(const QVariant &v)
{
    bool ok = false;
    return !v.isNull() && v.toDouble(&ok) == 1 && ok;
}

// A number of the field definition written into the statement; only digits may get there.
QString numeroSql(const QVariant &v, const char *coluna)
{
    if (v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value such as "10)" fails the conversion as a whole and stops here, before it can become
    // part of the statement.
    if (!ok)
        throw trumo::Error(
            QStringLiteral("Valor inválido em %1 do campo do layout: %2").arg(QLatin1String(coluna), v.toString()));
    return trumo::NumeroTexto(d);
}

} // namespace

GrupoTipo GrupoDoTipo(QMetaType tipo)
{
    switch (tipo.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return GrupoTipo::Numero;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return GrupoTipo::Data;
    case QMetaType::QString:
    case QMetaType::QChar:
        return GrupoTipo::Texto;
    default:
        // MontarCampoLayout leaves out a field whose column ends here, for instance a time alone
        // or binary data.
        return GrupoTipo::NaoSuportado;
    }
}

TCampoLayout TCampoLayout::DaLinha(const db::Query &campos)
{
    TCampoLayout c;
    c.ORDEM_REGISTRO = campos.field(QStringLiteral("ORDEM_REGISTRO"));
    c.TIPO = campos.field(QStringLiteral("TIPO"));
    c.FORMATO = campos.field(QStringLiteral("FORMATO"));
    c.TAMANHO = campos.field(QStringLiteral("TAMANHO"));
    c.CONTEUDO = campos.field(QStringLiteral("CONTEUDO"));
    c.ELIMINA_ESPACO_VAZIO = campos.field(QStringLiteral("ELIMINA_ESPACO_VAZIO"));
    c.FIXO = campos.field(QStringLiteral("FIXO"));
    return c;
}

QString LiteralSql(const QString &texto)
{
    // replace() works in place, so it runs on a copy. D'Agua becomes 'D''Agua'.
    QString s = texto;
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString IdentificadorSql(const QString &nome)
{
    // Between double quotes the database compares the name with its case, so CONTEUDO has to spell
    // the column exactly.
    QString s = nome;
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Example: TIPO "V" on a numeric column PESO, FORMATO 990D00, FIXO 1, TAMANHO 8 and ORDEM_REGISTRO
// 2 give RPAD(TRIM(TO_CHAR("PESO", '990D00', ...)), 8) AS X2.
TExpressaoCampo MontarCampoLayout(
    const TCampoLayout &campo, const std::function<QMetaType(const QString &)> &tipoColuna)
{
    TExpressaoCampo r;
    const QString tipo = campo.TIPO.toString();
    const QString conteudo = campo.CONTEUDO.toString();
    // Any other TIPO makes CONTEUDO a constant text, and no column is looked up for it.
    const bool coluna = tipo == QLatin1String("V") || tipo == QLatin1String("U");
    r.unicode = tipo == QLatin1String("U");

    enum class Tipo { Constante, Numero, Data, Texto } kind = Tipo::Constante;
    if (coluna) {
        switch (GrupoDoTipo(tipoColuna(conteudo))) {
        case GrupoTipo::Numero:
            kind = Tipo::Numero;
            break;
        case GrupoTipo::Data:
            kind = Tipo::Data;
            break;
        case GrupoTipo::Texto:
            kind = Tipo::Texto;
            break;
        case GrupoTipo::NaoSuportado:
            // The expression stays empty, which AcrescentaCampo skips; unicode was set above and
            // still reaches the caller for a "U" field.
            return r;
        }
    }

    const bool fixo = igualUm(campo.FIXO);
    const bool elimina = igualUm(campo.ELIMINA_ESPACO_VAZIO);
    const QString C = IdentificadorSql(conteudo);
    const QString K = LiteralSql(conteudo);
    const QString F = LiteralSql(campo.FORMATO.toString());
    // TAMANHO is converted only when RPAD will use it, so a bad size in another kind of field does
    // not stop the label.
    const QString T = fixo && !elimina ? numeroSql(campo.TAMANHO, "TAMANHO") : QString();
    const QString R = numeroSql(campo.ORDEM_REGISTRO, "ORDEM_REGISTRO");
    const QString S = r.unicode ? QStringLiteral("UNICODE") : QString();
    // Fields of one record share the alias, and LinhasExportacao later joins neighbouring columns
    // by it. A "U" column becomes X2UNICODE, the mark by which its value is decoded from
    // hexadecimal.
    const QString alias = QStringLiteral(" AS X") + R;

    QString valor;
    switch (kind) {
    case Tipo::Constante:
        valor = K;
        break;
    case Tipo::Numero:
        // The three-argument arg() fills all places in one pass, so a % in the column name or the
        // format is not taken for a place mark.
        valor = QStringLiteral("TO_CHAR(%1, %2, %3)").arg(C, F, kNls);
        break;
    case Tipo::Data:
        valor = QStringLiteral("TO_CHAR(%1, %2)").arg(C, F);
        break;
    case Tipo::Texto:
        valor = C;
        break;
    }
    const QString sufixo = kind == Tipo::Constante ? alias : alias + S;
    // Trimming wins over the fixed size when both flags are set. TO_CHAR keeps a leading blank for
    // a number's sign, so numbers are trimmed before RPAD; otherwise that blank would use up one
    // position of the field.
    if (elimina)
        r.expressao = QStringLiteral("TRIM(") + valor + QLatin1Char(')') + sufixo;
    else if (!fixo)
        r.expressao = valor + sufixo;
    else if (kind == Tipo::Numero)
        r.expressao = QStringLiteral("RPAD(TRIM(") + valor + QStringLiteral("), ") + T + QLatin1Char(')') + sufixo;
    else
        r.expressao = QStringLiteral("RPAD(") + valor + QStringLiteral(", ") + T + QLatin1Char(')') + sufixo;
    return r;
}

TExpressaoCampo MontarCampoLayout(const TCampoLayout &campo, const db::Query &dados)
{
    return MontarCampoLayout(campo, [&dados](const QString &nome) {
        // The check comes before fieldType so that a wrong CONTEUDO fails with the column's name
        // in the message.
        if (!dados.hasField(nome))
            throw trumo::Error(QStringLiteral("Field '%1' not found").arg(nome));
        return dados.fieldType(nome);
    });
}

void AcrescentaCampo(QString &listaSelecao, const QString &expressao)
{
    // Without this test a left-out field would leave a stray comma in the select list.
    if (expressao.trimmed().isEmpty())
        return;
    if (listaSelecao.isEmpty())
        listaSelecao = QStringLiteral("SELECT ") + expressao;
    else
        listaSelecao += QStringLiteral(", ") + QLatin1Char('\r') + expressao;
}

QString SqlExportacao(const QString &listaSelecao, const QString &sqlLayout)
{
    // The NULL column keeps one row per data row, so an empty result still means that the data
    // query found nothing.
    if (listaSelecao.isEmpty())
        return QStringLiteral("SELECT NULL LINHA FROM (") + sqlLayout + QStringLiteral(") DADOS");
    return listaSelecao + QStringLiteral("   FROM (") + sqlLayout + QStringLiteral(") DADOS");
}

} // namespace labels
