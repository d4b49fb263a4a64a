// The shared routines on the host database (server time, session user and company, sequences,
// lookups, the workstation's name) and the text helpers beside them.
#include "Rotinas.h"

#include "Errors.h"
#include "Logging.h"
#include "Query.h"

#include <QDir>
#include <QLocale>
#include <QSysInfo>

#include <cmath>

namespace trumo {

// LOCALTIMESTAMP(0) makes the server round to whole seconds, so the result carries no fraction.
QDateTime DataHoraServidor()
{
    db::Query q;
    q.setSql(QStringLiteral("SELECT LOCALTIMESTAMP(0) \"Data\" FROM DUAL"));
    q.open();
    return q.field(QStringLiteral("Data")).toDateTime();
}

// The host's USER is the login in upper case; SET ROLE changes current_user, not the login.
QString UsuarioSessao()
{
    db::Query q;
    q.setSql(QStringLiteral("select upper(session_user) \"USER\" from dual"));
    q.open();
    return q.field(QStringLiteral("USER")).toString();
}

// A NULL from the server function becomes 0 through toInt(), and NomeEmpresa shows 0 as "<Todas>".
int EmpresaSessao()
{
    db::Query q;
    q.setSql(QStringLiteral("select TRUMO.PKG_TRUMO_Get_Empresa() EMPRESA from dual"));
    q.open();
    return q.field(QStringLiteral("EMPRESA")).toInt();
}

// Only the compared value is a bind. Table, column, key and condition go into the text as they
// come, so they must be SQL the program itself supplies. For T, NOME, ID and "A = 1 OR B = 2" the
// text is SELECT NOME FROM T WHERE ID = :1, then AND (A = 1 OR B = 2).
QString BuscaValorSql(const QString &tabela, const QString &campo, const QString &chave, const QString &condicao)
{
    QString sql = QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ")
        + chave + QStringLiteral(" = :1");
    // Without the parentheses an OR inside the condition would bind more loosely than the AND and
    // let in rows with another key.
    if (!condicao.isEmpty())
        sql += QStringLiteral("\nAND (") + condicao + QLatin1Char(')');
    return sql;
}

// Gives the first column of the first row, or an invalid QVariant when no row matches. If several
// rows match, nothing here orders them.
QVariant BuscaValor(
    const QString &tabela, const QString &campo, const QString &chave, const QString &condicao, const QVariant &valor)
{
    db::Query q(QStringLiteral("data_base"));
    q.setSql(BuscaValorSql(tabela, campo, chave, condicao));
    q.setText(QStringLiteral("1"), valor.toString());
    q.open();
    return q.isEmpty() ? QVariant() : q.field(0);
}

// campo is both the selected expression and the name the result is read by, so it must be a plain
// column name.
QVariant LeConfiguracao(const QString &campo)
{
    db::Query q(QStringLiteral("data_base"));
    q.setSql(QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM TRUMO.CONFIG_TRUMO"));
    q.open();
    return q.isEmpty() ? QVariant() : q.field(campo);
}

// The name travels as a bind and the server resolves it, so it can never change the statement.
double ProximoSequencial(const QString &nome)
{
    const QString trimmed = nome.trimmed();
    try {
        db::Query q;
        q.setSql(QStringLiteral("SELECT nextval(CAST(:nome AS regclass)) SEQUENCIAL FROM DUAL"));
        q.setText(QStringLiteral("nome"), trimmed);
        q.open();
        return q.field(QStringLiteral("SEQUENCIAL")).toDouble();
    } catch (const std::exception &e) {
        // A session failure passes through unchanged, so the caller can tell it from a sequence
        // that could not be drawn.
        if (isSessionFailure(e))
            throw;
        // The message thrown next is the same for every other failure; the real cause survives
        // only in this log line.
        qCWarning(lcDb).noquote() << "sequence" << trimmed << "not drawn:" << e.what();
        throw Error(QStringLiteral("Sequence ") + trimmed + QStringLiteral(" não existe!"));
    }
}

void LimpaClausulaIn(int chave)
{
    db::Query q;
    q.setSql(QStringLiteral("DELETE FROM TRUMO.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.setInteger(QStringLiteral("Chave"), chave);
    q.execSql();
}

// Adds one row under chave and removes none, so a key being reused needs LimpaClausulaIn first.
// The type of valor picks the column; types not listed, such as LongLong or Bool, are refused.
void InsereClausulaIn(int chave, const QVariant &valor)
{
    QString coluna;
    QString texto;
    switch (valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        // The fragment also closes the column list opened in the INSERT below.
        coluna = QStringLiteral("NUMERO ) ");
        // Floating values go through NumeroTexto to keep their decimals: 2.5 stays "2.5", where
        // toLongLong() would give a whole number.
        texto = valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::Float
            ? NumeroTexto(valor.toDouble())
            : QString::number(valor.toLongLong());
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        coluna = QStringLiteral("DATA )");
        const QDateTime dt = valor.typeId() == QMetaType::QDate ? valor.toDate().startOfDay() : valor.toDateTime();
        // The session reads day-first dates (set by the language settings).
        texto = dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                         : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        break;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        coluna = QStringLiteral("CARACTER ) ");
        texto = valor.toString();
        break;
    default:
        throw Error(QStringLiteral("Tipo de dado inválido!"));
    }
    // The conversions above turn a null number into 0, so this check must come before the insert
    // to keep that 0 out of the table.
    if (valor.isNull() && valor.typeId() != QMetaType::QString)
        throw Error(QStringLiteral("Tipo de dado inválido!"));

    db::Query q;
    q.setSql(QStringList {QStringLiteral("INSERT INTO TRUMO.CLAUSULA_IN ( CHAVE , "), coluna,
        QStringLiteral("VALUES ( :CHAVE , :DADOS )")});
    q.setInteger(QStringLiteral("CHAVE"), chave);
    q.setText(QStringLiteral("DADOS"), texto);
    q.execSql();
}

QString NomeEmpresa(double codigo)
{
    if (codigo <= 0)
        return QStringLiteral("<Todas>");
    db::Query q;
    q.setSql(QStringLiteral("select RAZAO_SOCIAL NOME from TRUMO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.setReal(QStringLiteral("empresa"), codigo);
    q.open();
    return q.field(QStringLiteral("NOME")).toString().toUpper();
}

// The logo is optional to the caller: no row, a NULL column, undecodable bytes and any standard
// exception, a lost session included, all end in a null image.
QImage LogotipoEmpresa()
{
    try {
        db::Query q;
        q.setSql(QStringList {QStringLiteral("SELECT LOGOTIPO FROM TRUMO_FIS.EMPRESA"),
            QStringLiteral(" WHERE CODIGO_EMPRESA = TRUMO.PKG_TRUMO_GET_EMPRESA()")});
        q.open();
        if (q.isEmpty())
            return QImage();
        const QVariant logo = q.field(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return QImage();
        return QImage::fromData(logo.toByteArray());
    } catch (const std::exception &e) {
        qCWarning(lcDb).noquote() << "company logo not read:" << e.what();
        return QImage();
    }
}

void RegistraUsoLayout(const QString &alias, double id)
{
    db::Query q(alias);
    q.setSql(QStringLiteral("select trumo_ven.pkg_layout_exp_setar_data_utilizacao(:id_layout_exp)"));
    q.setReal(QStringLiteral("ID_LAYOUT_EXP"), id);
    q.execSql();
}

// Falls back to the computer's name, cut to 15 characters, when the client name is blank, shorter
// than four characters, a known placeholder or holds a damaged character. "PC1" is refused for its
// length; "Caixa01" gives "CAIXA01".
QString NomeEstacao(const QString &clientName, const QString &computerName)
{
    const QString trimmed = clientName.trimmed();
    const bool unusable = trimmed.isEmpty() || trimmed == QLatin1String("Console")
        || trimmed == QLatin1String("MS Sans Serif") || trimmed.size() < 4 || clientName.contains(QLatin1Char('?'))
        || clientName.contains(QChar(0x00FF));
    if (unusable)
        return computerName.left(15).toUpper();
    return clientName.toUpper();
}

// Windows sets ClientName in remote sessions; where it is unset the empty string leads to the host
// name.
QString NomeEstacao()
{
    return NomeEstacao(qEnvironmentVariable("ClientName"), QSysInfo::machineHostName());
}

QString CaminhoTemporario()
{
    QString path = QDir::toNativeSeparators(QDir::tempPath());
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path.left(260);
}

// Decoding stops at the first pair that is not hexadecimal; the whole UTF-16 units decoded
// up to there are returned, so damaged input never yields invented characters.
QString HexParaTexto(const QByteArray &hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // A last digit without its pair is ignored.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        bool ok = false;
        const int b = QByteArray(hex.constData() + i, 2).toInt(&ok, 16);
        // toInt() alone would accept a sign or a space, as in "+5", so both characters are tested
        // as well.
        if (!ok || !isxdigit(uchar(hex[i])) || !isxdigit(uchar(hex[i + 1])))
            break;
        bytes.append(char(b));
    }
    QString text;
    const qsizetype units = bytes.size() / 2;
    text.reserve(units);
    // The low byte comes first: "4100" gives bytes 0x41 and 0x00, hence "A". A leftover single
    // byte was already dropped by the division above.
    for (qsizetype i = 0; i < units; ++i)
        text.append(QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8))));
    return text;
}

// Strips every character up to code 32 at both ends, control characters included, but keeps a
// no-break space, which QString::trimmed() would remove. Text of blanks alone gives an empty
// string.
QString TrimPadrao(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= 32)
        ++inicio;
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QString NumeroTexto(double valor)
{
    // The bound stays below the qint64 limit of about 9.22e18, beyond which the cast is undefined.
    // 3.0 gives "3".
    if (std::isfinite(valor) && std::trunc(valor) == valor && std::fabs(valor) < 9e18)
        return QString::number(qint64(valor));
    // Writes the fewest digits that read back as the same double, without an exponent: 0.1 gives
    // "0.1".
    return QString::number(valor, 'f', QLocale::FloatingPointShortest);
}

// Text that reads as a number is rewritten too: "007.50" gives "7.5", while "abc" comes back
// unchanged. Passing through double, integers beyond 2^53 may lose their last digits.
QString NumeroTexto(const QVariant &valor)
{
    if (valor.isNull())
        return QString();
    bool ok = false;
    const double d = valor.toDouble(&ok);
    return ok ? NumeroTexto(d) : valor.toString();
}

} // namespace trumo
